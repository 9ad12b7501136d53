// Any bytes as READER.INI: the loader must finish or stop the run, never crash, and leave
// every setting within its bounds.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "config/configuration.h"
#include "platform/base/run_stop.h"
#include "support/memory_file_system.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  dorva::MemoryFileSystem memory;
  memory.AddFile("READER.INI", std::string_view(reinterpret_cast<const char*>(data), size));
  dorva::ui::Screen screen;
  try {
    const auto loaded = dorva::config::LoadConfiguration(memory, screen, "READER.INI");
    if (loaded.base_directory.size() > 255 || loaded.import_directory.size() > 255 ||
        loaded.extract_directory.size() > 255 || loaded.version_marker.size() > 12) {
      __builtin_trap();
    }
  } catch (const dorva::RunStop&) {
    // A file that exists and opens stops the run only when it names no base directory.
    const auto read = dorva::config::ReadConfiguration(memory, "READER.INI");
    if (read.outcome != dorva::config::ConfigurationRead::Outcome::kRead ||
        !read.configuration.base_directory.empty()) {
      __builtin_trap();
    }
  }
  return 0;
}
