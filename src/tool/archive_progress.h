// What an archive run shows while it works, on standard error when that is a terminal: one
// line, rewritten in place, naming the base being read, how far it has come and how much
// text the archive holds. Warnings
// are written through it, so that each stands on a line of its own.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace dorva::tool {

class ArchiveProgress {
 public:
  // Shown only when `shown` (standard error is a terminal).
  explicit ArchiveProgress(bool shown) : shown_(shown) {}
  ArchiveProgress(const ArchiveProgress&) = delete;
  ArchiveProgress& operator=(const ArchiveProgress&) = delete;
  ~ArchiveProgress() { Clear(); }

  // A base begins: its place among the bases and its record count.
  void Base(std::size_t place, std::size_t bases, std::string_view name, std::uint32_t records);
  // A message of that base is archived, the archive's texts now `text_bytes` long.
  void Message(std::uint64_t text_bytes);
  // A line on standard error, the progress line blanked before it.
  void Warn(std::string_view line);
  void Clear();

 private:
  void Draw();

  bool shown_;
  bool drawn_ = false;
  std::string base_;
  std::uint32_t records_ = 0;
  std::uint32_t done_ = 0;
  std::uint64_t text_bytes_ = 0;
};

}  // namespace dorva::tool
