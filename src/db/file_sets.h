// A table is a file set: the ".dbf", ".cdx" and ".fpt" of one base name in the base
// directory. These operations delete whole sets and remove a table's index files;
// they ignore every failure, so what a refused call leaves behind stays where it was.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "platform/files/file_system.h"

namespace dorva::db {

// The files of a set, always handled in this order.
inline constexpr std::array<std::string_view, 3> kSetExtensions = {".dbf", ".cdx", ".fpt"};

// base directory + "\" + base name (cut to 12 characters) + extension.
std::string TablePath(std::string_view base_directory, std::string_view base_name,
                      std::string_view extension = {});

// Deletes the set's files in order, each whatever became of the one before; nothing at all
// when the ".dbf" is missing.
void DeleteSet(FileSystem& files, std::string_view base_directory, std::string_view name);

// Deletes the ".id1", ".id2" and ".cdx" of a table, given its path without an extension.
void RemoveIndexFiles(FileSystem& files, std::string_view table_path);

}  // namespace dorva::db
