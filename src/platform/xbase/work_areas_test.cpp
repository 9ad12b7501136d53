#include "platform/xbase/work_areas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <map>

#include "platform/base/string_ops.h"
#include "platform/files/posix_file_system.h"
#include "support/fake_clock.h"
#include "support/faulting_file_system.h"
#include "support/memory_file_system.h"
#include "support/temp_dir.h"

namespace dorva::xbase {
namespace {

using testing::TempDirectory;

const std::vector<Field> kMessageFields = {
    {"FROM", 'C', 25, 0}, {"ADDR", 'C', 35, 0},     {"SUBJ", 'C', 52, 0},
    {"DATE", 'D', 8, 0},  {"APDATE", 'D', 8, 0},    {"PROJECT", 'C', 12, 0},
    {"TEXT", 'M', 10, 0}, {"ATTACHME", 'M', 10, 0}, {"NEW", 'L', 1, 0}};

class WorkAreasTest : public ::testing::Test {
 protected:
  WorkArea& Area() { return *areas.Current().value(); }

  // A message base with the given subjects and senders, appended in this order.
  void MakeMessages(const std::vector<std::pair<std::string, std::string>>& messages) {
    ASSERT_TRUE(areas.CreateTable(dir.Path("msg"), kMessageFields).ok());
    ASSERT_TRUE(areas.Use(dir.Path("MSG"), "work", true).ok());
    for (const auto& [subj, from] : messages) {
      Area().BlankRecord();
      ASSERT_TRUE(Area().FieldPut("SUBJ", subj).ok());
      ASSERT_TRUE(Area().FieldPut("FROM", from).ok());
      ASSERT_TRUE(Area().AppendRecord().ok());
    }
  }

  std::vector<std::uint32_t> Walk() {
    std::vector<std::uint32_t> seen;
    EXPECT_TRUE(Area().GoTop().ok());
    while (!Area().Eof()) {
      seen.push_back(Area().RecordNumber());
      EXPECT_TRUE(Area().Skip(1).ok());
    }
    return seen;
  }

  // Every record's evaluated key in the tag, sorted: what the tag must hold.
  std::vector<std::uint32_t> RecomputedOrder(const std::string& field) {
    std::vector<std::pair<std::string, std::uint32_t>> keys;
    for (std::uint32_t n = 1; n <= Area().table().record_count(); ++n) {
      EXPECT_TRUE(Area().GoTo(n).ok());
      keys.push_back({EngineUpperCase(Area().FieldGet(field).value()), n});
    }
    std::sort(keys.begin(), keys.end());
    std::vector<std::uint32_t> order;
    for (auto& k : keys) order.push_back(k.second);
    return order;
  }

  std::vector<std::uint32_t> Stored(const std::string& tag) {
    std::vector<std::uint32_t> order;
    const auto entries = Area().index()->ReadTag(tag);
    for (const KeyEntry& e : *entries) order.push_back(e.record);
    return order;
  }

  TempDirectory dir;
  PosixFileSystem fs;
  FakeClock clock{{2026, 12, 22}};
  WorkAreas areas{fs, clock};
};

TEST_F(WorkAreasTest, AliasesAreasAndTheInactiveArea) {
  ASSERT_TRUE(areas.CreateTable(dir.Path("t"), {{"NAME", 'C', 5, 0}}).ok());
  EXPECT_TRUE(fs.Exists(dir.Path("T.DBF")));
  EXPECT_FALSE(fs.Exists(dir.Path("T.FPT")));
  ASSERT_TRUE(areas.Use(dir.Path("T"), "first", true).ok());
  ASSERT_TRUE(areas.Use(dir.Path("T.DBF"), "a_very_long_alias_name", true).ok());
  EXPECT_EQ(areas.CurrentArea(), 2);
  EXPECT_EQ(Area().alias(), "A_VERY_LONG_");
  EXPECT_TRUE(areas.Select("FIRST"));
  EXPECT_EQ(areas.CurrentArea(), 1);
  EXPECT_FALSE(areas.Select("first"));  // aliases are compared exactly, as stored
  EXPECT_FALSE(areas.Select("NONE"));
  EXPECT_EQ(areas.CurrentArea(), 1);
  areas.SelectArea(3);
  auto none = areas.Current();
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.status(), Status::Engine(kAreaNotActive, 0, "Area not active"));
  ASSERT_TRUE(areas.Use(dir.Path("T"), "", true).ok());
  EXPECT_EQ(areas.CurrentArea(), 3);
  EXPECT_EQ(Area().alias(), "T");
  ASSERT_TRUE(areas.Use("", "", false).ok());
  EXPECT_FALSE(areas.Current().ok());
  for (int i = 0; i < 38; ++i) ASSERT_TRUE(areas.Use(dir.Path("T"), "", true).ok());
  auto full = areas.Use(dir.Path("T"), "", true);
  ASSERT_FALSE(full.ok());
  EXPECT_EQ(full.code(), kCannotOpen);
  auto missing = areas.Use(dir.Path("NONE"), "", false);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing, Status::Engine(kCannotOpen, ENOENT, dir.Path("NONE.DBF"), ENOENT));
}

