// Names as the operator is shown them. A file is named by its Linux path, which the
// operator's own commands take (relative to the current directory when it lies below it),
// and a control byte in any name is shown as its code in angle brackets ("BA<00>SE"), which
// no DOS name can hold, so that nothing a name holds is hidden or reaches the terminal raw.
#pragma once

#include <string>
#include <string_view>

#include "platform/base/string_ops.h"
#include "platform/files/file_system.h"

namespace dorva::convert {

// The Linux path of a DOS path in code page 866, control bytes escaped; the DOS path,
// escaped, when it names nothing that could exist.
std::string ShownPath(FileSystem& files, std::string_view dos_path);

}  // namespace dorva::convert
