// Damaged index files: each fault gives an error naming the file and the fault, never a
// crash, a hang or a write.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "platform/xbase/cdx_format.h"
#include "platform/xbase/compound_index.h"
#include "support/cdx_test_support.h"
#include "support/memory_file_system.h"

namespace dorva::xbase {
namespace {

using Bytes = std::vector<std::uint8_t>;
using cdx::Be32;
using cdx::Le32;
using cdx::PutBe32;
using cdx::PutLe16;
using cdx::PutLe32;

// With 52-byte keys an interior entry takes 60 bytes, the key plus two 4-byte numbers. The 500
// bytes after the node header hold 8 of them, which is why a key count of 9 is one too many below.
constexpr int kKeyLength = 52;
// The 1024-byte file header ends at 0x400 and the single directory page takes the next 512 bytes,
// so the tag's header starts at 0x600.
constexpr std::uint32_t kTagHeader = 0x600;

// One tag of 3,000 keys: a tree of several levels behind a one-page directory.
Bytes SoundFile() {
  MemoryFileSystem fs;
  auto index = std::move(CompoundIndex::Create(fs, "X.CDX").value());
  std::vector<KeyEntry> entries;
  // The fixed seed gives the same keys, and so the same damage targets, on each call.
  std::mt19937 random(3);
  for (std::uint32_t r = 1; r <= 3'000; ++r) {
    std::string key(kKeyLength, ' ');
    // Twelve random letters are followed by 40 spaces, so the leaves have trailing blanks to
    // count.
    for (int i = 0; i < 12; ++i) key[i] = static_cast<char>('A' + random() % 26);
    entries.push_back({key, r});
  }
  EXPECT_TRUE(index
                  ->BuildTag({"SUBJ", "UPPER(SUBJ)", "", kKeyLength, KeyType::kCharacter, false,
                              false},
                             entries)
                  .ok());
  EXPECT_TRUE(index->Flush(false).ok());
  return testing::FileBytes(fs, "X.CDX");
}

// The first four bytes of a tag header hold the root's offset, little-endian, while child offsets
// inside nodes are big-endian.
std::uint32_t Root(const Bytes& f) { return Le32(f.data() + kTagHeader); }
std::uint32_t FirstChild(const Bytes& f, std::uint32_t page) {
  // The first child offset follows the 12-byte node header, the 52-byte key and the 4-byte record
  // number, 68 bytes into the page.
  return Be32(f.data() + page + cdx::kNodeHeaderSize + kKeyLength + 4);
}
// Follows first children down to a leaf. Testing one byte is enough, as the attributes are
// little-endian and the leaf bit is in the low byte. It is meant for the sound file, since a
// looping child would keep it going.
std::uint32_t FirstLeaf(const Bytes& f) {
  std::uint32_t page = Root(f);
  while ((f[page] & cdx::kLeafBit) == 0) page = FirstChild(f, page);
  return page;
}

// Opens the file and walks every tag; the first error met, or "" when all went well.
std::string OpenAndWalk(const Bytes& file, bool& wrote) {
  MemoryFileSystem fs;
  testing::PutFile(fs, "DAMAGED.CDX", file);
  std::string error;
  auto opened = CompoundIndex::Open(fs, "DAMAGED.CDX");
  if (!opened.ok()) {
    error = opened.status().message();
  } else {
    for (const auto& tag : (*opened)->Tags()) {
      auto read = (*opened)->ReadTag(tag.name);
      if (!read.ok()) {
        error = read.status().message();
        break;
      }
    }
  }
  // Compared after the walk, so a change made while opening or while reading tags is caught.
  wrote = testing::FileBytes(fs, "DAMAGED.CDX") != file;
  return error;
}

TEST(CdxDamage, EachFaultIsNamed) {
  const Bytes sound = SoundFile();
  ASSERT_GT(sound.size(), 20'000u);
  // Several cases below write into the root as an interior node. In a leaf the same offsets would
  // hold other fields.
  ASSERT_EQ(sound[Root(sound)] & cdx::kLeafBit, 0) << "the tree must have interior levels";
  struct Case {
    const char* fault;
    const char* says;
    std::function<void(Bytes&)> damage;
  };
  // The offsets follow the node layout: 2 is the key count, 20 to 23 are a leaf's bit widths and
  // entry size, and its entries begin at 24. Leaf entries here are 3 bytes, with the record number
  // in the low 12 bits, so the last case clears one whole byte and the low half of the next.
  const Case cases[] = {
      {"file too short", "too short", [](Bytes& f) { f.resize(1000); }},
      {"directory root off the page grid", "root page offset", [](Bytes& f) { PutLe32(f.data(), 0x401); }},
      {"directory root past the end", "out of range", [](Bytes& f) { PutLe32(f.data(), 0x200000); }},
      {"tag header past the end", "header offset",
       [](Bytes& f) { PutLe16(f.data() + 0x400 + 24, 0xFE00); }},
      {"key length 0", "key length", [](Bytes& f) { PutLe16(f.data() + kTagHeader + 12, 0); }},
      {"key length 300", "key length", [](Bytes& f) { PutLe16(f.data() + kTagHeader + 12, 300); }},
      {"expression pool bounds", "expression pool",
       [](Bytes& f) { PutLe16(f.data() + kTagHeader + 510, 600); }},
      {"bad node attributes", "bad node attributes", [](Bytes& f) { f[Root(f)] = 8; }},
      {"interior with no keys", "does not fit", [](Bytes& f) { PutLe16(f.data() + Root(f) + 2, 0); }},
      {"interior with too many keys", "does not fit",
       [](Bytes& f) { PutLe16(f.data() + Root(f) + 2, 9); }},
      {"child is its own parent", "loop",
       [](Bytes& f) { PutBe32(f.data() + Root(f) + 12 + kKeyLength + 4, Root(f)); }},
      {"child off the page grid", "page boundary",
       [](Bytes& f) { PutBe32(f.data() + Root(f) + 12 + kKeyLength + 4, 0x1234); }},
      {"child in the header", "out of range",
       [](Bytes& f) { PutBe32(f.data() + Root(f) + 12 + kKeyLength + 4, 0x200); }},
      {"children swapped", "out of order",
       [](Bytes& f) {
         std::uint8_t* first = f.data() + Root(f) + 12 + kKeyLength + 4;
         // The next entry's child offset lies one 60-byte entry further on. Only the offsets
         // change places, so the keys in the root no longer match the subtrees below them.
         std::uint8_t* second = first + kKeyLength + 8;
         std::swap_ranges(first, first + 4, second);
       }},
      {"leaf key count past the page", "does not fit",
       [](Bytes& f) { PutLe16(f.data() + FirstLeaf(f) + 2, 200); }},
      {"leaf record bits 0", "make no sense", [](Bytes& f) { f[FirstLeaf(f) + 20] = 0; }},
      {"leaf entry of 9 bytes", "make no sense", [](Bytes& f) { f[FirstLeaf(f) + 23] = 9; }},
      {"leaf bits beyond the entry", "make no sense", [](Bytes& f) { f[FirstLeaf(f) + 21] = 8; }},
      {"first key shares bytes", "do not fit", [](Bytes& f) { f[FirstLeaf(f) + 24 + 2] |= 0x0F; }},
      {"counts longer than the key", "do not fit",
       [](Bytes& f) { f[FirstLeaf(f) + 24 + 3 + 2] = 0xFF; }},
      {"record number 0", "record number 0",
       [](Bytes& f) { f[FirstLeaf(f) + 24] = 0, f[FirstLeaf(f) + 25] &= 0xF0; }},
      {"root cut off the end", "out of range", [](Bytes& f) { f.resize(f.size() - 512); }},
  };
  for (const auto& c : cases) {
    Bytes file = sound;
    c.damage(file);
    bool wrote = false;
    const std::string error = OpenAndWalk(file, wrote);
    // The message must start with the file's name, which also rules out the empty string of a walk
    // without errors.
    EXPECT_EQ(error.rfind("DAMAGED.CDX: ", 0), 0u) << c.fault << ": " << error;
    EXPECT_NE(error.find(c.says), std::string::npos) << c.fault << ": " << error;
    EXPECT_FALSE(wrote) << c.fault;
  }
  bool wrote = false;
  // The undamaged bytes must walk without an error, otherwise the cases above would prove nothing
  // about the damage.
  EXPECT_EQ(OpenAndWalk(sound, wrote), "");
}

TEST(CdxDamage, RandomByteDamageNeverCrashes) {
  const Bytes sound = SoundFile();
  std::mt19937 random(17);
  int refused = 0;
  for (int round = 0; round < 400; ++round) {
    Bytes file = sound;
    const int hits = 1 + static_cast<int>(random() % 8);
    // A hit may write the value already there, so a round need not end in an error. The test asks
    // only that no round changes the file and that at least one is refused.
    for (int i = 0; i < hits; ++i) file[random() % file.size()] = static_cast<std::uint8_t>(random());
    bool wrote = false;
    refused += OpenAndWalk(file, wrote).empty() ? 0 : 1;
    EXPECT_FALSE(wrote);
  }
  EXPECT_GT(refused, 0);
}

}  // namespace
}  // namespace dorva::xbase
