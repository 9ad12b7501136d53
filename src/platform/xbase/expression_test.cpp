#include "platform/xbase/expression.h"

#include <gtest/gtest.h>

#include "platform/xbase/cdx_keys.h"
#include "platform/xbase/tag_key.h"
#include "support/memory_file_system.h"

namespace dorva::xbase {
namespace {

// One record of a small table: NAME C(8), QTY N(6,2), WHEN D, OK L.
class ExpressionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(
        DbfFile::Create(
            fs_, "ITEMS.DBF",
            {{"NAME", 'C', 8, 0}, {"QTY", 'N', 6, 2}, {"WHEN", 'D', 8, 0}, {"OK", 'L', 1, 0}},
            Date{2024, 1, 2})
            .ok());
    table_ = DbfFile::Open(fs_, "ITEMS.DBF", OpenMode::kReadOnly).value();
  }

  std::vector<std::uint8_t> Record(std::string_view bytes) {
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
  }

  MemoryFileSystem fs_;
  std::unique_ptr<DbfFile> table_;
};

TEST_F(ExpressionTest, EvaluatesTheFormsIndexTagsUse) {
  const auto record = Record(" abc      12.5019960704T");
  const auto deleted = Record("*abc      12.5019960704F");
  struct Case {
    const char* text;
    const char* text_result;  // for character results
    double number_result;     // for numbers and dates (Julian day)
    int logical_result;       // -1 when not logical
  };
  const Case cases[] = {
      {"NAME", "abc     ", 0, -1},
      {"items->name", "abc     ", 0, -1},
      {"UPPER(NAME)+'|'", "ABC     |", 0, -1},
      {"LOWER('AbC')", "abc", 0, -1},
      {"TRIM(NAME)+'|'", "abc|", 0, -1},
      {"ALLTRIM('  x  ')+LTRIM(' y')+RTRIM('z ')", "xyz", 0, -1},
      {"LEFT(NAME,2)+RIGHT(NAME,3)+SUBSTR(NAME,2,2)", "ab   bc", 0, -1},
      {"SUBSTR(NAME,2)", "bc     ", 0, -1},
      {"STR(QTY)", " 12.50", 0, -1},  // as wide as its field, N(6,2)
      {"STR(QTY,7,2)", "  12.50", 0, -1},
      {"STR(QTY, 4)", "  13", 0, -1},
      {"STR(QTY*100000,5)", "*****", 0, -1},
      {"STR(QTY+1)", "        13.50", 0, -1},      // ten digits, then the field's decimals
      {"STR(QTY*QTY)", "       156.2500", 0, -1},  // the decimals of both
      {"STR(YEAR(WHEN))+STR(MONTH(WHEN))+STR(DAY(WHEN))", " 1996  7  4", 0, -1},
      {"STR(-QTY)", "-12.50", 0, -1},
      {"STR(LEN(NAME))+STR(RECNO())", "         8         7", 0, -1},
      {"PADL(QTY, 8, '0')+PADR(WHEN, 9)+'|'", "00012.5007/04/96 |", 0, -1},
      {"PADC('ab', 6, '*')+PADL(NAME, 2)+PADC(NAME, 3)", "**ab**ababc", 0, -1},
      {"TRANSFORM(QTY)+'|'+TRANSFORM(QTY, '9,999.9')+'|'+TRANSFORM(1234.5, '9,999')",
       " 12.50|   12.5|1,235", 0, -1},
      {"TRANSFORM(-1234.5, '99,999.99')+TRANSFORM(123, '99')+TRANSFORM(WHEN)",
       "-1,234.50**07/04/96", 0, -1},
      {"TRANSFORM(NAME, '@!')+TRANSFORM(OK)+TRANSFORM(1234.5, '99.9')", "ABC     T**.*", 0, -1},
      {"DTOS(CTOD('07/04/96'))+DTOS(CTOD('2/29/2000'))+DTOS(CTOD('02/30/2000'))",
       "1996070420000229        ", 0, -1},
      {"DTOS(CTOD('1/2/96 - x'))+DTOS(CTOD('1/2/3/4'))", "19960102        ", 0, -1},
      {"STR(VAL('12.345'), 10, 3)", "    12.345", 0, -1},
      {"IIF(EMPTY(NAME), 'e', 'f')+IIF(EMPTY(''), 'e', 'f')+IIF(EMPTY(CTOD('')), 'e', 'f')", "fee",
       0, -1},
      {"YEAR(WHEN) * 10000 + MONTH(WHEN) * 100 + DAY(WHEN)", nullptr, 19960704, -1},
      {"EMPTY(QTY) .OR. EMPTY(OK)", nullptr, 0, 0},
      {"DTOS(WHEN)", "19960704", 0, -1},
      {"DTOC(WHEN)", "07/04/96", 0, -1},
      {"NAME-'x'", "abcx     ", 0, -1},
      {"IIF(OK, 'yes', 'no ')", "yes", 0, -1},
      {"VAL('  42.5')+QTY", nullptr, 55, -1},
      {"WHEN+1", nullptr, 2450270, -1},
      {"RECNO()", nullptr, 7, -1},
      {"DELETED()", nullptr, 0, 0},
      {".NOT.DELETED() .AND. QTY > 10", nullptr, 0, 1},
      {"!OK .OR. NAME = 'ab'", nullptr, 0, 1},
      {"NAME == 'ab'", nullptr, 0, 0},
      {"'bc' $ NAME .AND. QTY <= 12.5 .AND. QTY >= 12.5 .AND. QTY <> 1", nullptr, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto expression = Expression::Parse(c.text, *table_, "ITEMS");
    ASSERT_TRUE(expression.ok()) << expression.status().message();
    const Value value = (*expression)->Evaluate(record, 7);
    if (c.text_result) {
      EXPECT_EQ(value.text, c.text_result);
    } else if (c.logical_result >= 0) {
      EXPECT_EQ(value.logical, c.logical_result == 1);
    } else {
      EXPECT_DOUBLE_EQ(value.number, c.number_result);
    }
  }
  EXPECT_TRUE(Expression::Parse("DELETED()", *table_, "ITEMS").value()->Evaluate(deleted, 1).logical);
}

// FoxPro writes a number of STR() without a width ten characters wide, without decimals.
TEST_F(ExpressionTest, NumbersCanBeWrittenTenWide) {
  const auto record = Record(" abc      12.5019960704T");
  auto ten = Expression::Parse("STR(QTY)+STR(YEAR(WHEN))+STR(QTY, 5, 1)", *table_, "ITEMS",
                               NumberWidth::kTen);
  ASSERT_TRUE(ten.ok()) << ten.status().message();
  EXPECT_EQ((*ten)->Evaluate(record, 1).text, "        13      1996 12.5");
}

TEST_F(ExpressionTest, RefusesWhatItCannotEvaluateAndSaysWhy) {
  const std::pair<const char*, const char*> cases[] = {
      {"NOSUCH", "no field NOSUCH"},
      {"OTHER->NAME", "another table"},
      {"SOUNDEX(NAME)", "function SOUNDEX()"},
      {"NAME+QTY", "other types"},
      {"UPPER(QTY)", "another type"},
      {"LEFT(NAME)", "1 arguments"},
      {"(NAME", "missing ')'"},
      {"NAME NAME", "unexpected"},
      {"'open", "unterminated"},
      {"TRANSFORM(QTY, '@Z 999')", "picture \"@Z 999\""},
      {"TRANSFORM(QTY, NAME)", "not a constant"},
      {"YEAR(NAME)", "another type"},
  };
  for (const auto& [text, reason] : cases) {
    SCOPED_TRACE(text);
    const auto refused = Expression::Parse(text, *table_, "ITEMS");
    EXPECT_FALSE(refused.ok());
    const std::string& problem = refused.status().message();
    EXPECT_NE(problem.find(reason), std::string::npos) << problem;
  }
}

TEST_F(ExpressionTest, TagKeysTakeTheFormTheIndexStores) {
  const auto record = Record(" abc      12.5019960704T");
  auto date_key = TagKey::For({"WHEN", "WHEN", "", 8}, *table_, "ITEMS");
  ASSERT_TRUE(date_key.ok()) << date_key.status().message();
  EXPECT_EQ((*date_key)->key_type(), KeyType::kNumeric);
  EXPECT_EQ((*date_key)->Key(record, 1), NumericKey(JulianDay(1996, 7, 4)));
  auto text_key = TagKey::For({"NAME", "UPPER(NAME)", "OK", 10}, *table_, "ITEMS");
  ASSERT_TRUE(text_key.ok()) << text_key.status().message();
  EXPECT_EQ((*text_key)->Key(record, 1), "ABC       ");
  EXPECT_TRUE((*text_key)->Included(record, 1));
  EXPECT_FALSE(TagKey::For({"Q", "QTY", "", 6}, *table_, "ITEMS").ok());  // 8 bytes or none
  const auto not_logical = TagKey::For({"Q", "NAME", "QTY", 8}, *table_, "ITEMS");
  EXPECT_FALSE(not_logical.ok());
  EXPECT_NE(not_logical.status().message().find("FOR"), std::string::npos);
}

// STR() of a field is as wide as the field in a key of Clipper's family and ten wide in one
// of FoxPro's; the tag's key length tells them apart. A key longer than the tag's is none.
TEST_F(ExpressionTest, TagKeysTakeTheWidthsOfTheEngineThatBuiltThem) {
  const auto record = Record(" abc      12.5019960704T");
  const std::pair<int, const char*> cases[] = {{14, "19960704 12.50"}, {18, "19960704        13"}};
  for (const auto& [length, key] : cases) {
    auto tag = TagKey::For({"K", "DTOS(WHEN)+STR(QTY)", "", length}, *table_, "ITEMS");
    ASSERT_TRUE(tag.ok()) << tag.status().message();
    EXPECT_EQ((*tag)->Key(record, 1), std::optional<std::string>(key)) << length;
  }
  auto padded = TagKey::For({"K", "DTOS(WHEN)+STR(QTY)", "", 16}, *table_, "ITEMS");
  ASSERT_TRUE(padded.ok()) << padded.status().message();
  EXPECT_EQ((*padded)->Key(record, 1), std::optional<std::string>("19960704 12.50  "));
  auto cut = TagKey::For({"K", "NAME+NAME", "", 10}, *table_, "ITEMS");
  ASSERT_TRUE(cut.ok()) << cut.status().message();
  EXPECT_EQ((*cut)->Key(record, 1), std::nullopt);
  std::uint8_t key[10];
  EXPECT_EQ((*cut)->KeyInto(record, 1, key), 16u);
}

// A key copied straight from its field (NAME, UPPER(NAME), as wide as the tag) is the key
// the general evaluator gives for the same text written another way, for every byte value.
TEST_F(ExpressionTest, CopiedKeysAreTheEvaluatedKeys) {
  for (const auto& [copied, evaluated] :
       {std::pair{"NAME", "NAME+''"}, {"upper(name)", "UPPER(NAME+'')"}}) {
    auto fast = TagKey::For({"K", copied, "", 8}, *table_, "ITEMS");
    auto general = TagKey::For({"K", evaluated, "", 8}, *table_, "ITEMS");
    ASSERT_TRUE(fast.ok() && general.ok())
        << fast.status().message() << general.status().message();
    for (int first = 0; first < 256; first += 8) {
      auto record = Record(" abc      12.5019960704T");
      for (int i = 0; i < 8; ++i) record[1 + i] = static_cast<std::uint8_t>(first + i);
      EXPECT_EQ((*fast)->Key(record, 1), (*general)->Key(record, 1)) << copied << " " << first;
    }
  }
}

// A Visual FoxPro table (version 30, its 263-byte backlink area) of NAME C(8) and PRICE Y.
std::unique_ptr<DbfFile> VisualFoxProTable(MemoryFileSystem& fs) {
  std::string header(32, '\0');
  header[0] = 0x30;
  const int header_length = 32 + 2 * 32 + 1 + 263;
  header[8] = static_cast<char>(header_length & 0xFF);
  header[9] = static_cast<char>(header_length >> 8);
  header[10] = 17;  // 1 + 8 + 8
  auto field = [](const char* name, char type, int offset, int length) {
    std::string d(32, '\0');
    d.replace(0, std::string_view(name).size(), name);
    d[11] = type;
    d[12] = static_cast<char>(offset);
    d[16] = static_cast<char>(length);
    return d;
  };
  fs.AddFile("/V.DBF", header + field("NAME", 'C', 1, 8) + field("PRICE", 'Y', 9, 8) + "\r" +
                           std::string(263, '\0') + "\x1A");
  return DbfFile::Open(fs, "/V.DBF", OpenMode::kReadOnly, TableFamily::kXBase).value();
}

TEST(TagKeyOrder, RefusesTheTagsWhoseOrderItCannotReproduce) {
  MemoryFileSystem fs;
  const std::unique_ptr<DbfFile> table = VisualFoxProTable(fs);
  struct Case {
    TagInfo tag;
    const char* reason;  // nullptr: the tag is built and checked
  };
  const Case cases[] = {
      {{"NAME", "NAME", "", 8}, nullptr},
      {{"NAME", "UPPER(NAME)", "", 16}, "collation sequence"},
      {{"NAME", "LEFT(NAME, 4)", "", 8}, "collation sequence"},
      {{"PRICE", "PRICE", "", 8}, "currency (Y) key"},
      {{"PRICE", "STR(PRICE, 10, 2)", "", 10}, nullptr},
      {{"NAME", "NAME", "", 8, KeyType::kCharacter, false, false, {"PINYIN", 100}},
       "collation sequence PINYIN"},
      {{"NAME", "NAME", "", 8, KeyType::kCharacter, false, false, {"MACHINE", 100}}, nullptr},
      {{"PRICE",
        "STR(PRICE, 10, 2) > '0'",
        "",
        1,
        KeyType::kCharacter,
        false,
        false,
        {"GENERAL", 100}},
       "collation sequence GENERAL"},
      {{"NUMBER", "VAL(NAME)", "", 8, KeyType::kNumeric, false, false, {"PINYIN", 100}}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag.key_expression);
    const Status orderable = TagKey::CheckOrderable(c.tag, *table, "V");
    const auto key = TagKey::For(c.tag, *table, "V");
    if (!c.reason) {
      EXPECT_TRUE(orderable.ok()) << orderable.message();
      EXPECT_TRUE(key.ok()) << key.status().message();
      continue;
    }
    ASSERT_FALSE(orderable.ok());
    EXPECT_NE(orderable.message().find(c.reason), std::string::npos) << orderable.message();
    EXPECT_FALSE(key.ok());
    EXPECT_EQ(key.status().message(), orderable.message());
  }
}

TEST(JulianDay, MatchesTheCalendar) {
  EXPECT_EQ(JulianDay(1970, 1, 1), 2440588);
  EXPECT_EQ(JulianDay(2000, 2, 29), 2451604);
  EXPECT_EQ(JulianDayText(2451604), "2000-02-29");
  EXPECT_EQ(JulianDay(2000, 13, 1), 0);
}

}  // namespace
}  // namespace dorva::xbase
