// Message texts of the kind the reader stores, made up from a seed, for the tests and the
// benchmarks that need many realistic texts.
#pragma once

#include <cstdint>
#include <string>

namespace dorva::test_support {

// The message numbered `index` of the set named by `seed`: the same bytes for the same two
// numbers on every machine. About half are English and half Russian in code page 866, most
// with CR LF line ends and the rest bare LF; a greeting, paragraphs wrapped at 60 to 78
// columns, and a sign-off, tear line and Origin line; more than half begin with control-A
// kludge lines or quote another message (`> ` or ` XY> `), some end with SEEN-BY and PATH
// lines, a few hold a box-drawing table or wrap their paragraphs with soft breaks (8D 0A).
// From 200 bytes to about 20 KB, half of them under 2 KB and one in ten over 7 KB.
std::string GenerateMessage(std::uint64_t seed, std::uint64_t index);

// The seed of the set the tests and benchmarks use unless they ask for another.
inline constexpr std::uint64_t kMessageSeed = 866;

}  // namespace dorva::test_support
