// What a conversion run would meet in an installation: the areas table's records, the
// message bases they name with their messages and memos, the sizes of the file sets, names
// that two files bear, and what would keep the run from writing. Nothing that is there is
// changed; only FindObstacle makes (and removes) a file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "config/configuration.h"
#include "platform/files/file_system.h"
#include "text/message_text.h"

namespace dorva::convert {

// One finding of the dry run; a failure is something that would stop a run.
struct Finding {
  bool failure = false;
  std::string text;
};

class Findings {
 public:
  void Note(std::string text) { list_.push_back({false, std::move(text)}); }
  void Failure(std::string text) { list_.push_back({true, std::move(text)}); }
  bool any_failure() const;
  const std::vector<Finding>& list() const { return list_; }

 private:
  std::vector<Finding> list_;
};

// One line for every pair of files in the base and work directories whose names differ only
// in letter case, and so are one DOS name: "two files are one DOS name: BASE/NETMAIL.FPT and
// BASE/netmail.fpt; remove or rename one". A run stops on them before it changes anything.
std::vector<std::string> SharedNameLines(FileSystem& files,
                                         const config::Configuration& configuration);

// The bytes of the .dbf, .cdx and .fpt of a base name in the base directory that exist.
std::uint64_t FileSetBytes(FileSystem& files, const std::string& base_directory,
                           const std::string& base_name);

// The message bases a run would convert, in the areas table's order (a base named twice
// comes twice), and the skipped area records as findings. Empty when the areas table is
// missing or cannot be read; `findings` then says so.
std::vector<std::string> NamedMessageBases(FileSystem& files, const std::string& base_directory,
                                           Findings& findings);

// The bytes a run needs free before it builds its first table: every file set it rebuilds
// (the areas table and the bases it names), with a quarter more for the new structure and
// one more mebibyte for the indexes.
std::uint64_t SpaceNeeded(FileSystem& files, const std::string& base_directory,
                          const std::vector<std::string>& bases);

// Tries what a run meets before its first change, changing nothing that stays: a file made
// and removed in the base directory; every file of the tables it replaces (the areas table
// and `bases`) opened as the run opens them, for writing (a file DOS would take for read-only
// stops the swap, whoever runs it); each table's header against its file's size, and the
// memo file a table with memo fields needs. The first obstacle met, as the engine error the
// run would stop with.
std::optional<Status> FindObstacle(FileSystem& files, const std::string& base_directory,
                                   const std::vector<std::string>& bases);

// The bytes a run frees before it builds its first table: the files an earlier run that
// stopped left under the temporary names, unless a swap journal names them.
std::uint64_t ReclaimableBytes(FileSystem& files, const std::string& base_directory);

// Reads one message base as a run would convert it: its message count, the memos it would
// carry over unrepaired, a missing required field.
void SurveyMessageBase(FileSystem& files, const std::string& base_directory,
                       const std::string& base_name, MessageText& text, Findings& findings);

}  // namespace dorva::convert
