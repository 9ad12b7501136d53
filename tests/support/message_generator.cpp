#include "support/message_generator.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string_view>
#include <vector>

#include "platform/base/cp866.h"

namespace dorva::test_support {
namespace {

// Words to draw from, blank-separated; the Russian ones written here in UTF-8 and used in
// code page 866.
constexpr std::string_view kEnglishWords =
    "the the the a a of to to and and in is it that for on with you we this not but be are was "
    "have can will if when my your our all one from at by or so link echo node point mailer "
    "modem nodelist routing netmail session packet tosser hub boss uplink area message reply "
    "question answer setup config file archive version release patch driver kernel compiler "
    "library script option default buffer disk memory speed line night week today yesterday "
    "poll call send receive resume hold crash flags zmodem baud carrier busy works fails "
    "changed fixed broken better faster slowly again still never always maybe really think "
    "know see try tried found use used need want read write wrote said told ask local remote "
    "new old first last other same every some configuration documentation installation "
    "unfortunately apparently";
constexpr std::string_view kRussianWords =
    "и и в в не не на что что с это как но по он я мы вы у к из за то же так все уже если "
    "когда только ещё там тут нет да бы был была есть можно нужно надо очень просто сейчас "
    "вчера сегодня ночью опять узел узла поинт босс линк эха эхи почта почту письмо письма "
    "сообщение модем модема мейлер тоссер нодлист сессия пакет пакеты файл файлы архив "
    "версия версию настройка настройки программа программу драйвер диск память скорость "
    "линия звонок звонит работает сломалось починил поставил попробуй попробовал знаю думаю "
    "видел прочитал написал спросил ответил новый старый первый последний другой каждый ёжик "
    "ёлка щётка объём подъезд Ёлкин хорошо плохо быстро медленно всегда никогда наверное "
    "конечно совсем вообще";

constexpr std::string_view kNames[] = {"Peter Mayer",  "Anna Holt",     "Kurt Weil",
                                       "Mark Hughes",  "Steve Carter",  "Dave Miller",
                                       "Ivan Petrov",  "Olga Smirnova", "Alexey Ivanov",
                                       "Sergey Orlov", "Nina Volkova",  "Dmitry Sokolov"};

constexpr std::string_view kEditors[] = {"PointEd 0.99b", "Netmailer/2 1.40", "QuickNote 2.11",
                                         "MsgWriter 3.02"};

constexpr std::string_view kEnglishGreetings[] = {"Hello All!", "Hello %!", "Greetings %!",
                                                  "Hi %,"};
constexpr std::string_view kRussianGreetings[] = {"Привет, All!", "Привет, %!", "Здравствуй, %!",
                                                  "Доброе время суток, %!"};

// The texts above as they are stored: code page 866.
std::string Cp866(std::string_view utf8) {
  std::string out;
  Utf8ToCp866(utf8, out);
  return out;
}

std::vector<std::string> Split(std::string_view words) {
  std::vector<std::string> split;
  for (std::size_t from = 0; from < words.size();) {
    const auto to = std::min(words.find(' ', from), words.size());
    split.emplace_back(words.substr(from, to - from));
    from = to + 1;
  }
  return split;
}

const std::vector<std::string>& EnglishWords() {
  static const std::vector<std::string> words = Split(kEnglishWords);
  return words;
}

const std::vector<std::string>& RussianWords() {
  static const std::vector<std::string> words = Split(Cp866(kRussianWords));
  return words;
}

// The capital of a code page 866 or ASCII letter; other bytes as they are.
char Capital(char letter) {
  const auto byte = static_cast<unsigned char>(letter);
  if (byte >= 'a' && byte <= 'z') return static_cast<char>(byte - 0x20);
  if (byte >= 0xA0 && byte <= 0xAF) return static_cast<char>(byte - 0x20);
  if (byte >= 0xE0 && byte <= 0xEF) return static_cast<char>(byte - 0x50);
  if (byte == 0xF1) return static_cast<char>(0xF0);
  return letter;
}

class MessageWriter {
 public:
  MessageWriter(std::uint64_t seed, std::uint64_t index)
      : random_(seed * 0x9E3779B97F4A7C15ULL + index) {}

