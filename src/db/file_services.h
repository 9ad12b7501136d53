// The converter's small file services over a FileSystem: a deletion that refuses what DOS
// refuses, a rename that never replaces, directory paths made level by level, DOS text files
// read line by line. Failures are OS error statuses; only CloseTextFile may end the run.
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

// Removes the file; fails when it is missing, read-only or a directory.
Status DeleteFile(FileSystem& files, std::string_view path);

// Fails, leaving both names alone, when `to` exists or `from` is missing.
Status RenameFile(FileSystem& files, std::string_view from, std::string_view to);

// The entries of a directory whose names are one DOS name (they differ only in letter
// case), in groups of two or more, each sorted, the groups in the order of their first names.
// A DOS disk never holds such names; a copy onto Linux can.
std::vector<std::vector<std::string>> NamesOfOneDosName(FileSystem& files,
                                                        std::string_view directory);

// Creates every missing level of the path, outermost first; stops at the first level that
// cannot be made and fails with its OS error (the levels made before it stay).
Status MakeDirectoryPath(FileSystem& files, std::string_view path);

// The full path: drive, root and current directory, "." and ".." resolved, upper case.
std::string ExpandPath(FileSystem& files, std::string_view path);

// A DOS text file open for reading, line by line.
struct TextFile {
  std::unique_ptr<RandomAccessFile> file;  // null while closed
  std::uint64_t offset = 0;                // of the next byte to fetch into `buffer`
  std::vector<std::uint8_t> buffer;
  std::size_t next = 0;  // the next unread byte in `buffer`
  bool ended = false;    // the end of the file, its 1Ah mark or a read error was reached
  Status read_failure;   // the failed read that ended the file, if one did
};

// Opens an existing file for reading; fails, leaving `text` closed, when it cannot be opened.
Status OpenTextFile(FileSystem& files, TextFile& text, std::string_view path);

// The next line without its end, cut to 255 characters; false at the end of the file, or on
// a read error (`text.read_failure` then says which). A line ends at CR, CR LF or a lone LF; 1Ah
// ends the file.
bool ReadTextLine(TextFile& text, std::string& line);

// Closes the file. Closing a file that is not open ends the run.
void CloseTextFile(TextFile& text);

}  // namespace dorva::db
