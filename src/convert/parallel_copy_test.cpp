// The message copy with its texts compressed on worker threads ends as the copy on one thread
// does: the same files, the same lines (warnings in record order) and the same exit status,
// whatever the number of threads, whichever workers fail, and wherever a change to the disk
// fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <new>
#include <stdexcept>

#include "convert/parallel_copy.h"
#include "platform/base/run_stop.h"
#include "support/installation.h"
#include "support/message_generator.h"

namespace dorva::convert {
namespace {

using testing::Implode;
using testing::Installation;

struct Outcome {
  int status = -1;
  std::vector<std::string> lines;
  testing::Snapshot files;
};

void ExpectSameOutcome(const Outcome& got, const Outcome& want, const std::string& where) {
  EXPECT_EQ(got.status, want.status) << where;
  EXPECT_EQ(got.lines, want.lines) << where;
  EXPECT_TRUE(got.files == want.files) << where << ": the files differ";
}

CopyJobs Threads(int threads) {
  CopyJobs jobs;
  jobs.threads = threads;
  return jobs;
}

Outcome Convert(void (*load)(Installation&), const CopyJobs& jobs, FileSystem* faults = nullptr,
                Installation* kept = nullptr) {
  Installation own;
  Installation& install = kept != nullptr ? *kept : own;
  load(install);
  install.SetJobs(jobs);
  const testing::RunResult run = install.Convert({console::Character(13)}, faults);
  return {run.status, run.lines, install.BaseDirectory()};
}

const std::vector<xbase::Field> kAreas = {
    {"AREA", 'C', 60}, {"FILENAME", 'C', 8}, {"LASTREAD", 'N', 6}, {"LASTORDER", 'N', 1}};
const std::vector<xbase::Field> kMessages = {
    {"FROM", 'C', 25}, {"ADDR", 'C', 35},    {"SUBJ", 'C', 52},
    {"DATE", 'D', 8},  {"APDATE", 'D', 8},   {"NEW", 'L', 1},
    {"TEXT", 'M', 10}, {"PROJECT", 'C', 12}, {"ATTACHME", 'M', 10}};
// Where TEXT's memo reference sits in a record of kMessages: after the deletion mark and the
// fields before it.
constexpr std::size_t kTextOffset = 1 + 25 + 35 + 52 + 8 + 8 + 1;

std::string GeneratedText(int n) {
  return test_support::GenerateMessage(test_support::kMessageSeed, static_cast<std::uint64_t>(n));
}

// Two bases of several windows' worth of messages each, mixing every kind of memo the copy
// meets: texts to repair (soft breaks, brace marks), empty ones, none, streams cut short or
// with a bad header, one too long for the text buffer, attachments, deleted records, and a
// memo whose block lies past the end of its memo file.
void LoadMixed(Installation& install) {
  auto area = [](const std::string& name) {
    return std::map<std::string, std::string>{
        {"AREA", "Area " + name}, {"FILENAME", name}, {"LASTREAD", "1"}, {"LASTORDER", "0"}};
  };
  install.AddTable("DORVA", kAreas, {area("MAIL"), area("TECH")});
  std::string long_text;
  for (int i = 0; long_text.size() < 120000; ++i)
    long_text += std::to_string(i * 7919 % 10007) + " ";
  const std::string too_long = Implode(long_text);
  for (const char* base : {"MAIL", "TECH"}) {
    std::vector<std::map<std::string, std::string>> messages;
    for (int i = 0; i < 300; ++i) {
      std::string text = GeneratedText(i * 3 + (base[0] == 'T' ? 1 : 0));
      if (i % 5 == 0) text += "soft\x8D\nbreak {\xFE quoted \xFE>}";
      std::string stream = Implode(text);
      if (i % 23 == 7) stream = stream.substr(0, stream.size() / 2);
      if (i % 29 == 3) stream[0] = '\x02';
      if (i % 31 == 4) stream = Implode("");
      if (i % 37 == 5) stream.clear();
      if (i == 150) stream = too_long;
      std::map<std::string, std::string> message = {{"FROM", "Sender " + std::to_string(i)},
                                                    {"ADDR", "2:5020/" + std::to_string(i)},
                                                    {"SUBJ", "Subject " + std::to_string(i % 17)},
                                                    {"DATE", "19960101"},
                                                    {"APDATE", "19960102"},
                                                    {"NEW", i % 2 ? "T" : "F"},
                                                    {"TEXT", stream},
                                                    {"PROJECT", "P" + std::to_string(i % 4)}};
      if (i % 3 == 0) message["ATTACHME"] = Implode(GeneratedText(i + 1000));
      if (i % 41 == 8) message["ATTACHME"] = Implode("a").substr(0, 3);
      messages.push_back(message);
    }
    install.AddTable(base, kMessages, messages, {5, 60, 61, 299});
  }
  // A memo reference far past the end of MAIL.FPT: that memo cannot be read.
  std::string dbf = install.disk().Contents("/BASE/MAIL.DBF");
  const std::size_t header = static_cast<std::uint8_t>(dbf[8]) | static_cast<std::uint8_t>(dbf[9])
                                                                     << 8;
  const std::size_t length = static_cast<std::uint8_t>(dbf[10]) | static_cast<std::uint8_t>(dbf[11])
                                                                      << 8;
  dbf.replace(header + 99 * length + kTextOffset, 10, "   9999999");
  install.disk().AddFile("/BASE/MAIL.DBF", dbf);
}

void LoadSample(Installation& install) { install.LoadSample(); }

TEST(ParallelCopy, EndsAsTheCopyOnOneThreadWhateverTheNumberOfThreads) {
  const Outcome alone = Convert(LoadMixed, Threads(1));
  ASSERT_EQ(alone.status, kExitCompleted);
  // The fixture's every kind of memo is met: carried over, emptied, repaired.
  auto has = [&](const std::string& part) {
    return std::any_of(alone.lines.begin(), alone.lines.end(),
                       [&](const std::string& l) { return l.find(part) != std::string::npos; });
  };
  EXPECT_TRUE(has("MAIL.DBF record 100 TEXT: memo cannot be read, left empty"));
  EXPECT_TRUE(has("MAIL.DBF record 151 TEXT: memo carried over unrepaired"));
  EXPECT_TRUE(has("TECH.DBF record 9 ATTACHME: memo carried over unrepaired"));
  for (int threads : {2, 3, 8, 64}) {
    ExpectSameOutcome(Convert(LoadMixed, Threads(threads)), alone,
                      std::to_string(threads) + " threads");
  }
  const Outcome sample = Convert(LoadSample, Threads(1));
  ExpectSameOutcome(Convert(LoadSample, Threads(4)), sample, "the sample, 4 threads");
}

// Damage the copy meets mid-base: memos that cannot be read or explode badly, records that
// cannot be read (an engine error ends the run).
TEST(ParallelCopy, DamagedFilesEndTheRunAsOnOneThread) {
  struct Damage {
    const char* file;
    const char* what;
    std::string (*apply)(std::string);
  };
  const Damage damages[] = {
      {"NETMAIL.FPT", "cut in half", [](std::string b) { return b.substr(0, b.size() / 2); }},
      {"NETMAIL.FPT", "every tenth byte flipped",
       [](std::string b) {
         for (std::size_t i = 0; i < b.size(); i += 10) b[i] = static_cast<char>(~b[i]);
         return b;
       }},
      {"RUSSIAN.FPT", "cut to 600 bytes", [](std::string b) { return b.substr(0, 600); }},
      {"NETMAIL.DBF", "cut after its third record",
       [](std::string b) {
         const std::size_t header = static_cast<std::uint8_t>(b[8]) |
                                    static_cast<std::size_t>(static_cast<std::uint8_t>(b[9])) << 8;
         const std::size_t length = static_cast<std::uint8_t>(b[10]) |
                                    static_cast<std::size_t>(static_cast<std::uint8_t>(b[11])) << 8;
         return b.substr(0, header + 3 * length + length / 2);
       }},
  };
  static const Damage* current = nullptr;
  for (const Damage& damage : damages) {
    current = &damage;
    auto load = [](Installation& install) {
      install.LoadSample();
      const std::string path = std::string("/BASE/") + current->file;
      install.disk().AddFile(path, current->apply(install.disk().Contents(path)));
    };
    const Outcome alone = Convert(load, Threads(1));
    ExpectSameOutcome(Convert(load, Threads(4)), alone,
                      std::string(damage.file) + " " + damage.what);
  }
}

std::unique_ptr<MessageBlocks> NoBlocks() { return nullptr; }

std::atomic<int> reserved{0};
std::unique_ptr<MessageBlocks> EveryOtherBlocks() {
  return ++reserved % 2 ? nullptr : MessageText::ReserveFromHeap();
}

void ThrowOnEveryThirdRecord(MessageText& text, AheadMessage& message) {
  if (message.record % 3 == 0) throw std::bad_alloc();
  ConvertAheadMessage(text, message);
}

void ThrowAfterTheText(MessageText& text, AheadMessage& message) {
  ConvertAheadMessage(text, message);
  if (message.record % 4 == 1) throw std::runtime_error("lost in the middle");
}

TEST(ParallelCopy, WorkThatNoWorkerCanDoIsDoneByTheCopyItself) {
  const Outcome alone = Convert(LoadMixed, Threads(1));
  struct Case {
    const char* what;
    MessageText::ReserveBlocks reserve;
    void (*convert)(MessageText&, AheadMessage&);
  };
  const Case cases[] = {
      {"no worker gets its buffers", NoBlocks, ConvertAheadMessage},
      {"every other worker gets no buffers", EveryOtherBlocks, ConvertAheadMessage},
      {"a conversion fails on every third record", MessageText::ReserveFromHeap,
       ThrowOnEveryThirdRecord},
      {"a conversion fails after its text", MessageText::ReserveFromHeap, ThrowAfterTheText},
  };
  for (const Case& c : cases) {
    CopyJobs jobs = Threads(4);
    jobs.reserve = c.reserve;
    jobs.convert = c.convert;
    ExpectSameOutcome(Convert(LoadMixed, jobs), alone, c.what);
  }
}

using Call = FaultingFileSystem::Call;

bool ChangesTheDisk(Call call) {
  return call == Call::kWrite || call == Call::kRename || call == Call::kDelete ||
         call == Call::kCreate || call == Call::kTruncate;
}

// The positions (counted from 1) of a run's calls that change the disk.
std::vector<long> Changes(void (*load)(Installation&), const CopyJobs& jobs) {
  Installation install;
  load(install);
  install.SetJobs(jobs);
  FaultingFileSystem counting(install.disk());
  EXPECT_EQ(install.Convert({console::Character(13)}, &counting).status, kExitCompleted);
  std::vector<long> changes;
  for (std::size_t i = 0; i < counting.log().size(); ++i) {
    if (ChangesTheDisk(counting.log()[i])) changes.push_back(static_cast<long>(i + 1));
  }
  return changes;
}

// The reads ahead add calls, never changes: the nth change of either run is the same one,
// and failing it ends both runs alike.
TEST(ParallelCopy, AFailedChangeToTheDiskEndsTheRunAsOnOneThread) {
  const auto alone = Changes(LoadSample, Threads(1));
  const auto parallel = Changes(LoadSample, Threads(4));
  ASSERT_EQ(alone.size(), parallel.size());
  int failed = 0;
  for (std::size_t n = 0; n < alone.size(); ++n) {
    Installation first, second;
    FaultingFileSystem faults_alone(first.disk()), faults_parallel(second.disk());
    faults_alone.FailAt(alone[n], ENOSPC);
    faults_parallel.FailAt(parallel[n], ENOSPC);
    const Outcome want = Convert(LoadSample, Threads(1), &faults_alone, &first);
    ExpectSameOutcome(Convert(LoadSample, Threads(4), &faults_parallel, &second), want,
                      "change " + std::to_string(n + 1));
    failed += want.status == kExitFileError ? 1 : 0;
  }
  EXPECT_GT(failed, 20);
}

}  // namespace
}  // namespace dorva::convert