TEST_F(WorkAreasTest, FieldPutPlacesTextsAsTheFieldTypeWants) {
  ASSERT_TRUE(areas
                  .CreateTable(dir.Path("t"), {{"C", 'C', 6, 0},
                                               {"N", 'N', 6, 0},
                                               {"F", 'F', 6, 2},
                                               {"D", 'D', 8, 0},
                                               {"L", 'L', 1, 0}})
                  .ok());
  ASSERT_TRUE(areas.Use(dir.Path("T"), "", true).ok());
  Area().BlankRecord();
  EXPECT_EQ(Area().FieldGet("N").value(), "     0");
  EXPECT_EQ(Area().FieldGet("F").value(), "  0.00");
  EXPECT_EQ(Area().FieldGet("C").value(), "      ");
  struct Case {
    const char* field;
    std::string text;
    const char* stored;
  };
  const Case cases[] = {
      {"C", "ab", "ab    "},     {"c", "abcdefgh", "abcdef"},
      {"N", "123", "   123"},    {"N", "      123", "   123"},  // wider, right-aligned
      {"N", "-12345", "-12345"}, {"N", "", "      "},
      {"F", " 3.25 ", "  3.25"}, {"D", "19961015", "19961015"},
      {"L", "T", "T"},           {"C", std::string("ab\0cd", 5), "ab"},  // NUL ends it
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(Area().FieldPut(c.field, c.text).ok()) << c.field << " " << c.text;
    EXPECT_EQ(Area().FieldGet(c.field).value(), c.stored) << c.field << " '" << c.text << "'";
  }
  ASSERT_TRUE(Area().FieldPut("N", "42").ok());
  auto wide = Area().FieldPut("N", "1234567");
  ASSERT_FALSE(wide.ok());
  EXPECT_EQ(wide, Status::Engine(kValueDoesNotFit, 0, "N"));
  EXPECT_EQ(Area().FieldGet("N").value(), "    42");  // nothing written
  // The error names the field, then the table.
  const std::string table = Area().table().path();
  EXPECT_EQ(Area().FieldPut("NOSUCH", "x"),
            Status::Engine(kNoSuchField, 1298, "NOSUCH in " + table));
  EXPECT_EQ(Area().FieldGet("nosuch").status(),
            Status::Engine(kNoSuchField, 1298, "nosuch in " + table));
  EXPECT_TRUE(Area().FieldExists("c"));
  EXPECT_FALSE(Area().FieldExists("X"));
}

