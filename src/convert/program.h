// The converter as a program: its modules started in their fixed order on the real
// terminal, disk and clock, then the run sequence. Returns the exit status.
#pragma once

#include "convert/command_line.h"
#include "text/message_text.h"

namespace dorva::convert {

int RunDorvaConvert(const ConvertOptions& options,
                    MessageText::ReserveBlocks reserve_text_blocks = MessageText::ReserveFromHeap);

}  // namespace dorva::convert
