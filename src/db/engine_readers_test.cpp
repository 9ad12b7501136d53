// Tables, memos and tags written by the engine, read back by independent readers: Debian's
// dbfread and dbf (python) for records and memos, XBase (perl) for records and XBase::Index
// for the record order of each tag.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "db/engine.h"
#include "platform/base/cp866.h"
#include "platform/files/posix_file_system.h"
#include "support/fake_clock.h"
#include "support/temp_dir.h"

namespace dorva::db {
namespace {

using xbase::testing::TempDirectory;

class NoConsole final : public ConsolePort {
 public:
  void WriteLine(std::string_view text) override { ADD_FAILURE() << text; }
  void Bell() override {}
  void WaitKey() override {}
};

std::string Output(const std::string& command) {
  std::string output;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  if (!pipe) return output;
  std::array<char, 4096> chunk;
  while (std::size_t n = std::fread(chunk.data(), 1, chunk.size(), pipe.get())) {
    output.append(chunk.data(), n);
  }
  return output;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

struct Message {
  std::string from;  // code page 866
  std::string subj;
  std::string date;
  std::size_t text_length;
};

const Message kMessages[] = {
    {"Peter", "Routing", "19961015", 455},
    {"\x80\xad\xad\xa0", "\x8f\xe0\xa8\xa2\xa5\xe2", "19970101", 0},  // Анна / Привет
    {"sysop", "big one", "", 70000},
    {"al", "Routing", "19961231", 1},
};

std::vector<std::uint8_t> Text(std::size_t length, std::size_t seed) {
  std::vector<std::uint8_t> text(length);
  for (std::size_t i = 0; i < length; ++i) text[i] = static_cast<std::uint8_t>(i * 31 + seed);
  return text;
}

std::string Hex4(const std::vector<std::uint8_t>& bytes) {
  std::string hex;
  char two[3];
  for (std::size_t i = 0; i < std::min<std::size_t>(4, bytes.size()); ++i) {
    std::snprintf(two, sizeof two, "%02x", bytes[i]);
    hex += two;
  }
  return hex;
}

class EngineReaders : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string path = dir.Path("MSG");
    static constexpr FieldSpec kLayout[] = {{"FROM", 'C', 25}, {"SUBJ", 'C', 52},
                                            {"DATE", 'D', 8},  {"COUNT", 'N', 6},
                                            {"TEXT", 'M', 10}, {"NEW", 'L', 1}};
    engine.CreateTable(path, kLayout);
    engine.Use(path, "NEW");
    std::size_t seed = 0;
    for (const Message& m : kMessages) {
      engine.BlankRecord();
      engine.AppendRecord();
      engine.FieldPut("FROM", m.from);
      engine.FieldPut("SUBJ", m.subj);
      engine.FieldPut("DATE", m.date);
      engine.FieldPut("COUNT", "    " + std::to_string(++seed * 7));
      engine.FieldPut("NEW", seed % 2 ? "T" : "F");
      if (m.text_length) engine.MemoWrite("TEXT", Text(m.text_length, seed));
      engine.WriteRecord();
    }
    engine.IndexOn(path + ".CDX", {"Subj", "UPPER(SUBJ)"});
    engine.IndexOn(path + ".CDX", {"From", "UPPER(FROM)"});
    ASSERT_TRUE(engine.CloseAll(Sync::kToStorage).ok());
  }

  // What a reader must see of record i: every field by its type, the memo's size and first
  // bytes.
  static std::string Expected(const std::string& reader, std::size_t i) {
    const Message& m = kMessages[i];
    const std::string date = m.date.empty() ? "None"
                                            : m.date.substr(0, 4) + "-" + m.date.substr(4, 2) +
                                                  "-" + m.date.substr(6, 2);
    const std::string memo = m.text_length ? "memo:" + std::to_string(m.text_length) + ":" +
                                                 Hex4(Text(m.text_length, i + 1))
                                           : "memo:0:";
    return reader + "   " + Cp866ToUtf8(m.from) + "|" + Cp866ToUtf8(m.subj) + "|" + date + "|" +
           std::to_string((i + 1) * 7) + "|" + memo + "|" + ((i + 1) % 2 ? "True" : "False");
  }

  TempDirectory dir;
  PosixFileSystem fs;
  FakeClock clock{{2026, 12, 22}};
  NoConsole console;
  Engine engine{fs, clock, console};
};

TEST_F(EngineReaders, PythonReadersSeeEveryFieldAndMemo) {
  const std::string script = std::string(DORVA_SOURCE_DIR) + "/tests/oracles/dbf_records.py";
  for (const std::string reader : {"dbfread", "dbf"}) {
    const std::string output =
        Output("/usr/bin/python3 " + script + " " + reader + " " + dir.Path("MSG.DBF") + " 2>&1");
    const auto lines = Lines(output);
    ASSERT_EQ(lines.size(), std::size(kMessages)) << reader << ":\n" << output;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i], Expected(reader, i)) << reader;
    }
  }
}

TEST_F(EngineReaders, PerlXBaseSeesTheRecordsAndTheTagOrders) {
  const std::string records = Output(
      "perl -MXBase -e '$t = XBase->new(shift) or die XBase->errstr; "
      "for $n (0 .. $t->last_record) { @r = $t->get_record($n, qw(FROM DATE COUNT)); "
      "$r[1] =~ s/ +$//; print join(\"|\", @r), \"\\n\" }' " +
      dir.Path("MSG.DBF") + " 2>&1");
  EXPECT_EQ(records,
            "0|Peter|19961015|7\n0|\x80\xad\xad\xa0|19970101|14\n0|sysop||21\n0|al|19961231|28\n");
  const std::string tag_order = std::string(DORVA_SOURCE_DIR) + "/tests/oracles/tag_order.pl";
  EXPECT_EQ(Output("perl " + tag_order + " " + dir.Path("MSG.CDX") + " SUBJ 2>&1"), "3 1 4 2\n");
  EXPECT_EQ(Output("perl " + tag_order + " " + dir.Path("MSG.CDX") + " FROM 2>&1"), "4 1 3 2\n");
}

}  // namespace
}  // namespace dorva::db
