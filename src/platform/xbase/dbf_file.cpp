// The table file. A 32-byte header: version byte, the date of the last change (year byte,
// month, day), the record count (LE32 at 4), the header length (LE16 at 8) and the record
// length (LE16 at 10). Then one 32-byte descriptor a field (name zero-padded to 11 bytes,
// type letter, 4 bytes not used here, length, decimals, 14 bytes zero), ended by 0D hex.
// Writers differ in what follows the 0D: this engine puts the records right after it, other
// engines leave one more byte, so the header length alone says where the records start.
// Each record is a deletion mark ("*" or blank) and the fields at full width; the file ends
// with 1A hex after the last record.
// Other writers' tables differ in a few points: the descriptors may end with 0A hex, a
// character field longer than 255 bytes keeps its length's high byte in the decimals byte,
// Visual FoxPro keeps field flags at 18 and a 263-byte backlink area after the end mark
// (inside the header length), and fields may leave unused bytes at the record's end.
// Harbour and dBASE 7 add types to tables of version 03: + (an autoincrement integer), @
// and = (a date and time, as Visual FoxPro's T), ^ (a row version, 64 bits) and O (a double).
#include "platform/xbase/dbf_file.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <initializer_list>

#include "platform/base/byte_order.h"
#include "platform/base/string_ops.h"

