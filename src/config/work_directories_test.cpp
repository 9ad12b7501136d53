#include "config/work_directories.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/console/speaker.h"
#include "platform/files/dos_file_system.h"
#include "platform/files/posix_file_system.h"
#include "support/scripted_keyboard.h"
#include "support/temp_directory.h"

namespace dorva::config {
namespace {

using console::Character;

struct DialogLog : ui::ScreenObserver {
  std::vector<std::string> lines;
  void OnConsoleText(std::string_view) override {}
  void OnConsoleLineEnd() override {}
  void OnDialogLine(std::string_view line) override { lines.emplace_back(line); }
  void OnScreenChanged() override {}
};

class WorkDirectoriesTest : public ::testing::Test {
 protected:
  WorkDirectoriesTest() { screen_.SetObserver(&log_); }

  bool Check(std::vector<console::Key> keys, Configuration configuration) {
    for (auto k : keys) keyboard_.Add(k);
    const auto before = screen_.SaveScreen();
    ui::Console console{screen_, keyboard_, speaker_};
    const bool result = CheckWorkDirectories(dos_, console, configuration);
    EXPECT_EQ(*screen_.SaveScreen(), *before);  // the dialogs leave no trace
    return result;
  }
  bool Exists(const std::string& name) { return std::filesystem::exists(temp_ / name); }

  test_support::TempDirectory temp_;
  test_support::CurrentDirectoryScope cwd_{temp_.path()};
  PosixFileSystem posix_;
  const char* environment_[1] = {nullptr};
  DosFileSystem dos_{posix_, environment_};
  ui::Screen screen_;
  DialogLog log_;
  console::ScriptedKeyboard keyboard_;
  console::CountingSpeaker speaker_;
};

const auto kEnter = Character(13);

TEST_F(WorkDirectoriesTest, AllPresentAsksNothing) {
  std::filesystem::create_directories(temp_.path() / "BASE");
  std::filesystem::create_directories(temp_.path() / "in");
  std::ofstream(temp_.path() / "OUT.TXT") << "a plain file counts as present";
  EXPECT_TRUE(Check({}, {.base_directory = "base", .import_directory = "IN",
                         .extract_directory = "out.txt"}));
  EXPECT_EQ(keyboard_.reads(), 0u);
  EXPECT_EQ(speaker_.beeps(), 0);
  EXPECT_TRUE(log_.lines.empty());
}

TEST_F(WorkDirectoriesTest, NoToTheBaseDirectoryStopsBeforeTheOthers) {
  EXPECT_FALSE(Check({Character(27)}, {.base_directory = "BASE", .import_directory = "IN",
                                        .extract_directory = "OUT"}));
  EXPECT_EQ(log_.lines, (std::vector<std::string>{" Directory \"BASE\" not exists. Create it? ",
                                                  "Yes Please.", "No!",
                                                  "[Yes Please./No!] (y/n)", "Esc",
                                                  "Sorry, No work directories :-(", "Ok"}));
  EXPECT_EQ(speaker_.beeps(), 2);
  EXPECT_FALSE(Exists("BASE"));
}

TEST_F(WorkDirectoriesTest, YesCreatesEveryMissingLevelAndGoesOn) {
  std::filesystem::create_directories(temp_.path() / "IN");
  std::filesystem::create_directories(temp_.path() / "OUT");
  EXPECT_TRUE(Check({kEnter}, {.base_directory = "DATA\\MAIL", .import_directory = "IN",
                               .extract_directory = "OUT"}));
  EXPECT_TRUE(std::filesystem::is_directory(temp_.path() / "DATA" / "MAIL"));
  EXPECT_EQ(log_.lines.front(), " Directory \"DATA\\MAIL\" not exists. Create it? ");
  EXPECT_EQ(speaker_.beeps(), 0);
}

TEST_F(WorkDirectoriesTest, AnEmptySettingIsAskedWithEmptyQuotes) {
  std::filesystem::create_directories(temp_.path() / "IN");
  std::filesystem::create_directories(temp_.path() / "OUT");
  const Configuration configuration{.import_directory = "IN", .extract_directory = "OUT"};
  EXPECT_TRUE(Check({kEnter}, configuration));  // the current directory, which exists
  EXPECT_EQ(log_.lines.front(), " Directory \"\" not exists. Create it? ");
  EXPECT_FALSE(Check({Character(27)}, configuration));
}

TEST_F(WorkDirectoriesTest, ADirectoryThatCannotBeMadeEndsInTheMessageBox) {
  EXPECT_FALSE(Check({kEnter}, {.base_directory = "Q:\\BASE", .import_directory = "IN",
                               .extract_directory = "OUT"}));
  EXPECT_EQ(speaker_.beeps(), 2);
  EXPECT_EQ(log_.lines.back(), "Ok");
  EXPECT_EQ(keyboard_.reads(), 2u);  // the question, then the message box
}

TEST(DirectoryQuestion, ShortensOnlyNamesTooLongForTheBox) {
  EXPECT_EQ(DirectoryQuestion("C:\\BASE"), " Directory \"C:\\BASE\" not exists. Create it? ");
  const std::string longest(39, 'x');
  EXPECT_EQ(DirectoryQuestion(longest).size(), 76u);
  const std::string q = DirectoryQuestion("C:\\" + std::string(60, 'a') + "\\END");
  EXPECT_EQ(q.size(), 76u);
  EXPECT_NE(q.find("C:\\aaa"), std::string::npos);
  EXPECT_NE(q.find("aaa...aaa"), std::string::npos);
  EXPECT_NE(q.find("aaaa\\END\" not exists."), std::string::npos);
}

}  // namespace
}  // namespace dorva::config
