#include "platform/console/translated_stream.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace dorva::console {
namespace {

// What a translated stream over a scratch file writes when `write` has used it.
template <typename Write>
std::string Translated(const char* set, Write write) {
  std::FILE* scratch = std::tmpfile();
  std::FILE* stream = scratch;
  EXPECT_TRUE(TranslateStream(stream, *Charset::Named(set)));
  EXPECT_NE(stream, scratch);
  write(stream);
  EXPECT_EQ(std::fclose(stream), 0);
  std::string bytes;
  char buffer[256];
  std::rewind(scratch);  // the stream replaced stays open
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, scratch)) > 0;) {
    bytes.append(buffer, n);
  }
  std::fclose(scratch);
  return bytes;
}

TEST(TranslateStream, WritesTheProgramsUtf8InTheSetCarryingACharacterCutBetweenWrites) {
  EXPECT_EQ(Translated("KOI8-R",
                       [](std::FILE* out) {
                         std::fprintf(out, "%s: %d\n", "\xD0\x91\xD0\x90\xD0\x97\xD0\x90", 7);
                       }),
            "\xE2\xE1\xFA\xE1: 7\n");
  EXPECT_EQ(Translated("CP866",
                       [](std::FILE* out) {
                         std::fputs("\xD0", out);  // "Я", its two bytes in two writes
                         std::fflush(out);
                         std::fputs("\xAF \xE2\x98\xBA!", out);
                       }),
            "\x9F ?!");
  EXPECT_EQ(Translated("KOI8-R", [](std::FILE* out) { std::fputs("cut \xD0", out); }), "cut ?");
}

TEST(PieceTranslator, CarriesACharacterCutBetweenTwoPieces) {
  PieceTranslator pieces(*Charset::Named("KOI8-R"));
  EXPECT_EQ(pieces.Translate("\xD0\x91\xD0"), "\xE2");
  EXPECT_EQ(pieces.Translate("\x90!"), "\xE1!");
  EXPECT_EQ(pieces.Finish(), "");
  EXPECT_EQ(pieces.Translate("\xE2\x95"), "");
  EXPECT_EQ(pieces.Finish(), "?");
}

TEST(TranslateStream, ReportsAWriteThatFails) {
  std::FILE* const device = std::fopen("/dev/full", "w");
  ASSERT_NE(device, nullptr);
  std::FILE* full = device;
  ASSERT_TRUE(TranslateStream(full, *Charset::Named("KOI8-R")));
  std::fputs("text\n", full);
  EXPECT_NE(std::fflush(full), 0);
  EXPECT_NE(std::ferror(full), 0);
  std::fclose(full);
  std::fclose(device);
}

}  // namespace
}  // namespace dorva::console
