// The commands of dorva-tool, each told by its entry (see command.h), in the order the
// program's help lists them.
#pragma once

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

}  // namespace dorva::tool
