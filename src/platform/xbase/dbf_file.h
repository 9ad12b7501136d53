// One FoxPro 2.x table file (.dbf): its header and field descriptors, and its records read and
// written by number. A damaged or foreign file is refused with an error naming it; the record
// count, the date of the last change and the end-of-file mark are right once it is closed.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock/clock.h"
#include "platform/files/file_system.h"
#include "platform/xbase/buffered_file.h"
#include "platform/xbase/engine_error.h"

namespace dorva::xbase {

// A field as the table defines it; `offset` counts from the deletion mark at 0.
struct Field {
  std::string name;  // upper case, at most 10 characters
  char type = 'C';   // C, N, F, D, L or M; in tables of other writers also I, Y, T, B, V, +, @...
  int length = 0;
  int decimals = 0;
  int offset = 0;
  std::uint8_t flags = 0;  // Visual FoxPro field flags (kFieldNullable); 0 elsewhere
};

inline constexpr std::uint8_t kFieldNullable = 0x02;  // a bit of _NullFlags says null

// Which tables a DbfFile opens: the FoxPro 2.x tables this engine writes, or, for looking
// into other writers' files, the wider family: dBASE III and IV and Visual FoxPro tables too.
enum class TableFamily { kFoxPro2, kXBase };

class DbfFile {
 public:
  static Result<std::unique_ptr<DbfFile>> Open(FileSystem& fs, std::string_view path,
                                               OpenMode mode,
                                               TableFamily family = TableFamily::kFoxPro2);
  // Read-only, for mending a table whose header miscounts its records: record_count() is the
  // whole records the file holds, stored_record_count() the header's count.
  static Result<std::unique_ptr<DbfFile>> OpenCountingTheFile(FileSystem& fs,
                                                                    std::string_view path);
  // Writes a new table without records. Names are cut to 10 and upper-cased, type letters
  // upper-cased; M, D and L fields take their fixed lengths.
  static Status Create(FileSystem& fs, std::string_view path, std::vector<Field> fields,
                             Date today);

  const std::string& path() const { return path_; }
  std::uint8_t version() const { return version_; }
  // The language driver (code page) byte at 29; 0 when the writer set none.
  std::uint8_t language_driver() const { return language_driver_; }
  // Visual FoxPro tables (versions 30, 31, 32): binary memo references, typed fields.
  bool visual_foxpro() const { return version_ >= 0x30 && version_ <= 0x32; }
  const std::vector<Field>& fields() const { return fields_; }
  bool HasMemoFields() const;
  // The position of a field in fields(), looked up without regard to case; -1 when missing.
  int FindField(std::string_view name) const;
  std::uint32_t record_count() const { return record_count_; }
  // Whole records the file held past the header's count when it was opened: what a stop
  // before the table was closed leaves behind.
  std::uint32_t uncounted_records() const { return uncounted_records_; }
  std::uint32_t stored_record_count() const { return stored_record_count_; }
  // Takes the whole records past the header's count as records of the table, to read them:
  // record_count() counts them from then on. For a table opened read-only.
  void CountRecordsPastTheHeader();
  // What an xBase table's header gets wrong that reading goes past, in words: field
  // descriptors without their end mark, read up to the header's length, and a record
  // length one byte short of the fields, where the file's length shows the records as
  // long as their fields. Empty for a sound header.
  const std::vector<std::string>& header_faults() const { return header_faults_; }
  std::size_t record_length() const { return record_length_; }
  std::size_t header_length() const { return header_length_; }
  // The date bytes of the header as stored: year byte, month, day.
  std::uint8_t update_year() const { return update_[0]; }
  std::uint8_t update_month() const { return update_[1]; }
  std::uint8_t update_day() const { return update_[2]; }

  // Record numbers count from 1; `record` is record_length() bytes, deletion mark first.
  Status Read(std::uint32_t record_number, std::span<std::uint8_t> record);
  // Consecutive records from `first` on, as many as fill `records` (a whole number of them).
  Status ReadRecords(std::uint32_t first, std::span<std::uint8_t> records);
  Status Write(std::uint32_t record_number, std::span<const std::uint8_t> record);
  Status Append(std::span<const std::uint8_t> record);
  // Header and end-of-file mark written when anything changed, every byte on disk, and with
  // `sync` on stable storage. The file stays usable.
  Status Flush(bool sync, Date today);

 private:
  DbfFile(std::string path, std::unique_ptr<RandomAccessFile> file, std::uint64_t size)
      : path_(std::move(path)), file_(std::move(file), size) {}
  static Result<std::unique_ptr<DbfFile>> OpenFile(FileSystem& fs, std::string_view path,
                                                   OpenMode mode, TableFamily family,
                                                   bool count_the_file);
  Status ParseHeader(std::span<const std::uint8_t> header, std::uint64_t file_size,
                     TableFamily family, bool count_the_file);
  Status CheckField(const Field& field, TableFamily family) const;
  // Whether the records after the header, at the header's count, are `record_length` long.
  bool RecordsFillTheFile(std::uint64_t file_size, std::size_t record_length) const;
  Status IoError(const Status& failure, std::string_view what) const;
  std::uint64_t RecordOffset(std::uint32_t record_number) const;

  std::string path_;
  BufferedFile file_;
  std::uint8_t version_ = 0;
  std::uint8_t language_driver_ = 0;
  std::uint8_t update_[3] = {0, 0, 0};
  std::uint32_t record_count_ = 0;
  std::uint32_t uncounted_records_ = 0;
  std::uint32_t stored_record_count_ = 0;
  std::size_t header_length_ = 0;
  std::size_t record_length_ = 0;
  std::vector<Field> fields_;
  std::vector<std::string> header_faults_;
  // A field name of at most 11 bytes in two words, for looking names up quickly.
  struct PackedName {
    std::uint64_t head = 0;
    std::uint64_t tail = 0;  // the last byte holds the name's length
    friend bool operator==(const PackedName&, const PackedName&) = default;
  };
  static PackedName Pack(std::string_view name);

  std::vector<PackedName> packed_upper_names_;  // the field names as looked up
  bool changed_ = false;
};

// The refusal of a table whose file holds whole records past its header's count: copying
// it would leave them behind. Nothing for a table whose count is right.
std::optional<Status> UncountedRecordsError(const DbfFile& table);

}  // namespace dorva::xbase
