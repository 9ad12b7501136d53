// What a conversion run would meet in an installation, found by reading only: the areas
// table's records, the message bases they name with their messages and memos, and the
// sizes of the file sets. Nothing is opened for writing and nothing is created.
#pragma once

#include <cstdint>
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

// The bytes a run frees before it builds its first table: the files an earlier run that
// stopped left under the temporary names, unless a swap journal names them.
std::uint64_t ReclaimableBytes(FileSystem& files, const std::string& base_directory);

// Reads one message base as a run would convert it: its message count, the memos it would
// carry over unrepaired, a missing required field.
void SurveyMessageBase(FileSystem& files, const std::string& base_directory,
                       const std::string& base_name, MessageText& text, Findings& findings);

}  // namespace dorva::convert
