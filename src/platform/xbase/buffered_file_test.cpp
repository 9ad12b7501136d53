/*
 * Checks the buffering against a string that models the file, and checks that an OS error reaches
 * the caller. The random test applies each write to both and compares what reads return, so a
 * stale window or a misplaced pending byte shows up as a difference. The failure test needs its
 * write to stay in the buffer, so that the error comes from Flush.
 */
#include "platform/xbase/buffered_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <random>
#include <string>

#include "support/faulting_file_system.h"
#include "support/memory_file_system.h"

namespace dorva::xbase {
namespace {

std::span<const std::uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Random writes, reads and flushes against a plain string holding what the file must hold.
TEST(BufferedFile, ReadsAlwaysSeeTheLatestWrites) {
  MemoryFileSystem fs;
  fs.AddFile("F", std::string(100000, 'a'));
  BufferedFile file(fs.Open("F", OpenMode::kReadWrite).value(), 100000);
  std::string model(100000, 'a');
  std::mt19937 random(7);
  for (int step = 0; step < 4000; ++step) {
    const std::uint64_t offset = random() % (model.size() + 3000);
    // Lengths are mostly 1 to 300, which exercises the buffers. About one in eight is drawn from
    // up to 90000, which can exceed the 65536-byte window and go directly to the file.
    const std::size_t length = 1 + random() % (random() % 8 ? 300 : 90000);
    if (random() % 2) {
      const std::string data(length, static_cast<char>('b' + random() % 20));
      ASSERT_EQ(file.Write(offset, Bytes(data)).os_error(), 0);
      if (offset > model.size()) model.resize(offset, '\0');
      if (offset + length > model.size()) model.resize(offset + length, '\0');
      model.replace(offset, length, data);
    } else {
      std::string out(length, '?');
      const Result<std::size_t> read =
          file.Read(offset, {reinterpret_cast<std::uint8_t*>(out.data()), length});
      ASSERT_TRUE(read.ok());
      const std::size_t got = *read;
      const std::string expected = offset < model.size() ? model.substr(offset, length) : "";
      // The expected text is cut at the model's end, so a read that returns too few bytes fails
      // here as well as one with wrong bytes.
      ASSERT_EQ(out.substr(0, got), expected) << "step " << step;
    }
    if (random() % 50 == 0) {
      ASSERT_EQ(file.Flush().os_error(), 0);
    }
    ASSERT_EQ(file.Size(), model.size());
  }
  ASSERT_EQ(file.FlushAndSync().os_error(), 0);
  EXPECT_EQ(fs.Contents("F"), model);
}

TEST(BufferedFile, AWriteFailureComesBackWithTheOsError) {
  MemoryFileSystem memory;
  memory.AddFile("F", "");
  FaultingFileSystem fs(memory);
  BufferedFile file(fs.Open("F", OpenMode::kReadWrite).value(), 0);
  ASSERT_EQ(file.Write(0, Bytes("record")).os_error(), 0);  // held in the buffer
  fs.FailAt(fs.calls() + 1, ENOSPC);
  EXPECT_EQ(file.Flush().os_error(), ENOSPC);
}

}  // namespace
}  // namespace dorva::xbase
