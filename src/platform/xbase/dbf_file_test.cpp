/*
 * Exercises the table engine on real files in a temporary directory that each test makes for
 * itself. The creation tests compare whole files with a header built here independently of the
 * engine, so an error in the engine's own layout cannot hide on both sides. The others append,
 * overwrite and flush records, open a fixture, damage a good table one byte at a time, and provoke
 * operating system failures. Reading a file back needs the preceding flush, since record writes
 * may still be buffered.
 */
#include "platform/xbase/dbf_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "platform/files/posix_file_system.h"
#include "support/temp_dir.h"

namespace dorva::xbase {
namespace {

using testing::Bytes;
using testing::Store;
using testing::CopyFixture;
using testing::TempDirectory;


// The mixed case of "Area" and "filename" and the lower-case type 'c' are deliberate: the stored
// header must hold them upper-cased.
const std::vector<Field> kAreaFields = {{"Area", 'C', 69, 0},
                                        {"filename", 'c', 8, 0},
                                        {"LASTREAD", 'N', 6, 0},
                                        {"LASTORDER", 'N', 1, 0},
                                        {"MSGCOUNT", 'N', 10, 0}};

// The header a new table must have, laid out here byte by byte from the field list.
std::vector<std::uint8_t> ExpectedHeader(std::uint8_t version, Date day,
                                         const std::vector<Field>& fields, int record_length) {
  // 32 bytes of fixed header, 32 per field, then the two closing marks; bytes not set below stay
  // zero, so the comparison also demands a zero record count and zero decimals.
  std::vector<std::uint8_t> bytes(32 + 32 * fields.size() + 2, 0);
  bytes[0] = version;
  bytes[1] = static_cast<std::uint8_t>(day.year % 100);
  bytes[2] = static_cast<std::uint8_t>(day.month);
  bytes[3] = static_cast<std::uint8_t>(day.day);
  // The header length counts the 0x0D mark but not the 0x1A behind it. Five fields give 193,
  // stored low byte first as C1 00.
  const std::size_t header_length = 32 * fields.size() + 33;
  bytes[8] = static_cast<std::uint8_t>(header_length & 0xFF);
  bytes[9] = static_cast<std::uint8_t>(header_length >> 8);
  bytes[10] = static_cast<std::uint8_t>(record_length & 0xFF);
  bytes[11] = static_cast<std::uint8_t>(record_length >> 8);
  for (std::size_t i = 0; i < fields.size(); ++i) {
    std::uint8_t* d = &bytes[32 + 32 * i];
    for (std::size_t c = 0; c < fields[i].name.size(); ++c) {
      d[c] = static_cast<std::uint8_t>(std::toupper(fields[i].name[c]));
    }
    d[11] = static_cast<std::uint8_t>(std::toupper(fields[i].type));
    d[16] = static_cast<std::uint8_t>(fields[i].length);
  }
  // 0x0D closes the field list; 0x1A ends the file and stands where the first record would begin.
  bytes[header_length - 1] = 0x0D;
  bytes[header_length] = 0x1A;
  return bytes;
}

TEST(DbfCreate, WritesTheAreasTableByteForByte) {
  TempDirectory dir;
  PosixFileSystem fs;
  const Date day{2026, 12, 22};
  ASSERT_TRUE(DbfFile::Create(fs, dir.Path("DORVA.DBF"), kAreaFields, day).ok());
  const auto bytes = Bytes(dir.Path("DORVA.DBF"));
  ASSERT_EQ(bytes.size(), 194u);
  std::vector<Field> upper = kAreaFields;
  // The record length is 95: one deletion mark plus 69 + 8 + 6 + 1 + 10.
  EXPECT_EQ(bytes, ExpectedHeader(0x03, day, upper, 95));
}

TEST(DbfCreate, MessageBaseFieldsTakeTheirFixedLengths) {
  TempDirectory dir;
  PosixFileSystem fs;
  const std::vector<Field> given = {
      {"FROM", 'C', 25, 0}, {"ADDR", 'C', 35, 0},        {"SUBJ", 'C', 52, 0},
      {"DATE", 'D', 3, 2},  {"APDATE", 'd', 8, 0},       {"PROJECT", 'C', 12, 0},
      {"TEXT", 'M', 4, 0},  {"ATTACHMENTS", 'M', 10, 0}, {"NEW", 'L', 5, 0}};
  ASSERT_TRUE(DbfFile::Create(fs, dir.Path("MSG.DBF"), given, {1999, 1, 2}).ok());
  const auto bytes = Bytes(dir.Path("MSG.DBF"));
  ASSERT_EQ(bytes.size(), 322u);
  std::vector<Field> fixed = given;
  // The length 3 and the 2 decimals given for DATE must both be overridden.
  fixed[3] = {"DATE", 'D', 8, 0};
  fixed[6].length = 10;
  fixed[7].name = "ATTACHMENT";  // cut to 10
  fixed[8].length = 1;
  // Memo fields change the version byte from 0x03 to 0xF5. The fixed lengths add up to 161, and
  // the deletion mark makes 162.
  EXPECT_EQ(bytes, ExpectedHeader(0xF5, {1999, 1, 2}, fixed, 162));
}

TEST(DbfFile, KeepsCountDateAndEndMarkRightOnFlush) {
  TempDirectory dir;
  PosixFileSystem fs;
  const std::string path = dir.Path("T.DBF");
  ASSERT_TRUE(DbfFile::Create(fs, path, {{"NAME", 'C', 3, 0}}, {2020, 1, 1}).ok());
  {
    auto table = DbfFile::Open(fs, path, OpenMode::kReadWrite);
    ASSERT_TRUE(table.ok());
    const std::vector<std::uint8_t> a = {' ', 'a', 'b', 'c'}, b = {'*', 'x', 'y', 'z'};
    for (int i = 0; i < 3; ++i) ASSERT_TRUE((*table)->Append(a).ok());
    ASSERT_TRUE((*table)->Write(2, b).ok());
    std::vector<std::uint8_t> back(4);
    ASSERT_TRUE((*table)->Read(2, back).ok());  // reads see unflushed writes
    EXPECT_EQ(back, b);
    ASSERT_TRUE((*table)->Flush(true, {2026, 7, 9}).ok());
  }
  const auto bytes = Bytes(path);
  // 65 header bytes for one field, three records of four bytes, and one end mark, which has moved
  // behind the last record.
  ASSERT_EQ(bytes.size(), 65u + 12 + 1);
  EXPECT_EQ(bytes[1], 26);
  EXPECT_EQ(bytes[2], 7);
  EXPECT_EQ(bytes[3], 9);
  EXPECT_EQ(bytes[4], 3);
  EXPECT_EQ(std::string(bytes.begin() + 65, bytes.end()), " abc*xyz abc\x1A");
}

TEST(DbfFile, ReadsTheHeaderVariantOfOtherEngines) {
  TempDirectory dir;
  CopyFixture(dir, "cdx-basic");
  PosixFileSystem fs;
  auto table = DbfFile::Open(fs, dir.Path("AREAS95.DBF"), OpenMode::kReadOnly);
  ASSERT_TRUE(table.ok()) << table.status().message();
  const DbfFile& t = **table;
  // One byte more than the 161 that Create writes for four fields, so records must be located by
  // the stored header length, not by one computed from the field count.
  EXPECT_EQ(t.header_length(), 32u + 4 * 32 + 2);
  EXPECT_EQ(t.record_count(), 12u);
  ASSERT_EQ(t.fields().size(), 4u);
  EXPECT_EQ(t.fields()[0].name, "AREA");
  EXPECT_EQ(t.fields()[3].offset, 1 + 60 + 8 + 6);
  // Names are found in any case, whole and by their first ten characters only.
  for (const char* name : {"LASTORDER", "lastorder", "LastOrder"}) EXPECT_EQ(t.FindField(name), 3);
  for (const char* name : {"NOSUCH", "LASTORDE", "LASTORDERS", "", "AREAxxxxxxxxxx"}) {
    EXPECT_EQ(t.FindField(name), -1) << name;
  }
  // The explicit length 5 keeps the zero byte in the name. A lookup that pads names with zeros
  // must still tell it from the four-character "AREA".
  EXPECT_EQ(t.FindField(std::string_view("AREA\0", 5)), -1);
}

TEST(DbfFile, RefusesDamagedOrForeignFilesNamingThem) {
  TempDirectory dir;
  PosixFileSystem fs;
  const std::string path = dir.Path("T.DBF");
  ASSERT_TRUE(
      DbfFile::Create(fs, path, {{"NAME", 'C', 3, 0}, {"N", 'N', 2, 0}}, {2020, 1, 1}).ok());
  const auto good = Bytes(path);  // header 97, record length 6
  // One byte of a good table is replaced per case, and the file is optionally shortened
  // afterwards.
  struct Case {
    const char* what;
    std::size_t offset;
    std::uint8_t value;
    std::size_t cut_to;  // 0: keep the length
  };
  // Each value contradicts something else in the file: a count of 2 needs 97 + 12 bytes where
  // there are 98, a record length of 7 disagrees with fields adding up to 6, and 0x10 in the high
  // byte makes the header 4193 bytes long.
  const Case cases[] = {
      {"foreign version byte", 0, 0x30, 0},
      {"record count past the end", 4, 2, 0},
      {"record length", 10, 7, 0},
      {"no end mark", 96, 0x20, 0},
      {"zero field length", 32 + 16, 0, 0},
      {"unknown field type", 32 + 11, 'X', 0},
      {"memo field narrower than its block reference", 64 + 11, 'M', 0},
      {"header longer than file", 9, 0x10, 0},
      {"too short", 0, 0x03, 20},
  };
  for (const Case& c : cases) {
    auto bytes = good;
    bytes[c.offset] = c.value;
    if (c.cut_to) bytes.resize(c.cut_to);
    Store(path, bytes);
    auto table = DbfFile::Open(fs, path, OpenMode::kReadOnly);
    ASSERT_FALSE(table.ok()) << c.what;
    EXPECT_EQ(table.status().code(), kDamagedFile) << c.what;
    EXPECT_EQ(table.status().sub_code(), kDamagedTable) << c.what;
    // rfind with position 0 matches only at the start, so the message has to begin with the path.
    EXPECT_EQ(table.status().message().rfind(path, 0), 0u) << c.what << ": " << table.status().message();
  }
}

TEST(DbfFile, MissingFileGivesTheOsErrorAndName) {
  TempDirectory dir;
  PosixFileSystem fs;
  auto table = DbfFile::Open(fs, dir.Path("NONE.DBF"), OpenMode::kReadOnly);
  ASSERT_FALSE(table.ok());
  // The OS error number is expected twice, as the sub-code and as the error behind the status.
  EXPECT_EQ(table.status(), Status::Engine(kCannotOpen, ENOENT, dir.Path("NONE.DBF"), ENOENT));
  auto status = DbfFile::Create(fs, dir.Path("no/such/dir.DBF"), {{"A", 'C', 1, 0}}, {});
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status, Status::Engine(kCannotCreate, ENOENT, dir.Path("no/such/dir.DBF"), ENOENT));
}

}  // namespace
}  // namespace dorva::xbase
