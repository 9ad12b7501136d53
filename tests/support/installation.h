// Test support for whole conversion runs: an installation held in memory (the bundled sample
// or one built table by table), the converter run over it with scripted keys, and snapshots
// of its base directory to compare.
#pragma once

#include <cerrno>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "convert/copy_jobs.h"
#include "platform/clock/clock.h"
#include "platform/console/keyboard.h"
#include "platform/files/dos_file_system.h"
#include "platform/xbase/dbf_file.h"
#include "support/faulting_file_system.h"
#include "support/file_system_wrapper.h"
#include "support/memory_file_system.h"

namespace dorva::convert::testing {

inline constexpr Date kConversionDay{2026, 12, 22};

struct RunResult {
  int status = -1;
  std::vector<std::string> lines;  // console and dialog lines, as plain output shows them
  std::vector<std::string> screen;  // the 25 rows a terminal shows at the end, blanks cut
  Status log;  // the run log's first failure, to open or to write; success when none or kept
  bool Has(const std::string& line) const;
  // True when these lines come one right after the other.
  bool HasLines(const std::vector<std::string>& consecutive) const;
};

using Snapshot = std::map<std::string, std::string>;  // file name -> bytes

class Installation {
 public:
  Installation();

  // The bundled sample installation, as a reader of the old layout left it.
  void LoadSample();
  // READER.INI with these lines (CR LF ends).
  void WriteReaderIni(const std::vector<std::string>& lines);

  // An old table in the base directory, built with the table engine. Each record maps
  // field names to values; "TEXT"/"ATTACHME" values are stored as given (already imploded).
  void AddTable(const std::string& name, const std::vector<xbase::Field>& fields,
                const std::vector<std::map<std::string, std::string>>& records,
                const std::vector<std::uint32_t>& deleted = {});

  // One conversion run in plain form; `disk` may wrap disk() to inject faults. With a log
  // kept, the run appends to it through `disk` as --log has it.
  RunResult Convert(const std::vector<console::Key>& keys, FileSystem* disk = nullptr);
  RunResult ConvertWithEnter() { return Convert({console::Character(13)}); }
  // The dry run of --check over the installation.
  RunResult Check(FileSystem* disk = nullptr);

  Snapshot BaseDirectory();
  MemoryFileSystem& disk() { return disk_; }
  // How the runs after this call spread their codec work; one thread unless set.
  void SetJobs(const CopyJobs& jobs) { jobs_ = jobs; }
  // The runs after this call keep their log at `path` (a path of disk()); none unless set.
  void KeepLog(std::string path) { log_path_ = std::move(path); }
  // Whether another run holds the lock of the installation (BASE\CONVERT.LCK).
  void SetLockHeldElsewhere(bool held) { disk_.SetLockedElsewhere(kLockFile, held); }
  static constexpr std::string_view kLockFile = "/BASE/CONVERT.LCK";
  // The bytes of keys the runs after this call hold in memory per index (the engine's
  // default unless set); past them keys are sorted in runs in scratch files.
  void SetKeyMemory(std::size_t bytes) { key_memory_ = bytes; }

 private:
  MemoryFileSystem disk_;
  CopyJobs jobs_;
  std::string log_path_;
  std::optional<std::size_t> key_memory_;
};

// Forwards to another file system, refusing the renames of one file.
class RenameRefusal final : public FileSystemWrapper {
 public:
  RenameRefusal(FileSystem& base, std::string refused_from)
      : FileSystemWrapper(base), refused_(std::move(refused_from)) {}
  Status Rename(std::string_view from, std::string_view to) override {
    return from == refused_ ? Status::OsError(EIO, from) : FileSystemWrapper::Rename(from, to);
  }

 private:
  std::string refused_;
};

// A text compressed as the converter stores it (binary coding, 4096-byte dictionary).
std::string Implode(const std::string& text);
// The text of a stored stream; empty when it does not explode cleanly.
std::string Explode(const std::string& stream);

// The record values of a table as stored: field name -> bytes, memos as their stored stream.
std::vector<std::map<std::string, std::string>> ReadTable(MemoryFileSystem& disk,
                                                          const std::string& path);

}  // namespace dorva::convert::testing