TEST_F(WorkAreasTest, AppendWriteGoToAndDeletedRecords) {
  MakeMessages({{"one", "a"}, {"two", "b"}, {"three", "c"}});
  EXPECT_EQ(Area().RecordNumber(), 3u);
  ASSERT_TRUE(Area().GoTo(2).ok());
  ASSERT_TRUE(Area().FieldPut("SUBJ", "changed").ok());
  ASSERT_TRUE(Area().GoTo(2).ok());  // unwritten changes are dropped
  EXPECT_EQ(Trim(Area().FieldGet("SUBJ").value()), "two");
  ASSERT_TRUE(Area().FieldPut("SUBJ", "TWO").ok());
  ASSERT_TRUE(Area().WriteRecord().ok());
  ASSERT_TRUE(Area().GoTo(9).ok());
  EXPECT_TRUE(Area().Eof());
  EXPECT_EQ(Area().RecordNumber(), 4u);
  ASSERT_TRUE(areas.Close(true).ok());

  // Mark record 2 deleted behind the engine's back, as another program would.
  {
    auto table = DbfFile::Open(fs, dir.Path("MSG.DBF"), OpenMode::kReadWrite);
    std::vector<std::uint8_t> record((*table)->record_length());
    ASSERT_TRUE((*table)->Read(2, record).ok());
    EXPECT_EQ(std::string(record.begin() + 61, record.begin() + 64), "TWO");
    record[0] = '*';
    ASSERT_TRUE((*table)->Write(2, record).ok());
    ASSERT_TRUE((*table)->Flush(false, clock.Today()).ok());
  }
  ASSERT_TRUE(areas.Use(dir.Path("MSG"), "", true).ok());
  EXPECT_EQ(Walk(), (std::vector<std::uint32_t>{1, 2, 3}));
  areas.SetDeleted(true);
  EXPECT_EQ(Walk(), (std::vector<std::uint32_t>{1, 3}));
  ASSERT_TRUE(Area().GoTop().ok());
  ASSERT_TRUE(Area().Skip(2).ok());
  EXPECT_TRUE(Area().Eof());
  ASSERT_TRUE(Area().Skip(-1).ok());
  EXPECT_EQ(Area().RecordNumber(), 3u);
  ASSERT_TRUE(Area().Skip(-5).ok());  // stops at the first visible record
  EXPECT_EQ(Area().RecordNumber(), 1u);
}

TEST_F(WorkAreasTest, TagsOrderWalksAndStayCurrent) {
  MakeMessages(
      {{"pear", "Zed"}, {"apple", "amy"}, {"Melon", "bob"}, {"apple", "Cy"}, {"fig", "amy"}});
  ASSERT_TRUE(Area().IndexOn(dir.Path("MSG"), {"Subj", "UPPER(SUBJ)"}).ok());
  ASSERT_TRUE(Area().IndexOn(dir.Path("MSG.CDX"), {"From", "UPPER(FROM)"}).ok());
  ASSERT_TRUE(fs.Exists(dir.Path("MSG.CDX")));
  const auto& tags = Area().index()->Tags();
  ASSERT_EQ(tags.size(), 2u);
  EXPECT_EQ(tags[0].name, "FROM");
  EXPECT_EQ(tags[1].name, "SUBJ");

  ASSERT_TRUE(Area().SetIndex(dir.Path("MSG.CDX"), "subj").ok());
  EXPECT_EQ(Area().order(), 2);
  EXPECT_EQ(Walk(), (std::vector<std::uint32_t>{2, 4, 5, 3, 1}));
  for (int n : {0, -1, 3}) {
    ASSERT_TRUE(Area().SetOrder(n).ok());
    EXPECT_EQ(Walk(), (std::vector<std::uint32_t>{1, 2, 3, 4, 5})) << n;
  }
  ASSERT_TRUE(Area().GoTo(3).ok());
  ASSERT_TRUE(Area().SetOrder(1).ok());
  EXPECT_EQ(Area().RecordNumber(), 3u);  // the position stays
  ASSERT_TRUE(Area().Skip(1).ok());
  EXPECT_EQ(Area().RecordNumber(), 4u);  // bob, then Cy
  EXPECT_EQ(Walk(), (std::vector<std::uint32_t>{2, 5, 3, 4, 1}));

  // Changes keep both tags current, including the one that orders the walk.
  ASSERT_TRUE(Area().GoTo(1).ok());
  ASSERT_TRUE(Area().FieldPut("FROM", "aaron").ok());
  ASSERT_TRUE(Area().WriteRecord().ok());
  Area().BlankRecord();
  ASSERT_TRUE(Area().FieldPut("SUBJ", "banana").ok());
  ASSERT_TRUE(Area().FieldPut("FROM", "Bea").ok());
  ASSERT_TRUE(Area().AppendRecord().ok());
  ASSERT_TRUE(Area().UpdateIndex().ok());
  EXPECT_EQ(Stored("FROM"), RecomputedOrder("FROM"));
  EXPECT_EQ(Stored("SUBJ"), RecomputedOrder("SUBJ"));
  ASSERT_TRUE(Area().SetTagTo("FROM").ok());
  EXPECT_EQ(Walk(), RecomputedOrder("FROM"));
  ASSERT_TRUE(Area().SetTagTo("").ok());
  EXPECT_EQ(Area().order(), 0);
}

