// Builds an old-layout installation for the conversion benchmark: READER.INI, an areas table
// naming several message bases (4 unless BASES says), and bases of realistic messages (2000
// generated ones, or the texts msg0000.txt to msg1999.txt of CORPUS_DIRECTORY, cycled,
// compressed as the reader stored them). Also writes every stored memo stream to MEMOS.BIN
// (a 4-byte length before each) for the codec-only pass.
//
// usage: make_installation DIRECTORY MESSAGES [BASES [CORPUS_DIRECTORY]]
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/clock/clock.h"
#include "platform/codec/codec.h"
#include "platform/codec/codec_work_area.h"
#include "platform/files/dos_file_system.h"
#include "platform/files/posix_file_system.h"
#include "platform/xbase/work_areas.h"
#include "support/fake_clock.h"
#include "support/message_generator.h"
#include "text/memo_blocks.h"

namespace {

using namespace dorva;

const char* const kWords[] = {"routing", "question", "echo", "link", "zmodem", "resume",
                              "nodelist", "hold", "flags", "point", "setup", "mailer"};
const char* const kNames[] = {"Peter Mayer", "Anna Holt", "Kurt Weil", "Dave", "sysop",
                              "Ivan Petrov", "Olga Smirnova"};

std::vector<std::string> MessageTexts(const char* corpus) {
  std::vector<std::string> texts;
  for (int i = 0; i < 2000; ++i) {
    if (corpus == nullptr) {
      texts.push_back(test_support::GenerateMessage(test_support::kMessageSeed, i));
      continue;
    }
    char name[32];
    std::snprintf(name, sizeof name, "msg%04d.txt", i);
    std::ifstream in(std::filesystem::path(corpus) / name, std::ios::binary);
    texts.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return texts;
}

void Check(const Status& status) {
  if (!status.ok()) {
    std::fprintf(stderr, "make_installation: %s\n", status.message().c_str());
    std::exit(2);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 5) {
    std::fprintf(stderr,
                 "usage: make_installation DIRECTORY MESSAGES [BASES [CORPUS_DIRECTORY]]\n");
    return 1;
  }
  const int bases = argc >= 4 ? std::atoi(argv[3]) : 4;
  const std::filesystem::path root = argv[1];
  const long messages = std::atol(argv[2]);
  const auto texts = MessageTexts(argc == 5 ? argv[4] : nullptr);
  std::filesystem::create_directories(root / "BASE");
  std::filesystem::create_directories(root / "INBOUND");
  std::filesystem::create_directories(root / "OUTBOUND");
  std::ofstream(root / "READER.INI", std::ios::binary)
      << "BASEDIR=BASE\r\nIMPORTDIR=INBOUND\r\nEXTRACTDIR=OUTBOUND\r\nLASTUPDATE=DORVA95\r\n";
  std::ofstream memos(root / "MEMOS.BIN", std::ios::binary);

  PosixFileSystem disk;
  FakeClock clock(Date{1996, 8, 14});
  xbase::WorkAreas areas(disk, clock);
  const std::string base = (root / "BASE").string() + "/";
  Check(areas.CreateTable(base + "DORVA", {{"AREA", 'C', 60}, {"FILENAME", 'C', 8},
                                          {"LASTREAD", 'N', 6}, {"LASTORDER", 'N', 1}}));
  Check(areas.Use(base + "DORVA", "AREAS", true));
  for (int b = 0; b < bases; ++b) {
    xbase::WorkArea& area = *areas.Current().value();
    area.BlankRecord();
    Check(area.FieldPut("AREA", "Benchmark area " + std::to_string(b + 1)));
    Check(area.FieldPut("FILENAME", "BASE" + std::to_string(b + 1)));
    Check(area.FieldPut("LASTREAD", "0"));
    Check(area.FieldPut("LASTORDER", "0"));
    Check(area.AppendRecord());
  }
  Check(areas.Close(true));

  auto work = codec::ReserveCodecWorkArea();
  std::vector<std::uint8_t> stream(codec::MaxBinaryImplodeSize(65523));
  long made = 0;
  for (int b = 0; b < bases; ++b) {
    const std::string name = base + "BASE" + std::to_string(b + 1);
    Check(areas.CreateTable(name, {{"FROM", 'C', 25}, {"ADDR", 'C', 35}, {"SUBJ", 'C', 52},
                                   {"DATE", 'D', 8}, {"APDATE", 'D', 8}, {"NEW", 'L', 1},
                                   {"TEXT", 'M', 10}, {"PROJECT", 'C', 12}, {"ATTACHME", 'M', 10}}));
    Check(areas.Use(name, "WORK", true));
    xbase::WorkArea& area = *areas.Current().value();
    const long count = messages / bases + (b < messages % bases ? 1 : 0);
    for (long i = 0; i < count; ++i, ++made) {
      const std::string& text = texts[static_cast<std::size_t>(made) % texts.size()];
      const std::string subject = std::string(made % 5 == 0 ? "Re: " : "") +
                                  kWords[made % 12] + " " + kWords[(made / 12) % 12];
      area.BlankRecord();
      Check(area.FieldPut("FROM", kNames[made % 7]));
      Check(area.FieldPut("ADDR", "2:5020/" + std::to_string(made % 9000)));
      Check(area.FieldPut("SUBJ", subject));
      Check(area.FieldPut("DATE", "1996" + std::string(made % 2 ? "08" : "11") + "15"));
      Check(area.FieldPut("NEW", made % 3 ? "T" : "F"));
      const auto n = ImplodeBlock({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()},
                                  stream, *work);
      Check(area.MemoWrite("TEXT", {stream.data(), n}));
      const std::uint32_t length = n;
      memos.write(reinterpret_cast<const char*>(&length), 4);
      memos.write(reinterpret_cast<const char*>(stream.data()), n);
      Check(area.AppendRecord());
    }
    Check(areas.Close(true));
  }
  std::printf("%ld messages in %d bases under %s\n", made, bases, root.c_str());
  return 0;
}
