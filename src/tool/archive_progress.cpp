#include "tool/archive_progress.h"

#include <cstdio>

#include "platform/console/terminal_size.h"

namespace dorva::tool {

namespace {

// The line is drawn anew after this many messages, and at the start and end of a base.
constexpr std::uint32_t kMessagesPerDraw = 1024;

// The first `columns` characters of a UTF-8 text.
void CutToColumns(std::string& text, std::size_t columns) {
  std::size_t characters = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (characters++ == columns) {
      text.resize(i);
      return;
    }
  }
}

}  // namespace

void ArchiveProgress::Base(std::size_t place, std::size_t bases, std::string_view name,
                           std::uint32_t records) {
  base_ = std::string(name) + " (" + std::to_string(place) + " of " + std::to_string(bases) + ")";
  records_ = records;
  done_ = 0;
  Draw();
}

void ArchiveProgress::Message(std::uint64_t text_bytes) {
  text_bytes_ = text_bytes;
  if (++done_ % kMessagesPerDraw == 0 || done_ == records_) Draw();
}

void ArchiveProgress::Warn(std::string_view line) {
  Clear();
  std::fwrite(line.data(), 1, line.size(), stderr);
}

void ArchiveProgress::Clear() {
  if (!drawn_) return;
  std::fputs("\r\033[K", stderr);
  drawn_ = false;
}

void ArchiveProgress::Draw() {
  if (!shown_) return;
  char megabytes[32];
  std::snprintf(megabytes, sizeof megabytes, "%.1f", static_cast<double>(text_bytes_) / 1e6);
  std::string line = "archiving " + base_ + ": " + std::to_string(done_) + " of " +
                     std::to_string(records_) + " messages, " + megabytes + " MB of text";
  if (const int columns = console::TerminalColumns(2); columns > 1) {
    CutToColumns(line, static_cast<std::size_t>(columns - 1));
  }
  std::fprintf(stderr, "\r%s\033[K", line.c_str());
  std::fflush(stderr);
  drawn_ = true;
}

}  // namespace dorva::tool
