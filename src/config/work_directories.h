// Makes sure the base, import and extract directories exist before any table is touched,
// offering to create each missing one with every missing parent level.
#pragma once

#include <string>
#include <string_view>

#include "config/configuration.h"
#include "platform/files/file_system.h"
#include "ui/dialogs.h"

namespace dorva::config {

// True when all three directories are present at the end. On a refusal, or a directory that
// cannot be made, the later ones are not looked at: two beeps, a message box, false.
bool CheckWorkDirectories(FileSystem& files, ui::Console& console,
                          const Configuration& configuration);

// The question for a missing directory. A name too long for the question box is shortened
// in its middle, so the box still fits the screen.
std::string DirectoryQuestion(std::string_view name);

}  // namespace dorva::config