namespace dorva::xbase {

namespace {

constexpr std::size_t kHeaderSize = 32;
constexpr std::size_t kDescriptorSize = 32;
constexpr std::uint8_t kDescriptorEnd = 0x0D;
constexpr std::uint8_t kEndOfFile = 0x1A;
// FoxPro 2.x and dBase III tables whose records this engine can read as they are.
constexpr std::array<std::uint8_t, 4> kReadableVersions = {0x03, 0x83, 0x8B, 0xF5};
// The dBASE III/IV, FoxBASE, FoxPro and Visual FoxPro tables read for looking into them.
constexpr std::array<std::uint8_t, 13> kFamilyVersions = {0x03, 0x30, 0x31, 0x32, 0x43, 0x63, 0x83,
                                                          0x8B, 0x8E, 0xCB, 0xE5, 0xF5, 0xFB};
constexpr std::uint8_t kAlternativeDescriptorEnd = 0x0A;
// Create leaves this byte 0, which CodePageOfDriver takes for code page 866.
constexpr std::size_t kLanguageDriverAt = 29;


// Only the last two digits of the year are kept: 2024 is stored as 24 and 1999 as 99, so the
// header does not tell the century.
void PutDate(std::uint8_t* p, Date today) {
  p[0] = static_cast<std::uint8_t>(today.year % 100);
  p[1] = static_cast<std::uint8_t>(today.month);
  p[2] = static_cast<std::uint8_t>(today.day);
}

// strchr also finds the zero that ends its string, so a zero type byte would pass without the
// second test.
bool KnownType(char type) { return std::strchr("CNFDLM", type) != nullptr && type != 0; }

bool Contains(std::span<const std::uint8_t> versions, std::uint8_t version) {
  return std::find(versions.begin(), versions.end(), version) != versions.end();
}

// Two digits for the low byte, high half first: 245 gives 15 and 5, so "F5".
std::string Hex(unsigned value) {
  static const char kDigits[] = "0123456789ABCDEF";
  return std::string{kDigits[(value >> 4) & 15], kDigits[value & 15]};
}

// The tables of the family whose layout differs from the rest: refused by name.
std::optional<std::string> UnreadFamilyMember(std::uint8_t version) {
  if (version == 0x04 || version == 0x8C) {
    return "a dBASE 7 table (version byte " + Hex(version) + "), which is not read";
  }
  if (version == 0x02) return "a dBASE II table (version byte 02), which is not read";
  return std::nullopt;
}

}  // namespace

Status DbfFile::IoError(const Status& failure, std::string_view what) const {
  return FileFailure(kReadWriteFailed, failure, path_, what);
}

Result<std::unique_ptr<DbfFile>> DbfFile::Open(FileSystem& fs, std::string_view path,
                                               OpenMode mode, TableFamily family) {
  return OpenFile(fs, path, mode, family, false);
}

// Takes the record count from the file's size, so a table whose header claims more records than
// the file holds can still be opened.
Result<std::unique_ptr<DbfFile>> DbfFile::OpenCountingTheFile(FileSystem& fs,
                                                                    std::string_view path) {
  return OpenFile(fs, path, OpenMode::kReadOnly, TableFamily::kFoxPro2, true);
}

// Both ways of opening end here. The header is read twice: first its fixed 32 bytes, which tell
// the header length, then the whole of it with the descriptors. ParseHeader does the rest, and a
// table that fails a check is not handed out.
Result<std::unique_ptr<DbfFile>> DbfFile::OpenFile(FileSystem& fs, std::string_view path,
                                                   OpenMode mode, TableFamily family,
                                                   bool count_the_file) {
  OpenedFile opened = fs.Open(path, mode);
  if (!opened.ok()) return FileFailure(kCannotOpen, opened.status(), path);
  const Result<std::uint64_t> size = (*opened)->Size();
  if (!size.ok()) return FileFailure(kCannotOpen, size.status(), path);
  std::unique_ptr<DbfFile> table(new DbfFile(std::string(path), std::move(*opened), *size));
  std::vector<std::uint8_t> header(kHeaderSize);
  Result<std::size_t> got = table->file_.Read(0, header);
  if (!got.ok()) return table->IoError(got.status(), "header cannot be read");
  if (*got < kHeaderSize) return Damaged(kDamagedTable, table->path_ + ": too short for a table");
  // Asked before the header length is used, since these tables are laid out differently.
  // ParseHeader would refuse their version bytes too, but without naming the kind of table.
  if (family == TableFamily::kXBase) {
    if (auto refused = UnreadFamilyMember(header[0])) {
      return Damaged(kDamagedTable, table->path_ + ": " + *refused);
    }
  }
  const std::size_t header_length = Le16(&header[8]);
  // A length of 32 or less leaves no room for descriptors; the first read then stands, and
  // ParseHeader refuses the table for its missing end mark.
  if (header_length > kHeaderSize) {
    header.resize(header_length);
    got = table->file_.Read(0, header);
    if (!got.ok()) return table->IoError(got.status(), "header cannot be read");
    if (*got < header_length) {
      return Damaged(kDamagedTable, table->path_ + ": header longer than the file");
    }
  }
  if (Status parsed = table->ParseHeader(header, *size, family, count_the_file); !parsed.ok()) {
    return parsed;
  }
  return table;
}

// Success, or the damage that keeps a field from being read, in words that name it and its
// type.
Status DbfFile::CheckField(const Field& field, TableFamily family) const {
  auto damaged = [this](const std::string& what) {
    return Damaged(kDamagedTable, path_ + ": " + what);
  };
  const std::string named = "field " + field.name + " of type " +
                            (field.type >= 0x21 && field.type < 0x7F
                                 ? std::string(1, field.type)
                                 : Hex(static_cast<std::uint8_t>(field.type)) + " hex");
  if (family == TableFamily::kFoxPro2) {
    if (!KnownType(field.type)) return damaged(named + " is not a FoxPro 2.x field");
    // A memo field holds a 10-character block reference, written and read at that width.
    if (field.type == 'M' && field.length != 10) {
      return damaged("memo field " + field.name + " is " + std::to_string(field.length) +
                     " bytes wide, not 10");
    }
    return Status::Ok();
  }
  const char* types = visual_foxpro() ? "CNFDLMIYTBVQGPW0" : "CNFDLMBGPIYT0+@=^O";
  if (field.type == 0 || std::strchr(types, field.type) == nullptr) {
    return damaged(named + " is not read in a table of version " + Hex(version_));
  }
  auto width = [&](std::initializer_list<int> allowed) {
    for (int w : allowed) {
      if (field.length == w) return Status::Ok();
    }
    return damaged(named + " is " + std::to_string(field.length) +
                   " bytes wide, which it cannot be");
  };
  switch (field.type) {
    case 'I':
    case '+':
      return width({4});
    case 'Y':
    case 'T':
    case '@':
    case '=':
    case '^':
    case 'O':
      return width({8});
    case 'B':
      return visual_foxpro() ? width({8}) : width({10});
    case 'D':
      return width({8});
    case 'L':
      return width({1});
    case 'M':
    case 'G':
    case 'P':
    case 'W':
      return width({4, 10});
    default:
      return Status::Ok();
  }
}

Status DbfFile::ParseHeader(std::span<const std::uint8_t> header, std::uint64_t file_size,
                            TableFamily family, bool count_the_file) {
  auto damaged = [this](const std::string& what) {
    return Damaged(kDamagedTable, path_ + ": " + what);
  };
  const bool family_wide = family == TableFamily::kXBase;
  version_ = header[0];
  if (!Contains(family_wide ? std::span<const std::uint8_t>(kFamilyVersions)
                            : std::span<const std::uint8_t>(kReadableVersions),
                version_)) {
    return damaged((family_wide ? "not an xBase table (version byte "
                                : "not a FoxPro 2.x table (version byte ") +
                   Hex(version_) + ")");
  }
  std::copy(header.begin() + 1, header.begin() + 4, update_);
  record_count_ = Le32(&header[4]);
  header_length_ = Le16(&header[8]);
  record_length_ = Le16(&header[10]);
  language_driver_ = header[kLanguageDriverAt];
  auto ends = [&](std::uint8_t byte) {
    return byte == kDescriptorEnd || (family_wide && byte == kAlternativeDescriptorEnd);
  };
  std::size_t at = kHeaderSize;
  int offset = 1;
  for (; at < header_length_ && !ends(header[at]); at += kDescriptorSize) {
    if (at + kDescriptorSize > header_length_) return damaged("field descriptors cut short");
    const std::uint8_t* d = &header[at];
    Field field;
    field.name.assign(reinterpret_cast<const char*>(d),
                      strnlen(reinterpret_cast<const char*>(d), 11));
    field.type = static_cast<char>(d[11]);
    field.length = d[16];
    field.decimals = d[17];
    field.offset = offset;
    if (family_wide) {
      field.flags = d[18];
      if (field.type == 'C') {  // the length's high byte, as Clipper and FoxPro keep it
        field.length |= field.decimals << 8;
        field.decimals = 0;
      }
    }
    if (field.name.empty()) {
      return damaged("field descriptor " + std::to_string(fields_.size() + 1) + " has no name");
    }
    if (field.length == 0) return damaged("field " + field.name + " has length 0");
    if (Status readable = CheckField(field, family); !readable.ok()) return readable;
    offset += field.length;
    packed_upper_names_.push_back(Pack(EngineUpperCase(field.name)));
    fields_.push_back(std::move(field));
  }
  if (at >= header_length_) {
    // Descriptors that fill the header to its length, with no room for the mark, are read.
    if (!family_wide || at != header_length_) return damaged("field descriptors have no end mark");
    header_faults_.push_back("field descriptors have no end mark; read up to the header's " +
                             std::to_string(header_length_) + " bytes");
  }
  // Outside Visual FoxPro the flags byte means something only beside a _NullFlags field.
  const bool flagged = visual_foxpro() || std::any_of(fields_.begin(), fields_.end(),
                                                      [](const Field& f) { return f.type == '0'; });
  if (!flagged) {
    for (Field& f : fields_) f.flags = 0;
  }
  if (fields_.empty() && !family_wide) return damaged("table has no fields");
  const bool fits = family_wide ? static_cast<std::size_t>(offset) <= record_length_
                                : static_cast<std::size_t>(offset) == record_length_;
  if (!fits && family_wide && static_cast<std::size_t>(offset) == record_length_ + 1 &&
      RecordsFillTheFile(file_size, static_cast<std::size_t>(offset))) {
    header_faults_.push_back("field lengths add up to " + std::to_string(offset) +
                             ", the header says records are " + std::to_string(record_length_) +
                             " bytes; read as " + std::to_string(offset) +
                             "-byte records, as the file's length says they are");
    record_length_ = static_cast<std::size_t>(offset);
  } else if (!fits) {
    return damaged("field lengths add up to " + std::to_string(offset) +
                   ", the header says records are " + std::to_string(record_length_) + " bytes");
  }
  stored_record_count_ = record_count_;
  const std::uint64_t needed =
      header_length_ + static_cast<std::uint64_t>(record_count_) * record_length_;
  if (count_the_file) {
    const std::uint64_t records =
        file_size > header_length_ ? (file_size - header_length_) / record_length_ : 0;
    record_count_ = static_cast<std::uint32_t>(std::min<std::uint64_t>(records, UINT32_MAX));
    return Status::Ok();
  }
  if (needed > file_size) {
    return damaged("header says " + std::to_string(record_count_) + " records, the file holds " +
                   std::to_string((file_size - std::min<std::uint64_t>(file_size, header_length_)) /
                                  record_length_));
  }
  // The byte after the records is the end mark; only where records are one byte long (a
  // table of no fields) could it pass for a record.
  const std::uint64_t after_header = file_size - header_length_;
  const std::uint64_t whole_records =
      (record_length_ == 1 && after_header > record_count_ ? after_header - 1 : after_header) /
      record_length_;
  uncounted_records_ = static_cast<std::uint32_t>(
      std::min<std::uint64_t>(whole_records - record_count_, UINT32_MAX - record_count_));
  return Status::Ok();
}

bool DbfFile::RecordsFillTheFile(std::uint64_t file_size, std::size_t record_length) const {
  if (file_size < header_length_) return false;
  const std::uint64_t records = static_cast<std::uint64_t>(record_count_) * record_length;
  const std::uint64_t data = file_size - header_length_;
  return data == records || data == records + 1;  // the end-of-file mark, or none
}

void DbfFile::CountRecordsPastTheHeader() {
  record_count_ += uncounted_records_;
  uncounted_records_ = 0;
}

// Writes a table without records: the header, the descriptors, their end mark and the end-of-file
// mark. Two fields make a header of 32 + 64 + 1 = 97 bytes and a file of 98. Bytes not set below
// stay zero, as the vector starts out.
Status DbfFile::Create(FileSystem& fs, std::string_view path, std::vector<Field> fields,
                             Date today) {
  const std::size_t header_length = kHeaderSize + kDescriptorSize * fields.size() + 1;
  std::vector<std::uint8_t> bytes(header_length + 1, 0);
  std::size_t record_length = 1;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    Field& f = fields[i];
    // Ten bytes at most leave a closing zero in the 11 bytes of the name.
    f.name = EngineUpperCase(Cut(f.name, 10));
    f.type = static_cast<char>(EngineUpperCaseByte(static_cast<std::uint8_t>(f.type)));
    // These types have fixed widths, so a length passed in for them is overridden; 10 is the memo
    // width that FieldProblem asks for.
    if (f.type == 'M') f.length = 10;
    if (f.type == 'D') f.length = 8;
    if (f.type == 'L') f.length = 1;
    if (f.type == 'M' || f.type == 'D' || f.type == 'L') f.decimals = 0;
    std::uint8_t* d = &bytes[kHeaderSize + kDescriptorSize * i];
    std::memcpy(d, f.name.data(), f.name.size());
    d[11] = static_cast<std::uint8_t>(f.type);
    d[16] = static_cast<std::uint8_t>(f.length);
    d[17] = static_cast<std::uint8_t>(f.decimals);
    record_length += static_cast<std::size_t>(f.length);
  }
  const bool has_memo =
      std::any_of(fields.begin(), fields.end(), [](const Field& f) { return f.type == 'M'; });
  // F5 hex marks a FoxPro table with memo fields and 03 one without; Open accepts both.
  bytes[0] = has_memo ? 0xF5 : 0x03;
  PutDate(&bytes[1], today);
  PutLe16(&bytes[8], static_cast<std::uint16_t>(header_length));
  PutLe16(&bytes[10], static_cast<std::uint16_t>(record_length));
  bytes[header_length - 1] = kDescriptorEnd;
  bytes[header_length] = kEndOfFile;

