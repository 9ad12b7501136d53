#include "tool/values.h"

#include <gtest/gtest.h>

#include <optional>

namespace dorva::tool {
namespace {

TEST(FieldValue, TypesEachKindAndTellsBlanksFromFaults) {
  struct Case {
    char type;
    std::string stored;
    ValueKind kind;
    std::string text;
    bool problem;
  };
  const Case cases[] = {
      {'C', "Hello   ", ValueKind::kText, "Hello", false},
      {'C', std::string("a\0b  \0\0", 7), ValueKind::kText, std::string("a\0b", 3), false},
      {'C', "\xC9\xCD\xBB \x8F\xE0\xA8", ValueKind::kText, "╔═╗ При", false},
      {'N', "     ", ValueKind::kNull, "", false},
      {'N', "  -012.50", ValueKind::kNumber, "-12.50", false},
      {'N', "   .5", ValueKind::kNumber, "0.5", false},
      {'N', "  -0.00", ValueKind::kNumber, "0.00", false},
      {'N', "  000", ValueKind::kNumber, "0", false},
      {'F', "1e5", ValueKind::kNull, "", true},
      {'N', "*****", ValueKind::kNull, "", true},
      {'D', "20261222", ValueKind::kDate, "2026-12-22", false},
      {'D', "        ", ValueKind::kNull, "", false},
      {'D', "2026-1-2", ValueKind::kNull, "", true},
      {'L', "T", ValueKind::kBoolean, "true", false},
      {'L', "n", ValueKind::kBoolean, "false", false},
      {'L', "?", ValueKind::kNull, "", false},
      {'L', "x", ValueKind::kNull, "", true},
  };
  const std::optional<xbase::TextDecoder> cp866 = xbase::TextDecoder::ForCodePage("CP866");
  for (const Case& c : cases) {
    xbase::Field field;
    field.type = c.type;
    field.length = static_cast<int>(c.stored.size());
    std::string problem;
    const TypedValue value = FieldValue(field, c.stored, problem, *cp866);
    EXPECT_EQ(value.kind, c.kind) << c.type << " '" << c.stored << "'";
    EXPECT_EQ(value.text, c.text) << c.type << " '" << c.stored << "'";
    EXPECT_EQ(!problem.empty(), c.problem) << c.type << " '" << c.stored << "'";
  }
}

TEST(AppendBase64, MatchesTheStandardVectors) {
  for (auto [plain, encoded] : {std::pair{"", ""},
                                {"f", "Zg=="},
                                {"fo", "Zm8="},
                                {"foo", "Zm9v"},
                                {"foobar", "Zm9vYmFy"}}) {
    std::string out;
    const std::string_view text(plain);
    AppendBase64(out, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    EXPECT_EQ(out, encoded);
  }
}

}  // namespace
}  // namespace dorva::tool

namespace dorva::tool {
namespace {

void AppendCp866AsJsonString(std::string& out, std::string_view cp866) {
  const std::size_t start = out.size();
  out.resize(start + JsonStringRoom(cp866.size()));
  out.resize(
      static_cast<std::size_t>(WriteCp866AsJsonString(out.data() + start, cp866) - out.data()));
}

TEST(AppendCp866AsJsonString, AgreesWithConvertingThenEscapingAtEveryOffset) {
  std::string every;
  for (int b = 0; b < 256; ++b) every += static_cast<char>(b);
  const std::string text = "plain ASCII run, " + every + "\r\n\"quoted\" \\ end";
  for (std::size_t start = 0; start < 24; ++start) {
    const std::string_view piece = std::string_view(text).substr(start);
    std::string utf8;
    AppendCp866AsUtf8(utf8, piece);
    std::string want;
    AppendJsonString(want, utf8);
    std::string got = "prefix";
    AppendCp866AsJsonString(got, piece);
    EXPECT_EQ(got, "prefix" + want) << start;
  }
}

}  // namespace
}  // namespace dorva::tool
