// An installation read into an archive: READER.INI, the areas table and, base by base,
// the messages of every base it names, each base kept whole or taken back, with a warning
// for every base, table or value it leaves out and one line at the end that says what was
// archived.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "config/configuration.h"
#include "platform/base/status.h"
#include "platform/files/file_system.h"
#include "tool/archive_installation.h"
#include "tool/archive_progress.h"
#include "tool/archive_schema.h"
#include "tool/archive_sink.h"
#include "tool/rows.h"

namespace dorva::tool {

class Archiver {
 public:
  Archiver(FileSystem& fs, InstallationReader& installation, ArchiveSink& sink,
           ArchiveProgress& progress, unsigned jobs)
      : fs_(fs), installation_(installation), sink_(sink), progress_(progress), jobs_(jobs) {}

  // The exit status, after the error lines and the summary.
  int Run(const std::string& output);

 private:
  // The rows of the base being archived.
  struct BaseRows {
    RowFiller filler;
    std::string path;
    TypedValue area;
    std::uint64_t added = 0;
    std::uint64_t text_bytes = 0;  // of its texts and attachments, in UTF-8
    std::vector<std::string> problems = {};
  };

  // A warning line on standard error; Warn also counts it, for the exit status 1.
  void Show(const Status& warning);
  void Warn(const Status& warning);
  Status AddSource();
  Status AddAreas(TableRows& rows);
  void AddBase(const NamedBase& base, std::size_t place, std::size_t count);
  void AddMessage(BaseRows& base, const std::vector<TypedValue>& typed, std::uint32_t record);
  bool OutputIsRead(const std::string& output) const;
  int Fail(const Status& failure);

  FileSystem& fs_;
  InstallationReader& installation_;
  ArchiveSink& sink_;
  ArchiveProgress& progress_;
  unsigned jobs_;
  config::Configuration configuration_;
  std::vector<AreaRecord> areas_;
  std::vector<std::string> files_read_;
  std::size_t warnings_ = 0;
  std::uint64_t messages_ = 0;
  std::uint64_t text_bytes_ = 0;
  Status failure_;  // of the sink: it ends the run
};

}  // namespace dorva::tool