  OpenedFile created = fs.Create(path);
  if (!created.ok()) return FileFailure(kCannotCreate, created.status(), path);
  if (Status written = (*created)->Write(0, bytes); !written.ok()) {
    return FileFailure(kCannotCreate, written, path);
  }
  return Status::Ok();
}

bool DbfFile::HasMemoFields() const {
  return std::any_of(fields_.begin(), fields_.end(), [](const Field& f) { return f.type == 'M'; });
}

// Packs a name into two integers, so that FindField compares numbers instead of strings. The first
// eight bytes go to head, up to three more to the bottom of tail, and the size to tail's top byte:
// "AMOUNT_DUE" puts "AMOUNT_D" in head, "UE" and 10 in tail. The size keeps apart names that
// differ only in zero bytes at the end.
DbfFile::PackedName DbfFile::Pack(std::string_view name) {
  const std::size_t size = std::min<std::size_t>(name.size(), 11);
  PackedName packed;
  packed.tail = static_cast<std::uint64_t>(size) << 56;
  for (std::size_t i = 0; i < size; ++i) {
    const auto byte = static_cast<std::uint64_t>(static_cast<std::uint8_t>(name[i]));
    if (i < 8) {
      packed.head |= byte << (8 * i);
    } else {
      packed.tail |= byte << (8 * (i - 8));
    }
  }
  return packed;
}