TEST_F(WorkAreasTest, ManyAppendsKeepTheTagsCurrent) {
  MakeMessages({});
  ASSERT_TRUE(Area().IndexOn(dir.Path("MSG"), {"Subj", "UPPER(SUBJ)"}).ok());
  ASSERT_TRUE(Area().IndexOn(dir.Path("MSG"), {"From", "UPPER(FROM)"}).ok());
  auto append = [&](int first, int count) {
    for (int n = first; n < first + count; ++n) {
      Area().BlankRecord();
      ASSERT_TRUE(Area().AppendRecord().ok());
      ASSERT_TRUE(Area().FieldPut("SUBJ", std::to_string(n * 7919 % 1000)).ok());
      ASSERT_TRUE(Area().FieldPut("FROM", n % 3 ? "bob" : "Al").ok());
      ASSERT_TRUE(Area().WriteRecord().ok());
    }
  };
  append(0, 1500);
  EXPECT_EQ(Walk(), RecomputedOrder("FROM"));  // walked in the From order, ties by number
  ASSERT_TRUE(Area().GoTo(700).ok());
  ASSERT_TRUE(Area().FieldPut("FROM", "aaa").ok());
  ASSERT_TRUE(Area().WriteRecord().ok());
  append(1500, 2000);
  append(3500, 10);
  ASSERT_TRUE(Area().UpdateIndex().ok());
  EXPECT_EQ(Stored("SUBJ"), RecomputedOrder("SUBJ"));
  EXPECT_EQ(Stored("FROM"), RecomputedOrder("FROM"));
  ASSERT_TRUE(areas.CloseAll(true).ok());
  ASSERT_TRUE(areas.Use(dir.Path("MSG"), "", true).ok());
  ASSERT_TRUE(Area().SetIndex(dir.Path("MSG.CDX"), "SUBJ").ok());
  EXPECT_EQ(Walk(), RecomputedOrder("SUBJ"));
}

// What a base of a few thousand messages gives: every walk in every order of its three
// tags (forward, backward, and from a record gone to), and its index file at the end.
struct BigBaseWalks {
  std::vector<std::vector<std::uint32_t>> walks;
  std::string index;
};

