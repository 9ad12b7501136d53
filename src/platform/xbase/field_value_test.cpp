#include "platform/xbase/field_value.h"

#include <gtest/gtest.h>

#include <cstring>

#include "support/memory_file_system.h"

namespace dorva::xbase {
namespace {

// A Visual FoxPro table of one record, laid out by hand: AMOUNT N(5), CASH Y, STAMP T,
// COUNT I, NOTE V(6) nullable, WORD V(6), then _NullFlags.
std::string VisualFoxProTable(const std::uint8_t (&record)[40]) {
  struct Descriptor {
    const char* name;
    char type;
    int length;
    std::uint8_t flags;
  };
  const Descriptor fields[] = {{"AMOUNT", 'N', 5, 0},    {"CASH", 'Y', 8, 0}, {"STAMP", 'T', 8, 0},
                               {"COUNT", 'I', 4, 0},     {"NOTE", 'V', 6, 2}, {"WORD", 'V', 6, 0},
                               {"_NullFlags", '0', 1, 5}};
  const std::size_t header_length = 32 + 32 * 7 + 1 + 263;
  std::string bytes(header_length, '\0');
  bytes[0] = 0x30;
  bytes[4] = 1;
  bytes[8] = static_cast<char>(header_length & 0xFF);
  bytes[9] = static_cast<char>(header_length >> 8);
  bytes[10] = 39 + 1;
  for (int i = 0; i < 7; ++i) {
    char* d = bytes.data() + 32 + 32 * i;
    std::memcpy(d, fields[i].name, std::strlen(fields[i].name));
    d[11] = fields[i].type;
    d[16] = static_cast<char>(fields[i].length);
    d[18] = static_cast<char>(fields[i].flags);
  }
  bytes[32 + 32 * 7] = 0x0D;
  bytes.append(reinterpret_cast<const char*>(record), sizeof record);
  return bytes;
}

TEST(FieldValue, ReadsTheVisualFoxProTypesNullsAndVaryingLengths) {
  // 2000-02-29 12:34:56.789 is Julian day 2451604, 45296789 ms.
  const std::uint8_t record[40] = {
      ' ',  '*',  '*',  '*',  '*',  '*',               // AMOUNT overflowed
      0xD0, 0x8A, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,  // CASH -3.0000 (-30000 units)
      0x94, 0x68, 0x25, 0x00, 0x95, 0x2C, 0xB3, 0x02,  // STAMP
      0xFE, 0xFF, 0xFF, 0xFF,                          // COUNT -2
      'x',  ' ',  ' ',  ' ',  ' ',  ' ',               // NOTE: null
      'a',  'b',  ' ',  ' ',  ' ',  2,                 // WORD: 2 bytes long
      0x06};  // bits: NOTE's length (0) and null (1) bits, WORD's length bit (2)
  MemoryFileSystem fs;
  fs.AddFile("V.DBF", VisualFoxProTable(record));
  auto table = DbfFile::Open(fs, "V.DBF", OpenMode::kReadOnly, TableFamily::kXBase);
  ASSERT_TRUE(table.ok()) << table.status().message();
  const RecordLayout layout(**table);
  std::vector<std::uint8_t> bytes(40);
  ASSERT_TRUE((*table)->Read(1, bytes).ok());
  using Kind = FieldValue::Kind;
  const std::pair<Kind, const char*> expected[] = {{Kind::kAsStored, "*****"},
                                                   {Kind::kNumber, "-3"},
                                                   {Kind::kDateTime, "2000-02-29T12:34:56.789"},
                                                   {Kind::kNumber, "-2"},
                                                   {Kind::kNull, ""},
                                                   {Kind::kText, "ab"}};
  for (std::size_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    const FieldValue value = layout.Value(i, bytes);
    EXPECT_EQ(value.kind, expected[i].first);
    EXPECT_EQ(value.text, expected[i].second);
  }
  EXPECT_FALSE(layout.Shown(6));
}

TEST(FieldValue, RefusalsNameTheFieldAndItsType) {
  std::uint8_t record[40] = {' '};
  MemoryFileSystem fs;
  std::string bytes = VisualFoxProTable(record);
  bytes[32 + 11] = 'S';  // AMOUNT gets a type no writer of the family uses
  fs.AddFile("V.DBF", bytes);
  auto table = DbfFile::Open(fs, "V.DBF", OpenMode::kReadOnly, TableFamily::kXBase);
  ASSERT_FALSE(table.ok());
  EXPECT_NE(table.status().message().find("field AMOUNT of type S"), std::string::npos) << table.status().message();
  bytes[0] = static_cast<char>(0x8C);
  fs.AddFile("V.DBF", bytes);
  EXPECT_NE(DbfFile::Open(fs, "V.DBF", OpenMode::kReadOnly, TableFamily::kXBase)
                .status().message().find("dBASE 7"),
            std::string::npos);
  // The converter's own tables stay FoxPro 2.x only.
  bytes[0] = 0x30;
  bytes[32 + 11] = 'N';
  fs.AddFile("V.DBF", bytes);
  EXPECT_FALSE(DbfFile::Open(fs, "V.DBF", OpenMode::kReadOnly).ok());
}

}  // namespace
}  // namespace dorva::xbase