int DbfFile::FindField(std::string_view name) const {
  // Ten bytes is also where Create cuts names, so a longer name finds the field it was cut to. If
  // two fields share a name, the first one is found; -1 means none.
  const std::string_view wanted = name.substr(0, 10);
  auto find = [this](PackedName key) {
    const auto found = std::find(packed_upper_names_.begin(), packed_upper_names_.end(), key);
    return found == packed_upper_names_.end()
               ? -1
               : static_cast<int>(found - packed_upper_names_.begin());
  };
  // Names are mostly asked for in capitals already, which are their own capitals.
  if (const int index = find(Pack(wanted)); index >= 0) return index;
  // Large enough, since wanted was cut to ten bytes above; the copy avoids allocating a string.
  char upper[10];
  for (std::size_t i = 0; i < wanted.size(); ++i) {
    upper[i] = static_cast<char>(EngineUpperCaseByte(static_cast<std::uint8_t>(wanted[i])));
  }
  return find(Pack({upper, wanted.size()}));
}

// Record numbers count from 1, and callers must refuse 0 before coming here. With a header of 97
// bytes and records of 20, record 3 starts at 97 + 2 * 20 = 137.
std::uint64_t DbfFile::RecordOffset(std::uint32_t record_number) const {
  return header_length_ + static_cast<std::uint64_t>(record_number - 1) * record_length_;
}

