// The converter as a program: its modules started in their fixed order on the real
// terminal, disk and clock, then the run sequence. Returns the exit status.
#pragma once

#include <string_view>

#include "convert/command_line.h"
#include "text/message_text.h"

namespace dorva::convert {

int RunDorvaConvert(const ConvertOptions& options,
                    MessageText::ReserveBlocks reserve_text_blocks = MessageText::ReserveFromHeap);

// Writes `text` (the help, the version) to standard output: 0, or 2 after a line on standard
// error giving the system's reason when it could not be written.
int WriteToStandardOutput(std::string_view text);

}  // namespace dorva::convert
