#include "db/file_services.h"

#include <algorithm>
#include <map>

#include "platform/base/run_stop.h"
#include "platform/base/string_ops.h"

namespace dorva::db {

namespace {

constexpr std::size_t kTextBufferSize = 4096;
constexpr int kEndOfFile = -1;
constexpr std::uint8_t kEndMark = 0x1A;

// Network paths (two backslashes in a row) and names with a colon past the drive are taken
// as written.
bool NeedsExpansion(std::string_view path) {
  const auto colon = path.find(':', 2);
  return path.find("\\\\") == std::string_view::npos && colon == std::string_view::npos;
}

int PeekByte(TextFile& text) {
  if (text.ended) return kEndOfFile;
  if (text.next == text.buffer.size()) {
    text.buffer.resize(kTextBufferSize);
    const Result<std::size_t> count = text.file->Read(text.offset, text.buffer);
    if (!count.ok() || *count == 0) {
      text.read_failure = count.status();
      text.buffer.clear();
      text.next = 0;
      text.ended = true;
      return kEndOfFile;
    }
    text.buffer.resize(*count);
    text.offset += *count;
    text.next = 0;
  }
  if (text.buffer[text.next] == kEndMark) {
    text.ended = true;
    return kEndOfFile;
  }
  return text.buffer[text.next];
}

int NextByte(TextFile& text) {
  const int byte = PeekByte(text);
  if (byte != kEndOfFile) ++text.next;
  return byte;
}

}  // namespace

bool FileExists(FileSystem& files, std::string_view path) {
  return !path.empty() && files.Exists(path);
}

Status DeleteFile(FileSystem& files, std::string_view path) { return files.Delete(path); }

Status RenameFile(FileSystem& files, std::string_view from, std::string_view to) {
  return files.Rename(from, to);
}

std::string ExpandPath(FileSystem& files, std::string_view path) { return files.Expand(path); }

std::vector<std::vector<std::string>> NamesOfOneDosName(FileSystem& files,
                                                        std::string_view directory) {
  std::map<std::string, std::vector<std::string>> by_dos_name;
  for (std::string& name : files.ListDirectory(directory)) {
    by_dos_name[EngineUpperCase(name)].push_back(std::move(name));
  }
  std::vector<std::vector<std::string>> groups;
  for (auto& [dos_name, names] : by_dos_name) {
    if (names.size() < 2) continue;
    std::sort(names.begin(), names.end());
    groups.push_back(std::move(names));
  }
  std::sort(groups.begin(), groups.end());
  return groups;
}

Status MakeDirectoryPath(FileSystem& files, std::string_view path) {
  const std::string full = NeedsExpansion(path) ? ExpandPath(files, path) : std::string(path);
  std::size_t end = full.find('\\');
  while (true) {
    const std::string_view prefix = std::string_view(full).substr(0, end);
    // The first prefix is the drive ("C:"): never made.
    if (prefix.size() > 2 && !FileExists(files, prefix)) {
      if (Status made = files.MakeDirectory(prefix); !made.ok()) return made;
    }
    if (end == std::string::npos) return Status::Ok();
    end = full.find('\\', end + 1);
  }
}

Status OpenTextFile(FileSystem& files, TextFile& text, std::string_view path) {
  text = TextFile{};
  OpenedFile opened = files.Open(path, OpenMode::kReadOnly);
  if (!opened.ok()) return opened.status();
  text.file = std::move(*opened);
  return Status::Ok();
}

bool ReadTextLine(TextFile& text, std::string& line) {
  line.clear();
  if (!text.file) return false;
  bool started = false;
  for (int byte = NextByte(text); byte != kEndOfFile; byte = NextByte(text)) {
    started = true;
    if (byte == '\r') {
      if (PeekByte(text) == '\n') NextByte(text);
      return true;
    }
    // A lone LF, as editors on Linux write it, ends the line too.
    if (byte == '\n') return true;
    if (line.size() < kMaxText) line.push_back(static_cast<char>(byte));
  }
  return started && text.read_failure.ok();
}

void CloseTextFile(TextFile& text) {
  if (!text.file) StopRun(kExitFileError);
  text = TextFile{};
}

}  // namespace dorva::db
