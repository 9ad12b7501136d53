#include "config/work_directories.h"

#include "db/file_services.h"

namespace dorva::config {

namespace {

// The widest prompt whose question box and shadow still lie on the 80-column screen.
constexpr std::size_t kWidestPrompt = 76;

constexpr std::string_view kBefore = " Directory \"";
constexpr std::string_view kAfter = "\" not exists. Create it? ";

std::string Shortened(std::string_view name, std::size_t room) {
  if (name.size() <= room) return std::string(name);
  const std::size_t tail = (room - 3) / 2;
  const std::size_t head = room - 3 - tail;
  return std::string(name.substr(0, head)) + "..." + std::string(name.substr(name.size() - tail));
}

bool DirectoryPresent(FileSystem& files, ui::Console& console, const std::string& name) {
  if (db::FileExists(files, name)) return true;
  if (!ui::Confirm(console, DirectoryQuestion(name))) return false;
  return db::MakeDirectoryPath(files, name).ok();
}

}  // namespace

std::string DirectoryQuestion(std::string_view name) {
  const std::size_t room = kWidestPrompt - kBefore.size() - kAfter.size();
  return std::string(kBefore) + Shortened(name, room) + std::string(kAfter);
}

bool CheckWorkDirectories(FileSystem& files, ui::Console& console,
                          const Configuration& configuration) {
  const bool present = DirectoryPresent(files, console, configuration.base_directory) &&
                       DirectoryPresent(files, console, configuration.import_directory) &&
                       DirectoryPresent(files, console, configuration.extract_directory);
  if (!present) {
    ui::RefusalBox(console, "Sorry, No work directories :-(");
  }
  return present;
}

}  // namespace dorva::config