BigBaseWalks WalkBigBase(std::size_t key_memory) {
  TempDirectory dir;
  PosixFileSystem fs;
  FakeClock clock{{2026, 12, 22}};
  WorkAreas areas{fs, clock};
  areas.SetKeyMemory(key_memory);
  BigBaseWalks result;
  EXPECT_TRUE(areas.CreateTable(dir.Path("msg"), kMessageFields).ok());
  EXPECT_TRUE(areas.Use(dir.Path("MSG"), "work", true).ok());
  WorkArea& area = *areas.Current().value();
  auto append = [&](int first, int count) {
    for (int n = first; n < first + count; ++n) {
      area.BlankRecord();
      EXPECT_TRUE(area.AppendRecord().ok());
      EXPECT_TRUE(area.FieldPut("SUBJ", std::to_string(n * 7919 % 1000)).ok());
      EXPECT_TRUE(area.FieldPut("FROM", n % 3 ? "bob" : "Al").ok());
      EXPECT_TRUE(area.WriteRecord().ok());
    }
  };
  auto walk = [&](int step) {
    std::vector<std::uint32_t> seen;
    // Backward from the end: a step back from past the last record.
    EXPECT_TRUE((step > 0 ? area.GoTop() : area.GoTo(0)).ok());
    if (step < 0) {
      EXPECT_TRUE(area.Skip(-1).ok());
    }
    for (int n = 0; !area.Eof() && n < 10'000; ++n) {
      seen.push_back(area.RecordNumber());
      const std::uint32_t at = area.RecordNumber();
      EXPECT_TRUE(area.Skip(step).ok());
      if (step < 0 && area.RecordNumber() == at) break;  // the top
    }
    result.walks.push_back(seen);
  };
  append(0, 3'000);
  EXPECT_TRUE(area.IndexOn(dir.Path("MSG"), {"Subj", "UPPER(SUBJ)"}).ok());
  EXPECT_TRUE(area.IndexOn(dir.Path("MSG"), {"From", "UPPER(FROM)"}).ok());
  EXPECT_TRUE(area.IndexOn(dir.Path("MSG"),
                           {"Down", "UPPER(SUBJ)", {}, KeyUniqueness::kEveryRecord,
                            KeyOrder::kDescending})
                  .ok());
  for (int order : {1, 2, 3}) {
    EXPECT_TRUE(area.SetOrder(order).ok());
    walk(1);
    walk(-1);
    EXPECT_TRUE(area.GoTo(1'234).ok());
    EXPECT_TRUE(area.Skip(1).ok());
    result.walks.push_back({area.RecordNumber()});
  }
  // Senders changed while the subjects order the walk: the file written anew moves the
  // subjects' leaves, which the walk then finds again.
  EXPECT_TRUE(area.SetOrder(3).ok());
  EXPECT_TRUE(area.GoTop().ok());
  for (std::uint32_t n = 1; n <= 300; ++n) {
    EXPECT_TRUE(area.GoTo(n).ok());
    EXPECT_TRUE(area.FieldPut("FROM", "sender " + std::to_string(n * 37)).ok());
    EXPECT_TRUE(area.WriteRecord().ok());
  }
  EXPECT_TRUE(area.Flush(false, clock.Today()).ok());
  walk(1);
  append(3'000, 1'500);
  EXPECT_TRUE(area.SetOrder(2).ok());
  walk(1);
  EXPECT_TRUE(areas.CloseAll(true).ok());
  std::ifstream in(dir.Path("MSG.CDX"), std::ios::binary);
  result.index.assign(std::istreambuf_iterator<char>(in), {});
  return result;
}

// An order too large for the key memory is read from the file a leaf at a time, and keys
// past it are sorted in runs in a scratch file: every walk and the index file come out as
// they do with the keys in memory.
TEST(WorkAreasKeyMemory, ABaseLargerThanTheKeyMemoryWalksAndIndexesAsInMemory) {
  const BigBaseWalks held = WalkBigBase(kKeyMemory);
  const BigBaseWalks spilled = WalkBigBase(2048);
  ASSERT_EQ(held.walks.size(), 11u);
  EXPECT_EQ(held.walks[0].size(), 3'000u);
  EXPECT_EQ(held.walks[9], held.walks[6]);
  EXPECT_EQ(held.walks[10].size(), 4'500u);
  std::vector<std::uint32_t> backward = held.walks[3];
  std::reverse(backward.begin(), backward.end());
  EXPECT_EQ(held.walks[4], backward);
  EXPECT_EQ(spilled.walks, held.walks);
  EXPECT_TRUE(spilled.index == held.index);
}

TEST_F(WorkAreasTest, WalkingATagWhileWritingItsRecords) {
  MakeMessages({{"c", "x"}, {"a", "x"}, {"b", "x"}});
  ASSERT_TRUE(Area().IndexOn(dir.Path("MSG"), {"Subj", "UPPER(SUBJ)"}).ok());
  ASSERT_TRUE(Area().GoTop().ok());
  std::vector<std::uint32_t> seen;
  while (!Area().Eof()) {
    seen.push_back(Area().RecordNumber());
    ASSERT_TRUE(Area().MemoWrite("TEXT", std::vector<std::uint8_t>(70, 'm')).ok());
    ASSERT_TRUE(Area().WriteRecord().ok());
    ASSERT_TRUE(Area().GoTo(Area().RecordNumber()).ok());
    ASSERT_TRUE(Area().Skip(1).ok());
  }
  EXPECT_EQ(seen, (std::vector<std::uint32_t>{2, 3, 1}));
}

TEST_F(WorkAreasTest, IndexOnErrorsAndTagsThatCannotBeKept) {
  MakeMessages({{"a", "x"}});
  EXPECT_EQ(Area().IndexOn(dir.Path("MSG"), {"", "UPPER(SUBJ)"}),
            Status::Engine(kTagFieldEmpty, 0, "Tag Field is Empty"));
  auto bad = Area().IndexOn(dir.Path("MSG"), {"X", "SUBJ+FROM"});
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.code(), kCannotKeepIndex);

  // A tag this engine cannot evaluate, written by another program: writes are refused.
  ASSERT_TRUE(Area().IndexOn(dir.Path("MSG"), {"Subj", "UPPER(SUBJ)"}).ok());
  ASSERT_TRUE(areas.CloseAll(false).ok());
  {
    auto index = CompoundIndex::Open(fs, dir.Path("MSG.CDX"));
    ASSERT_TRUE(index.ok());
    const TagInfo odd{"ODD", "SUBJ+FROM", "", 77, KeyType::kCharacter, false, false};
    ASSERT_TRUE((*index)->BuildTag(odd, {{std::string(77, 'a'), 1}}).ok());
    ASSERT_TRUE((*index)->Flush(false).ok());
  }
  ASSERT_TRUE(areas.Use(dir.Path("MSG"), "", true).ok());
  ASSERT_TRUE(Area().SetIndex(dir.Path("MSG.CDX"), "SUBJ").ok());
  ASSERT_TRUE(Area().FieldPut("SUBJ", "b").ok());
  auto refused = Area().WriteRecord();
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.code(), kCannotKeepIndex);
  EXPECT_NE(refused.message().find("ODD"), std::string::npos);
  EXPECT_FALSE(Area().AppendRecord().ok());
  EXPECT_EQ(Area().table().record_count(), 1u);
  ASSERT_TRUE(Area().GoTo(1).ok());
  EXPECT_EQ(Trim(Area().FieldGet("SUBJ").value()), "a");

  // A tag naming a record the table does not have is damage, found when the tag is walked.
  ASSERT_TRUE(areas.CloseAll(false).ok());
  {
    auto index = CompoundIndex::Open(fs, dir.Path("MSG.CDX"));
    const TagInfo far{"FAR", "UPPER(SUBJ)", "", 52, KeyType::kCharacter, false, false};
    ASSERT_TRUE((*index)->BuildTag(far, {{std::string(52, 'A'), 99}}).ok());
    ASSERT_TRUE((*index)->Flush(false).ok());
  }
  ASSERT_TRUE(areas.Use(dir.Path("MSG"), "", true).ok());
  auto damaged = Area().SetIndex(dir.Path("MSG.CDX"), "FAR");
  ASSERT_FALSE(damaged.ok());
  EXPECT_EQ(damaged.code(), kDamagedFile);
  EXPECT_EQ(damaged.sub_code(), kDamagedIndex);
  EXPECT_NE(damaged.message().find("MSG.CDX"), std::string::npos);
  auto missing = Area().SetIndex(dir.Path("NONE.CDX"), "FAR");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing, Status::Engine(kCannotOpen, ENOENT, dir.Path("NONE.CDX"), ENOENT));
}

TEST_F(WorkAreasTest, MemosThroughTheRecordBuffer) {
  MakeMessages({{"a", "x"}, {"b", "y"}});
  ASSERT_TRUE(Area().GoTo(1).ok());
  std::vector<std::uint8_t> out(100);
  EXPECT_EQ(Area().MemoRead("TEXT", out).value(), 0u);
  const std::vector<std::uint8_t> text(70000, 'q');
  ASSERT_TRUE(Area().MemoWrite("TEXT", text).ok());
  EXPECT_EQ(Area().FieldGet("TEXT").value(), "         8");
  ASSERT_TRUE(Area().WriteRecord().ok());
  ASSERT_TRUE(Area().GoTo(2).ok());
  ASSERT_TRUE(Area().MemoWrite("ATTACHME", std::vector<std::uint8_t>{1, 2, 3}).ok());
  ASSERT_TRUE(Area().WriteRecord().ok());
  ASSERT_TRUE(areas.CloseAll(true).ok());

  ASSERT_TRUE(areas.Use(dir.Path("MSG"), "", true).ok());
  ASSERT_TRUE(Area().GoTo(1).ok());
  EXPECT_EQ(Area().MemoLength("TEXT").value(), 70000u);
  std::vector<std::uint8_t> all(70000);
  EXPECT_EQ(Area().MemoRead("text", all).value(), 70000u);
  EXPECT_EQ(all, text);
  EXPECT_EQ(Area().MemoRead("TEXT", out).value(), 100u);
  const std::string table = Area().table().path();
  EXPECT_EQ(Area().MemoRead("SUBJ", out).status(),
            Status::Engine(kNotMemoField, 1299, "SUBJ in " + table));
  EXPECT_EQ(Area().MemoRead("NONE", out).status(),
            Status::Engine(kNoSuchField, 1298, "NONE in " + table));
  ASSERT_TRUE(Area().GoTo(2).ok());
  EXPECT_EQ(Area().MemoRead("ATTACHME", out).value(), 3u);
  ASSERT_TRUE(Area().FieldPut("TEXT", "   9999999").ok());  // a reference past the file
  auto past = Area().MemoRead("TEXT", out);
  ASSERT_FALSE(past.ok());
  EXPECT_EQ(past.status().code(), kDamagedFile);
  EXPECT_EQ(past.status().sub_code(), kDamagedMemo);
  ASSERT_TRUE(Area().FieldPut("TEXT", "12x").ok());  // no reference at all
  auto garbled = Area().MemoLength("TEXT");
  ASSERT_FALSE(garbled.ok());
  EXPECT_EQ(garbled.status().sub_code(), kDamagedTable);
  EXPECT_NE(garbled.status().message().find("MSG.DBF"), std::string::npos);
}

// An append run on a disk that fills up at call k, for every call the run makes: the
// failure comes back as an error value with the OS error, naming the file. (A failing
// existence check only reads as "missing", so not every call can fail the run.)
Status AppendRun(FaultingFileSystem& fs) {
  FakeClock clock({2026, 12, 22});
  WorkAreas areas(fs, clock);
  Status status = areas.CreateTable("MSG", kMessageFields);
  if (status.ok()) status = areas.Use("MSG", "", true);
  if (!status.ok()) return status;
  WorkArea& area = *areas.Current().value();
  status = area.IndexOn("MSG.CDX", {"Subj", "UPPER(SUBJ)"});
  for (int n = 0; status.ok() && n < 3000; ++n) {
    area.BlankRecord();
    status = area.AppendRecord();
    if (status.ok()) status = area.MemoWrite("TEXT", std::vector<std::uint8_t>(500, 'x'));
    if (status.ok()) status = area.WriteRecord();
  }
  return status.ok() ? areas.CloseAll(true) : status;
}

TEST(WorkAreasFaults, AFullDiskIsAnErrorValueAtWhicheverCallItHappens) {
  MemoryFileSystem clean_memory;
  FaultingFileSystem clean(clean_memory);
  ASSERT_TRUE(AppendRun(clean).ok());
  const long calls = clean.calls();
  long failed = 0;
  for (long k = 1; k <= calls; ++k) {
    MemoryFileSystem memory;
    FaultingFileSystem fs(memory);
    fs.FailAt(k, ENOSPC);
    const Status status = AppendRun(fs);
    if (status.ok()) continue;
    ++failed;
    EXPECT_EQ(status.sub_code(), ENOSPC) << k << " " << status.message();
    EXPECT_NE(status.message().find("MSG"), std::string::npos) << status.message();
  }
  EXPECT_GE(failed * 2, calls);
}

}  // namespace
}  // namespace dorva::xbase