Status DbfFile::ReadRecords(std::uint32_t first, std::span<std::uint8_t> records) {
  const std::uint64_t count = records.size() / record_length_;
  // The buffer's size says how many records are wanted and must be a whole multiple of the record
  // length. Zero is tested first because first - 1 would wrap round. In a table of 10 records, 2
  // from record 9 on pass (8 + 2 = 10) and 3 do not.
  if (first == 0 || records.size() % record_length_ != 0 || first - 1 + count > record_count_) {
    return Damaged(kDamagedTable, path_ + ": no records " + std::to_string(first) + " on");
  }
  Result<std::size_t> got = file_.Read(RecordOffset(first), records);
  if (!got.ok()) return IoError(got.status(), "record cannot be read");
  if (*got < records.size()) {
    // Names the first record that did not come whole: reading from record 5 with 20-byte records,
    // 50 bytes give 5 + 50 / 20 = 7.
    const std::uint64_t whole = first + *got / record_length_;
    return Damaged(kDamagedTable, path_ + ": record " + std::to_string(whole) + " cut short");
  }
  return Status::Ok();
}

Status DbfFile::Read(std::uint32_t record_number, std::span<std::uint8_t> record) {
  if (record_number == 0 || record_number > record_count_ || record.size() != record_length_) {
    return Damaged(kDamagedTable, path_ + ": no record " + std::to_string(record_number));
  }
  const Result<std::size_t> got = file_.Read(RecordOffset(record_number), record);
  if (!got.ok()) return IoError(got.status(), "record cannot be read");
  // The count was checked against the file's size at opening, but the file may have become shorter
  // since.
  if (*got < record.size()) {
    return Damaged(kDamagedTable, path_ + ": record " + std::to_string(record_number) + " cut short");
  }
  return Status::Ok();
}

