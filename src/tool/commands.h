// The commands of dorva-tool, each told by its entry (see command.h), in the order the
// program's help lists them.
#pragma once

#include <string>

#include "platform/files/file_system.h"
#include "tool/command.h"

namespace dorva::tool {

extern const Command kDumpCommand;
extern const Command kExportCommand;
extern const Command kMemoCommand;
extern const Command kCheckCommand;
extern const Command kReindexCommand;
extern const Command kRepairCommand;
extern const Command kImplodeCommand;
extern const Command kExplodeCommand;
extern const Command kArchiveCommand;

// Every tag of the table's structural index built afresh, as reindex does (repair's last
// step); the exit status, after the error lines.
int ReindexTable(FileSystem& fs, const std::string& table);

}  // namespace dorva::tool
