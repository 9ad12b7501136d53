// The output files of export, implode and explode through a faulting file system: every call
// on them reaches the file system, and a failed one is told in one error line with the
// system's reason, leaving the file under its name as it was and no draft behind.
#include "tool/output_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/files/posix_file_system.h"
#include "support/codec_test_support.h"
#include "support/faulting_file_system.h"
#include "support/temp_directory.h"
#include "tool/commands.h"
#include "tool/error_line.h"

namespace dorva::tool {
namespace {

using Call = FaultingFileSystem::Call;

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void Put(const std::string& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string Text() {
  std::string text;
  for (int line = 1; line <= 40; ++line) text += "line " + std::to_string(line) + " of the text\n";
  return text;
}

class ToolOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"NETMAIL.DBF", "NETMAIL.FPT", "NETMAIL.CDX"}) {
      std::filesystem::copy_file(std::string(DORVA_SOURCE_DIR) + "/sample/BASE/" + name,
                                 dir_ / name);
    }
    auto work = codec::ReserveCodecWorkArea();
    const std::string text = Text();
    const codec::testing::Bytes stream =
        codec::testing::ImplodeBytes(codec::testing::Bytes(text.begin(), text.end()), *work);
    Put(dir_ / "text.imp", std::string(stream.begin(), stream.end()));
    Put(out_, "the user's old file");
  }

  // The command's exit status; `stderr_` what it wrote there.
  int Run(const Command& command, const std::vector<std::string>& words) {
    const std::vector<std::string_view> args(words.begin(), words.end());
    ::testing::internal::CaptureStderr();
    const int status = RunCommand(command, faulting_, args);
    stderr_ = ::testing::internal::GetCapturedStderr();
    return status;
  }

  test_support::TempDirectory dir_;
  PosixFileSystem disk_;
  FaultingFileSystem faulting_{disk_};
  const std::string out_ = dir_ / "out";
  const std::string draft_ = out_ + ".part";
  std::string stderr_;
};

TEST_F(ToolOutputTest, AnOutputFileIsCreatedWrittenSyncedAndRenamedThroughTheFileSystem) {
  ASSERT_EQ(Run(kExplodeCommand, {dir_ / "text.imp", out_}), kToolOk) << stderr_;
  EXPECT_EQ(Contents(out_), Text());
  EXPECT_FALSE(std::filesystem::exists(draft_));
  // The calls that write, a run of writes counted once.
  std::vector<Call> calls;
  for (Call call : faulting_.log()) {
    if (call == Call::kQuery || call == Call::kOpen || call == Call::kRead) continue;
    if (calls.empty() || calls.back() != call) calls.push_back(call);
  }
  EXPECT_EQ(calls, (std::vector<Call>{Call::kCreate, Call::kWrite, Call::kSync, Call::kRename}));
}

TEST_F(ToolOutputTest, AFailedCallOnAnOutputFileIsOneLineAndLeavesTheOldFile) {
  struct Case {
    const Command* command;
    Call failed;
    int error;
    bool names_draft;  // the line names the draft rather than the file the user named
  };
  const Case cases[] = {
      {&kExplodeCommand, Call::kCreate, EACCES, true},
      {&kExplodeCommand, Call::kWrite, ENOSPC, false},
      {&kExplodeCommand, Call::kSync, EIO, false},
      {&kExplodeCommand, Call::kRename, EXDEV, false},
      {&kImplodeCommand, Call::kWrite, ENOSPC, false},
      {&kExportCommand, Call::kCreate, EACCES, true},
      {&kExportCommand, Call::kWrite, ENOSPC, true},
      {&kExportCommand, Call::kSync, EIO, true},
      {&kExportCommand, Call::kRename, EXDEV, false},
  };
  for (const Case& c : cases) {
    const std::string name(c.command->name);
    SCOPED_TRACE(name + " " + std::to_string(static_cast<int>(c.failed)));
    faulting_.FailOn(c.failed, draft_, c.error);
    std::vector<std::string> words{dir_ / "text.imp", out_};
    if (c.command == &kImplodeCommand) words[0] = dir_ / "NETMAIL.FPT";
    if (c.command == &kExportCommand) words = {dir_ / "NETMAIL.DBF", "-o", out_};
    EXPECT_EQ(Run(*c.command, words), kToolFileError);
    EXPECT_EQ(stderr_, "dorva-tool " + name + ": " + (c.names_draft ? draft_ : out_) + ": " +
                           SystemReason(c.error) + "\n");
    EXPECT_EQ(Contents(out_), "the user's old file");
    EXPECT_FALSE(std::filesystem::exists(draft_));
  }
}

}  // namespace
}  // namespace dorva::tool