  std::string Write() {
    russian_ = Chance(50);
    eol_ = Chance(70) ? "\r\n" : "\n";
    soft_breaks_ = Chance(4);
    width_ = 60 + Pick(19);
    // From 200 bytes to 19,800, the logarithm of the size the mean of two uniform draws: the
    // median near 2 KB, one in ten over 7 KB.
    const double first = Fraction();
    const double second = Fraction();
    const auto target = static_cast<std::size_t>(200.0 * std::pow(99.0, (first + second) / 2));
    author_ = Name();
    reader_ = Name();
    const bool quotes = Chance(52);
    const bool box = Chance(3);

    if (Chance(60)) Kludges();
    Line(Greeting());
    Line("");
    const std::string footer = Footer();
    bool box_written = !box;
    do {
      if (quotes && Chance(50)) Quote();
      if (!box_written && Chance(30)) {
        Box();
        box_written = true;
      }
      Paragraph();
    } while (text_.size() + footer.size() < target);
    if (!box_written) Box();
    text_ += footer;
    return std::move(text_);
  }

 private:
  std::size_t Pick(std::size_t n) { return static_cast<std::size_t>(random_() % n); }
  bool Chance(std::size_t percent) { return Pick(100) < percent; }
  double Fraction() { return static_cast<double>(random_() >> 11) / 9007199254740992.0; }

  std::string Name() { return std::string(kNames[Pick(std::size(kNames))]); }
  // The random numbers are drawn one statement at a time: the order in which the operands
  // of one expression are evaluated is the compiler's choice.
  std::string NetNode() {
    const std::string net = std::to_string(1000 + Pick(4000));
    return net + "/" + std::to_string(1 + Pick(999));
  }
  std::string Address() {
    const std::string node = "2:" + NetNode();
    return Chance(50) ? node + "." + std::to_string(1 + Pick(30)) : node;
  }
  std::string Word() {
    if (russian_ && !Chance(8)) return RussianWords()[Pick(RussianWords().size())];
    return EnglishWords()[Pick(EnglishWords().size())];
  }
  std::string Local(std::string_view utf8) { return russian_ ? Cp866(utf8) : std::string(utf8); }

  void Line(const std::string& text) { text_ += text + eol_; }

  void Kludges() {
    char id[9];
    std::snprintf(id, sizeof id, "%08x", static_cast<unsigned>(random_()));
    Line("\x01MSGID: " + Address() + " " + id);
    if (Chance(60)) Line("\x01REPLY: " + Address() + " " + std::string(id + 2) + "00");
    Line(russian_ ? "\x01"
                    "CHRS: CP866 2"
                  : "\x01"
                    "CHRS: IBMPC 2");
    Line("\x01PID: " + std::string(kEditors[Pick(std::size(kEditors))]));
    if (Chance(30)) Line("\x01TZUTC: 0300");
  }

  std::string Greeting() {
    const std::string pattern(russian_ ? kRussianGreetings[Pick(std::size(kRussianGreetings))]
                                       : kEnglishGreetings[Pick(std::size(kEnglishGreetings))]);
    const std::string first = reader_.substr(0, reader_.find(' '));
    const auto at = pattern.find('%');
    return Local(at == std::string::npos ? pattern
                                         : pattern.substr(0, at) + first + pattern.substr(at + 1));
  }

  std::string Sentence() {
    std::string sentence = Word();
    sentence[0] = Capital(sentence[0]);
    for (std::size_t n = 3 + Pick(12); n > 0; --n) {
      if (Chance(8)) sentence += ",";
      sentence += " " + Word();
    }
    return sentence + (Chance(80) ? "." : Chance(50) ? "?" : "!");
  }

