// The converter's small file services over a FileSystem, with the results the rest of the
// system expects: 0 / -1 for a deletion, a rename that never replaces, directory paths made
// level by level, DOS text files read line by line. Only CloseTextFile may end the run.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/file_system.h"

namespace dorva::db {

// True when the name exists, a file or a directory of any attributes. An empty name never does.
bool FileExists(FileSystem& files, std::string_view path);

// 0 when the file was removed; -1 when it is missing, read-only or a directory.
std::int16_t DeleteFile(FileSystem& files, std::string_view path);

// True when renamed. Fails, leaving both names alone, when `to` exists or `from` is missing.
bool RenameFile(FileSystem& files, std::string_view from, std::string_view to);

// Creates every missing level of the path, outermost first; stops at the first level that
// cannot be made and returns its OS error number (the levels made before it stay), else 0.
int MakeDirectoryPath(FileSystem& files, std::string_view path);

// The full path: drive, root and current directory, "." and ".." resolved, upper case.
std::string ExpandPath(FileSystem& files, std::string_view path);

// A DOS text file open for reading, line by line.
struct TextFile {
  std::unique_ptr<RandomAccessFile> file;  // null while closed
  std::uint64_t offset = 0;                // of the next byte to fetch into `buffer`
  std::vector<std::uint8_t> buffer;
  std::size_t next = 0;  // the next unread byte in `buffer`
  bool ended = false;    // the end of the file, its 1Ah mark or a read error was reached
  int error = 0;         // the OS error number of a failed read
};

// Opens an existing file for reading; false, leaving `text` closed, when it cannot be opened.
bool OpenTextFile(FileSystem& files, TextFile& text, std::string_view path);

// The next line without its end, cut to 255 characters; false at the end of the file, or on
// a read error (`text.error` then says which). A line ends at CR, CR LF or a lone LF; 1Ah
// ends the file.
bool ReadTextLine(TextFile& text, std::string& line);

// Closes the file. Closing a file that is not open ends the run.
void CloseTextFile(TextFile& text);

}  // namespace dorva::db
