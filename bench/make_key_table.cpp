// Builds a table of RECORDS records, SUBJ C(52) random text and N(6), with a structural
// index holding the tag SUBJ on UPPER(SUBJ): the input of the index benchmarks at sizes the
// engine benchmark does not make. The index is built by this tree's engine, in bounded
// memory.
//
// usage: make_key_table TABLE RECORDS
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "platform/files/posix_file_system.h"
#include "platform/xbase/work_areas.h"
#include "random_text.h"
#include "support/fake_clock.h"

namespace {

int Fail(const char* what, const dorva::Status& status) {
  std::fprintf(stderr, "make_key_table: %s: %s\n", what, status.message().c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_key_table TABLE RECORDS\n");
    return 1;
  }
  const std::string table = argv[1];
  const long records = std::atol(argv[2]);
  dorva::PosixFileSystem fs;
  dorva::FakeClock clock({2026, 12, 22});
  dorva::xbase::WorkAreas areas(fs, clock);
  if (auto made = areas.CreateTable(table, {{"SUBJ", 'C', 52, 0}, {"N", 'N', 6, 0}}); !made.ok()) {
    return Fail("create", made);
  }
  if (auto used = areas.Use(table, "", true); !used.ok()) return Fail("open", used);
  dorva::xbase::WorkArea& area = *areas.Current().value();
  std::mt19937 random(1);
  for (long n = 0; n < records; ++n) {
    area.BlankRecord();
    (void)area.FieldPut("SUBJ", RandomText(random, 52));
    if (auto appended = area.AppendRecord(); !appended.ok()) return Fail("append", appended);
  }
  const std::string index = table.substr(0, table.rfind('.')) + ".CDX";
  if (auto built = area.IndexOn(index, {"Subj", "UPPER(SUBJ)"}); !built.ok()) {
    return Fail("index", built);
  }
  if (auto closed = areas.CloseAll(true); !closed.ok()) return Fail("close", closed);
  return 0;
}
