#include "support/cdx_test_support.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

#include "platform/xbase/cdx_format.h"
#include "platform/xbase/cdx_key_list.h"
#include "platform/xbase/cdx_keys.h"

namespace dorva::xbase::testing {

namespace {
// A key as the expected orders show it: in double quotes, other bytes as \xHH.
std::string Unescape(std::string_view quoted) {
  std::string key;
  for (std::size_t i = 0; i < quoted.size(); ++i) {
    if (quoted[i] == '\\' && i + 1 < quoted.size() && quoted[i + 1] == 'x' &&
        i + 3 < quoted.size()) {
      key += static_cast<char>(std::stoi(std::string(quoted.substr(i + 2, 2)), nullptr, 16));
      i += 3;
    } else if (quoted[i] == '\\' && i + 1 < quoted.size()) {
      key += quoted[++i];
    } else {
      key += quoted[i];
    }
  }
  return key;
}
}  // namespace

std::vector<ExpectedTag> ReadExpectedOrders(const std::string& path) {
  std::ifstream in(path);
  std::vector<ExpectedTag> tags;
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("[tag ", 0) == 0) {
      ExpectedTag tag;
      const auto end = line.find(' ', 5);
      tag.name = line.substr(5, end - 5);
      tag.numeric = line.find("key=UPPER(") == std::string::npos;
      tags.push_back(tag);
      continue;
    }
    if (tags.empty() || line.empty() || !std::isdigit(static_cast<unsigned char>(line[0])))
      continue;
    std::istringstream fields(line);
    std::string pos, del;
    std::uint32_t record = 0;
    fields >> pos >> record >> del;
    const auto rest = line.substr(static_cast<std::size_t>(fields.tellg()) + 1);
    std::string key;
    if (tags.back().numeric) {
      key = NumericKey(std::stod(rest));
    } else {
      const auto close = rest.find("\" | ");
      key = Unescape(std::string_view(rest).substr(1, close - 1));
    }
    tags.back().entries.push_back({key, record});
  }
  return tags;
}

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void PutFile(MemoryFileSystem& fs, const std::string& path,
             const std::vector<std::uint8_t>& bytes) {
  fs.AddFile(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::vector<std::uint8_t> FileBytes(const MemoryFileSystem& fs, const std::string& path) {
  const std::string contents = fs.Contents(path);
  return {contents.begin(), contents.end()};
}

void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

std::uint32_t DbfRecordCount(const std::string& path) {
  const auto bytes = ReadBytes(path);
  return bytes.size() < 8 ? 0 : cdx::Le32(bytes.data() + 4);
}

std::vector<std::uint32_t> Records(const std::vector<KeyEntry>& entries) {
  std::vector<std::uint32_t> records;
  records.reserve(entries.size());
  for (const auto& e : entries) records.push_back(e.record);
  return records;
}

std::vector<KeyEntry> GeneratedKeys(std::size_t count, int width, int letters,
                                    std::uint32_t records, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<KeyEntry> entries;
  for (std::size_t n = 0; n < count; ++n) {
    std::string key(static_cast<std::size_t>(width), ' ');
    const std::size_t length = random() % (key.size() + 1);
    const std::size_t shared = random() % 2 ? std::min<std::size_t>(4, length) : 0;
    for (std::size_t i = 0; i < length; ++i) {
      key[i] = i < shared ? "RE: "[i]
                          : static_cast<char>(0x41 + 0x5F * (random() % 2) +
                                              random() % static_cast<unsigned>(letters));
    }
    entries.push_back({key, 1 + static_cast<std::uint32_t>(random() % records)});
  }
  return entries;
}

std::vector<KeyEntry> SortedDistinct(std::vector<KeyEntry> entries, bool unique) {
  std::sort(entries.begin(), entries.end(), cdx::EntryLess);
  entries.erase(std::unique(entries.begin(), entries.end(),
                            [&](const KeyEntry& a, const KeyEntry& b) {
                              return a.key == b.key && (unique || a.record == b.record);
                            }),
                entries.end());
  return entries;
}

std::string ScratchDir(const std::string& name) {
  const std::filesystem::path dir = std::filesystem::path(DORVA_BINARY_DIR) / "scratch" / name;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir.string();
}

std::vector<std::vector<std::uint32_t>> XBaseOrders(const std::string& file,
                                                    const std::vector<OracleTag>& tags) {
  std::string command = "perl " DORVA_SOURCE_DIR "/tests/oracles/tag_order.pl '" + file + "'";
  for (const auto& tag : tags) command += " '" + tag.name + (tag.numeric ? ":num'" : "'");
  FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return {};
  std::vector<std::vector<std::uint32_t>> orders;
  std::string line;
  for (int c; (c = std::fgetc(pipe)) != EOF;) {
    if (c != '\n') {
      line += static_cast<char>(c);
      continue;
    }
    std::istringstream records(line);
    orders.emplace_back();
    for (std::uint32_t record; records >> record;) orders.back().push_back(record);
    line.clear();
  }
  if (::pclose(pipe) != 0) return {};
  return orders;
}

// ---- layout check -------------------------------------------------------------------

namespace {
using namespace cdx;

class LayoutCheck {
 public:
  LayoutCheck(const std::vector<std::uint8_t>& file, int key_length, std::uint8_t fill)
      : file_(file), key_length_(key_length), fill_(fill) {}

  std::string Run(std::uint32_t root) {
    KeyEntry last;
    Visit(root, 0, true, last);
    for (const auto& level : levels_) {
      for (std::size_t i = 0; i < level.size(); ++i) {
        const std::uint8_t* p = file_.data() + level[i];
        const std::uint32_t left = i > 0 ? level[i - 1] : kNoPage;
        const std::uint32_t right = i + 1 < level.size() ? level[i + 1] : kNoPage;
        if (Le32(p + 4) != left || Le32(p + 8) != right) Problem("sibling links", level[i]);
      }
    }
    std::uint32_t max_record = 0;
    for (auto r : records_) max_record = std::max(max_record, r);
    const int expected = LeafBitsFor(key_length_, max_record).entry_bytes;
    for (int bytes : entry_sizes_) {
      if (bytes != expected) Problem("entry size " + std::to_string(bytes), 0);
    }
    return problems_;
  }

 private:
  void Problem(const std::string& what, std::uint32_t page) {
    problems_ += what + " at page " + std::to_string(page) + "\n";
  }

  void Visit(std::uint32_t offset, std::size_t depth, bool root, KeyEntry& last) {
    if (offset % kPageSize != 0 || offset + kPageSize > file_.size() || depth > 20) {
      return Problem("bad page", offset);
    }
    if (levels_.size() <= depth) levels_.resize(depth + 1);
    levels_[depth].push_back(offset);
    const std::uint8_t* p = file_.data() + offset;
    const int attributes = Le16(p);
    if (((attributes & kRootBit) != 0) != root) Problem("root bit", offset);
    if (attributes & kLeafBit) {
      if (leaf_depth_ >= 0 && static_cast<std::size_t>(leaf_depth_) != depth)
        Problem("leaf depth", offset);
      leaf_depth_ = static_cast<int>(depth);
      return Leaf(offset, p, last);
    }
    const int count = Le16(p + 2);
    for (int i = 0; i < count; ++i) {
      const std::uint8_t* e = p + kNodeHeaderSize + i * InteriorEntrySize(key_length_);
      KeyEntry child_last;
      Visit(Be32(e + key_length_ + 4), depth + 1, false, child_last);
      if (std::string(reinterpret_cast<const char*>(e), key_length_) != child_last.key ||
          Be32(e + key_length_) != child_last.record) {
        Problem("interior entry not the child's last key", offset);
      }
      last = child_last;
    }
  }

  void Leaf(std::uint32_t offset, const std::uint8_t* p, KeyEntry& last) {
    const int count = Le16(p + 2);
    const int rbits = p[20], dbits = p[21], tbits = p[22], bytes = p[23];
    entry_sizes_.push_back(bytes);
    const int count_bits = std::bit_width(static_cast<unsigned>(key_length_));
    if (dbits != count_bits || tbits != count_bits || rbits != 8 * bytes - 2 * count_bits ||
        Le32(p + 14) != (std::uint64_t{1} << rbits) - 1 || p[18] != (1 << dbits) - 1 ||
        p[19] != (1 << tbits) - 1) {
      Problem("leaf bit parameters", offset);
    }
    int key_end = kPageSize;
    std::string previous;
    for (int i = 0; i < count; ++i) {
      std::uint64_t v = 0;
      for (int b = bytes - 1; b >= 0; --b) v = v << 8 | p[kLeafHeaderSize + i * bytes + b];
      const auto record = static_cast<std::uint32_t>(v & ((std::uint64_t{1} << rbits) - 1));
      const int dup = static_cast<int>(v >> rbits & ((1u << dbits) - 1));
      const int trail = static_cast<int>(v >> (rbits + dbits) & ((1u << tbits) - 1));
      const int stored = key_length_ - dup - trail;
      key_end -= stored;
      std::string key = previous.substr(0, dup);
      key.append(reinterpret_cast<const char*>(p + key_end), stored);
      key.append(trail, static_cast<char>(fill_));
      int fill_run = 0;
      while (fill_run < key_length_ &&
             static_cast<std::uint8_t>(key[key_length_ - 1 - fill_run]) == fill_)
        ++fill_run;
      int prefix = 0;
      while (i > 0 && prefix < key_length_ && key[prefix] == previous[prefix]) ++prefix;
      if (trail != fill_run || dup != std::min(prefix, key_length_ - trail)) {
        Problem("entry " + std::to_string(i) + " counts not maximal", offset);
      }
      previous = key;
      records_.push_back(record);
      last = {key, record};
    }
    if (Le16(p + 12) != key_end - (kLeafHeaderSize + count * bytes)) Problem("free bytes", offset);
  }

  const std::vector<std::uint8_t>& file_;
  int key_length_;
  std::uint8_t fill_;
  std::vector<std::vector<std::uint32_t>> levels_;
  std::vector<std::uint32_t> records_;
  std::vector<int> entry_sizes_;
  int leaf_depth_ = -1;
  std::string problems_;
};
}  // namespace

std::string CheckBulkLayout(const std::vector<std::uint8_t>& file,
                            const std::vector<bool>& numeric_tags) {
  if (file.size() % kPageSize != 0 || file.size() < kHeaderSize + kPageSize) return "file size\n";
  std::string problems = LayoutCheck(file, kDirectoryKeyLength, ' ').Run(Le32(file.data()));
  if (file[14] != kDirectoryOptions || file[15] != kSignature) problems += "directory options\n";
  // The directory's record numbers are the tag header offsets, in name order.
  std::vector<std::uint32_t> headers;
  std::uint32_t at = Le32(file.data());
  while ((Le16(file.data() + at) & kLeafBit) == 0) {
    at = Be32(file.data() + at + kNodeHeaderSize + kDirectoryKeyLength + 4);
  }
  for (;;) {
    const std::uint8_t* p = file.data() + at;
    const int bytes = p[23], rbits = p[20];
    for (int i = 0; i < Le16(p + 2); ++i) {
      std::uint64_t v = 0;
      for (int b = bytes - 1; b >= 0; --b) v = v << 8 | p[kLeafHeaderSize + i * bytes + b];
      headers.push_back(static_cast<std::uint32_t>(v & ((std::uint64_t{1} << rbits) - 1)));
    }
    if (Le32(p + 8) == kNoPage) break;
    at = Le32(p + 8);
  }
  if (headers.size() != numeric_tags.size()) return problems + "tag count\n";
  for (std::size_t i = 0; i < headers.size(); ++i) {
    const std::uint8_t* h = file.data() + headers[i];
    if ((h[14] & 0xF6) != kOptionsBase || h[15] != kSignature) problems += "tag options\n";
    problems += LayoutCheck(file, Le16(h + 12), numeric_tags[i] ? 0 : ' ').Run(Le32(h));
  }
  return problems;
}

}  // namespace dorva::xbase::testing