  // Words wrapped at the message's width into lines that end in `end`, the last in the
  // message's line end.
  void Wrapped(const std::string& words, const std::string& prefix, const std::string& end) {
    std::string line = prefix;
    std::size_t from = 0;
    while (from < words.size()) {
      const auto space = words.find(' ', from);
      const auto to = space == std::string::npos ? words.size() : space;
      const std::string word = words.substr(from, to - from);
      if (line.size() > prefix.size() && line.size() + 1 + word.size() > width_) {
        text_ += line + end;
        line = prefix;
      }
      line += (line.size() > prefix.size() ? " " : "") + word;
      from = to + 1;
    }
    Line(line);
  }

  void Paragraph() {
    std::string words = Sentence();
    for (std::size_t n = Pick(6); n > 0; --n) words += " " + Sentence();
    Wrapped(words, "", soft_breaks_ ? "\x8D\n" : eol_);
    Line("");
  }

  void Quote() {
    const std::string day = std::to_string(1 + Pick(28));
    const std::string hour = std::to_string(10 + Pick(14));
    const std::string minute = std::to_string(10 + Pick(50));
    Line(Local(russian_ ? "Как-то " : "On ") + day + " Aug 96 " + hour + ":" + minute + ", " +
         author_ + Local(russian_ ? " писал к " : " wrote to ") + reader_ + ":");
    Line("");
    const std::string initials{author_[0], author_[author_.find(' ') + 1]};
    const std::string prefix = Chance(50) ? "> " : " " + initials + "> ";
    std::string words = Sentence();
    for (std::size_t n = Pick(4); n > 0; --n) words += " " + Sentence();
    Wrapped(words, prefix, eol_);
    Line("");
  }

  // A table drawn with code page 866's double-line box characters.
  void Box() {
    const std::size_t columns = 2 + Pick(3);
    const std::size_t rows = 1 + Pick(5);
    std::vector<std::size_t> widths(columns);
    std::vector<std::vector<std::string>> cells(rows + 1, std::vector<std::string>(columns));
    for (auto& row : cells) {
      for (std::size_t c = 0; c < columns; ++c) {
        row[c] = Word();
        widths[c] = std::max(widths[c], row[c].size());
      }
    }
    auto rule = [&](char left, char middle, char right) {
      std::string line(1, left);
      for (std::size_t c = 0; c < columns; ++c) {
        line += std::string(widths[c] + 2, '\xCD') + (c + 1 < columns ? middle : right);
      }
      Line(line);
    };
    auto row = [&](const std::vector<std::string>& values) {
      std::string line = "\xBA";
      for (std::size_t c = 0; c < columns; ++c) {
        line += " " + values[c] + std::string(widths[c] - values[c].size(), ' ') + " \xBA";
      }
      Line(line);
    };
    rule('\xC9', '\xCB', '\xBB');
    row(cells[0]);
    rule('\xCC', '\xCE', '\xB9');
    for (std::size_t r = 1; r <= rows; ++r) row(cells[r]);
    rule('\xC8', '\xCA', '\xBC');
    Line("");
  }

  std::string Footer() {
    std::string footer;
    const std::string first = author_.substr(0, author_.find(' '));
    auto add = [&](const std::string& line) { footer += line + eol_; };
    add(Local(russian_ ? "Пока, " : "Bye, ") + first + ".");
    add("");
    if (Chance(30)) add("... " + Sentence());
    add("--- " + std::string(kEditors[Pick(std::size(kEditors))]));
    std::string origin = Word();
    origin[0] = Capital(origin[0]);
    for (std::size_t n = 1 + Pick(4); n > 0; --n) origin += " " + Word();
    add(" * Origin: " + origin + " (" + Address() + ")");
    if (Chance(15)) {
      std::string seen_by = "SEEN-BY:";
      for (std::size_t n = 3 + Pick(10); n > 0; --n) seen_by += " " + NetNode();
      add(seen_by);
      add("\x01PATH: " + NetNode());
    }
    return footer;
  }

  std::mt19937_64 random_;
  bool russian_ = false;
  std::string eol_;
  bool soft_breaks_ = false;
  std::size_t width_ = 0;
  std::string author_;
  std::string reader_;
  std::string text_;
};

}  // namespace

std::string GenerateMessage(std::uint64_t seed, std::uint64_t index) {
  return MessageWriter(seed, index).Write();
}

}  // namespace dorva::test_support
