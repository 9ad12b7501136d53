// Where a command writes what it makes. Standard output, and a device or pipe the user names
// (/dev/null, a FIFO), are written where they are. A file is written under NAME.part beside
// the file the name leads to (through the links it is, as cp writes; a link planted under
// the draft's name is replaced, never written through), synced, and renamed over it only
// once it is whole, so a run that fails or stops leaves nothing of it under its name. Every
// call on such a file goes through the file system.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "platform/base/status.h"
#include "platform/console/translated_stream.h"
#include "platform/files/file_system.h"

namespace dorva::tool {

class OutputFile {
 public:
  // Standard output for an empty name. Fails naming the file that could not be opened or
  // created.
  static Result<std::unique_ptr<OutputFile>> Open(FileSystem& fs, const std::string& name);
  // A file not committed is deleted.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // What is written from now on is UTF-8 text that goes out in `charset`.
  void TranslateTo(const console::Charset& charset) { translation_.emplace(charset); }

  // The bytes, after those written before. After a failure every write fails with it.
  Status Write(std::span<const std::uint8_t> bytes);
  // Everything written out, and a file in place under its name. Fails naming the file: the
  // draft when writing it failed, the name when the renaming did, "standard output" or the
  // device with "cannot be written".
  Status Commit();

  // The name the user gave, "standard output" for none.
  const std::string& name() const { return name_; }

 private:
  OutputFile(FileSystem& fs, std::string name) : fs_(fs), name_(std::move(name)) {}
  Status StreamFailure(int error) const;
  Status WriteOut(std::span<const std::uint8_t> bytes);

  FileSystem& fs_;
  std::string name_;
  std::FILE* stream_ = nullptr;  // standard output or a device, written where it is
  std::unique_ptr<RandomAccessFile> draft_;
  std::string draft_name_;
  std::string target_;  // where the name leads
  std::uint64_t written_ = 0;
  Status failure_;
  std::optional<console::PieceTranslator> translation_;
};

}  // namespace dorva::tool