// Replaces a record within the count; new ones go through Append. changed_ is set before the
// write, so Flush renews the header even after a write that failed.
Status DbfFile::Write(std::uint32_t record_number, std::span<const std::uint8_t> record) {
  if (record_number == 0 || record_number > record_count_ || record.size() != record_length_) {
    return Damaged(kDamagedTable, path_ + ": no record " + std::to_string(record_number));
  }
  changed_ = true;
  if (Status written = file_.Write(RecordOffset(record_number), record); !written.ok()) {
      return IoError(written, "record cannot be written");
    }
  return Status::Ok();
}

// In a table whose count matches its file, the new record goes where the end mark stood. The
// header's count and a new end mark follow only with Flush.
Status DbfFile::Append(std::span<const std::uint8_t> record) {
  if (record.size() != record_length_) {
    return Damaged(kDamagedTable, path_ + ": record of the wrong length");
  }
  changed_ = true;
  ++record_count_;
  if (Status written = file_.Write(RecordOffset(record_count_), record); !written.ok()) {
      return IoError(written, "record cannot be written");
    }
  return Status::Ok();
}

Status DbfFile::Flush(bool sync, Date today) {
  if (changed_) {
    // Only the first 12 bytes are rewritten, so the language driver byte, the descriptors and
    // whatever else another writer keeps in the header stay as they are.
    std::uint8_t head[12];
    head[0] = version_;
    PutDate(&head[1], today);
    std::copy(head + 1, head + 4, update_);
    PutLe32(&head[4], record_count_);
    PutLe16(&head[8], static_cast<std::uint16_t>(header_length_));
    PutLe16(&head[10], static_cast<std::uint16_t>(record_length_));
    const std::uint8_t end_mark[1] = {kEndOfFile};
    if (Status written = file_.Write(0, head); !written.ok()) {
      return IoError(written, "header cannot be written");
    }
    // One past the last record is where the mark belongs: after 3 records of 20 bytes behind a
    // 97-byte header, that is offset 157.
    if (Status written = file_.Write(RecordOffset(record_count_ + 1), end_mark); !written.ok()) {
      return IoError(written, "end mark cannot be written");
    }
    changed_ = false;
  }
  // Done even when changed_ was not set, since an earlier Flush may have run without sync.
  Status flushed = sync ? file_.FlushAndSync() : file_.Flush();
  if (!flushed.ok()) return IoError(flushed, "cannot be written");
  return Status::Ok();
}

// Open lets a table with records beyond its header's count through, so a caller that minds them
// has to ask here. With 10 in the header and 12 whole records in the file, uncounted is 2 and the
// message gives 10 and 12.
std::optional<Status> UncountedRecordsError(const DbfFile& table) {
  const std::uint32_t uncounted = table.uncounted_records();
  if (uncounted == 0) return std::nullopt;
  return Damaged(kDamagedTable, table.path() + ": header says " +
                                    std::to_string(table.record_count()) +
                                    " records, the file holds " +
                                    std::to_string(table.record_count() + uncounted) +
                                    " (dorva-tool repair counts them)");
}

}  // namespace dorva::xbase
