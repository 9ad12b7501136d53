// The table engine as the conversions use it: the operations by their own names, acting on
// the current work area. An engine error is written as one "Halcyon Error" line and ends the
// run; only a warning lets it go on. TryMemoRead, TryMemoLength and CloseAll never stop.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "db/console_port.h"
#include "platform/clock/clock.h"
#include "platform/files/file_system.h"
#include "platform/xbase/engine_error.h"
#include "platform/xbase/work_areas.h"

namespace dorva::db {

// One field of a table layout; M, D and L fields take their fixed lengths.
struct FieldSpec {
  std::string_view name;  // cut to 10 and stored upper-case
  char type = 'C';        // C, N, F, D, L or M
  int length = 0;
  int decimals = 0;
};

// The fields of a new table, in order.
using TableLayout = std::span<const FieldSpec>;

// Whether closing a table waits until its files reach stable storage.
enum class Sync { kNo, kToStorage };

using xbase::KeyOrder;
using xbase::KeyUniqueness;
using xbase::TagSpec;

class Engine {
 public:
  Engine(FileSystem& fs, Clock& clock, ConsolePort& console);

  // Tables and areas.
  // Writes a new empty FoxPro table of that layout, and its memo file when it has memo
  // fields. An empty layout writes nothing.
  void CreateTable(std::string_view file, TableLayout layout);
  // Opens the table in a new work area, which becomes current: for writing (kReadWrite), or
  // as a user's table that is only read (kReadReplaceable).
  void Use(std::string_view file, std::string_view alias, OpenMode mode = OpenMode::kReadWrite);
  // Closes the current table.
  void CloseTable(Sync sync);
  // Closes every table (the exit chain); a failure is shown, unless an error line has already
  // ended the run, and returned.
  Status CloseAll(Sync sync);
  // Closes every table without writing what it holds in memory (see WorkAreas).
  void CloseAllUnwritten() { areas_.CloseAllUnwritten(); }
  bool Select(std::string_view alias);
  void SelectArea(int number);
  int CurrentArea() const;

  // Moves and records.
  void GoTop();
  void Skip(int count);
  bool Eof();
  void GoTo(std::uint32_t record_number);
  std::uint32_t RecordNumber();
  void SetDeleted(bool on);
  void BlankRecord();
  void AppendRecord();
  void WriteRecord();

  // Fields and memos.
  std::string FieldGet(std::string_view name);
  void FieldPut(std::string_view name, std::string_view text);
  bool FieldExists(std::string_view name);
  // Reads as much of the memo as the buffer takes, handing an error back instead of ending
  // the run.
  Result<std::size_t> TryMemoRead(std::string_view field, std::span<std::uint8_t> buffer);
  // The full stored length of the memo (0 when there is none), handing an error back
  // instead of ending the run.
  Result<std::uint32_t> TryMemoLength(std::string_view field);
  void MemoWrite(std::string_view field, std::span<const std::uint8_t> bytes);

  // Index tags.
  void IndexOn(std::string_view index_file, const TagSpec& tag);
  void SetIndex(std::string_view index_file, std::string_view tag);
  void SetOrder(std::int16_t tag_number);

  // Dates. The date texts are always eight digits.
  Date Today();
  static std::string DateToText(Date date);

  // Shows an error as a warning (bell, empty line, the line without its sub-code, a key
  // awaited) and lets the run go on: how a conversion reports a memo it carries over unread.
  void Warn(const Status& error);
  // Shows the error line and ends the run, as the engine's own errors do: how a failure the
  // engine did not see itself (a table swap) is reported.
  [[noreturn]] void Fail(const Status& error);

  xbase::WorkAreas& areas() { return areas_; }
  // The error that ended the run; ok while none has.
  const Status& error() const { return error_; }

 private:
  xbase::WorkArea& Area();
  void Check(const Status& status);
  void Report(const Status& error);

  ConsolePort& console_;
  xbase::WorkAreas areas_;
  bool error_reported_ = false;
  Status error_;
};

}  // namespace dorva::db
