#include "convert/program.h"

#include <gtest/gtest.h>

#include "platform/base/run_stop.h"

namespace dorva::convert {
namespace {

TEST(RunDorvaConvert, EndsWith203BeforeTheBannerWhenTheTextBlocksCannotBeHad) {
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  const int status = RunDorvaConvert({}, []() -> std::unique_ptr<MessageBlocks> { return nullptr; });
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Runtime error 203: not enough memory for the text buffers\n");
  EXPECT_EQ(status, kExitNoMemory);
}

}  // namespace
}  // namespace dorva::convert
