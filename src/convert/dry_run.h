// --check: what a conversion run would do with the installation in the current directory,
// found by reading, and by trying what the run will need to write without changing anything
// that stays (one file is made and removed in the base directory). It asks nothing; each
// finding is one line, then the verdict. Status 0 when a run would complete (or find nothing to
// do), 2 when it would fail.
#pragma once

#include "platform/files/file_system.h"
#include "text/message_text.h"
#include "ui/screen.h"

namespace dorva::convert {

// The installation's lock is only asked whether another run holds it.
int RunDryRun(FileSystem& files, ui::Screen& screen, MessageText& text);

}  // namespace dorva::convert
