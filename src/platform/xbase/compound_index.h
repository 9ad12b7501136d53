// A compact compound index file (.cdx) of FoxPro 2.x: a tag directory sorted by tag name and,
// for each tag, a B-tree of keys in machine collation (unsigned bytes, equal keys by
// ascending record number). Reads any such file a FoxPro-compatible engine writes; writes
// files such engines accept. Keys are handed in already evaluated: this file knows nothing
// of tables or expressions. Failures are engine errors naming the file: a damaged index, or
// a read or write that failed with an OS error.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/status.h"
#include "platform/files/file_system.h"
#include "platform/xbase/cdx_header.h"
#include "platform/xbase/key_rows.h"
#include "platform/xbase/key_sorter.h"
#include "platform/xbase/row_stream.h"

namespace dorva::xbase {

// The bytes of key rows an index holds in memory for one build before it sorts them in
// runs put aside in a scratch file beside it.
inline constexpr std::size_t kKeyMemory = std::size_t{16} << 20;

enum class KeyType { kCharacter, kNumeric };

struct TagInfo {
  std::string name;            // upper case, as stored in the tag directory
  std::string key_expression;  // exactly as stored, e.g. "UPPER(SUBJ)"
  std::string for_expression;  // empty when the tag has no FOR clause
  int key_length = 0;
  KeyType key_type = KeyType::kCharacter;
  bool unique = false;
  bool descending = false;
  // The collation sequence its header names; no name for machine order. A tag is built with
  // the collation it is given, which this file only records: the keys come ordered by bytes.
  cdx::Collation collation = {};
  // The place of its header in the file, from 1: the order the tags were made in, by which
  // xBase engines number them (SET ORDER TO 1 is the first made). 0 for a new tag, which
  // comes after the others.
  int header_order = 0;
};

struct KeyEntry {
  std::string key;  // exactly key_length bytes (character keys blank-filled)
  std::uint32_t record = 0;
  bool operator==(const KeyEntry&) const = default;
};

// The entries of a tag in walking order (reversed for a descending tag), as a table is
// moved through in that order: held in memory, or for a tag past the key memory read from
// the index file a leaf at a time.
class TagOrder {
 public:
  virtual ~TagOrder() = default;
  virtual std::size_t size() const = 0;
  virtual std::size_t key_length() const = 0;
  // Entry i as a row (key, record BE32), good until the next call.
  virtual Result<const std::uint8_t*> Row(std::size_t i) = 0;
};

class CompoundIndex {
 public:
  // Opens an existing file and reads its tag directory and tag headers. The file is only
  // ever read (a write puts a new file in its place); one that may not be written is read
  // all the same, and `mode` says how a link at the name is taken (see OpenMode).
  // `key_memory` bounds the bytes of keys a build holds in memory (see kKeyMemory).
  static Result<std::unique_ptr<CompoundIndex>> Open(FileSystem& fs, std::string_view path,
                                                     OpenMode mode = OpenMode::kReadWrite,
                                                     std::size_t key_memory = kKeyMemory);
  // Creates a new file holding no tags (an existing file of that name is replaced). Every
  // write of the file puts a complete new image in place of the old one.
  static Result<std::unique_ptr<CompoundIndex>> Create(FileSystem& fs, std::string_view path,
                                                       std::size_t key_memory = kKeyMemory);
  virtual ~CompoundIndex() = default;

  // The tags in tag-directory order (sorted by name); the engine's tag numbers count from 1
  // in this order. Each tag's header_order gives the order of the file.
  virtual const std::vector<TagInfo>& Tags() const = 0;

  // The file does not record a tag's key type, and the trailing bytes cut off its keys are
  // blanks for character keys but 0x00 for numeric ones. Tags read from the file count as
  // character until told otherwise; tell before the tag is read or changed.
  virtual Status SetKeyType(std::string_view tag_name, KeyType type) = 0;

  // Builds (or replaces, by name without regard to case) a tag from the given entries in one
  // pass: sorted here, then written bottom-up. `info.name` is stored upper-cased. A tag
  // replaced keeps its place in the file; a new one takes the place after the others.
  virtual Status BuildTag(const TagInfo& info, std::vector<KeyEntry> entries) = 0;
  // The same from rows of info.key_length bytes, in any order; the cheaper way for many keys.
  virtual Status BuildTag(const TagInfo& info, KeyRows rows) = 0;
  // The same from keys sorted for a tag of that uniqueness; keys put aside in runs stay
  // there, merged as the index is next written.
  virtual Status BuildTag(const TagInfo& info, SortedKeys keys) = 0;

  // The bytes of keys this index holds in memory for one build, and a sorter for the keys
  // of one of its tags that holds `memory` of them and puts the rest aside in runs in the
  // index's scratch file.
  virtual std::size_t key_memory() const = 0;
  virtual KeySorter Sorter(int key_length, bool unique, std::size_t memory) = 0;

  // Every entry of a tag in its walking order (reversed for a descending tag). The tree is
  // checked while it is read: a page out of range, a loop or a bad node is an error.
  virtual Result<std::vector<KeyEntry>> ReadTag(std::string_view tag_name) = 0;
  // The same as rows. Keys that are all on disk (see ReleaseKeys) are not kept here after:
  // they are read from the file, or handed over when held.
  virtual Result<KeyRows> ReadTagRows(std::string_view tag_name) = 0;
  // Every entry of a tag in stored (ascending) order, a block at a time, read from the file
  // as the walk goes where the keys are not held in memory; the tree is checked as it is
  // read, as by ReadTag.
  virtual Result<std::unique_ptr<RowStream>> TagRows(std::string_view tag_name) = 0;
  // The entries a table of `record_count` records is walked in by this tag: checked whole,
  // every record number within the table, and held in memory when they fit the key memory.
  // Keys not yet written are written first when they are too many to hold. Good while the
  // tag's keys stay as they are.
  virtual Result<std::unique_ptr<TagOrder>> ReadOrder(std::string_view tag_name,
                                                      std::uint32_t record_count) = 0;

  // Keeps a tag current: one key added, or one removed (key and record must match). A unique
  // tag that already holds the key value keeps its entry and ignores the new one.
  virtual Status Insert(std::string_view tag_name, const KeyEntry& entry) = 0;
  virtual Status Remove(std::string_view tag_name, const KeyEntry& entry) = 0;
  // Many keys added at once, in any order; one already held (key and record) is ignored, as
  // Insert ignores a unique tag's repeated key value.
  virtual Status AddKeys(std::string_view tag_name, KeyRows rows) = 0;
  // The same from keys sorted for a tag of its uniqueness; keys put aside in runs, or too
  // many to merge in memory, are merged as the index is next written.
  virtual Status AddKeys(std::string_view tag_name, SortedKeys keys) = 0;

  // Puts every change on disk (and, with sync, on stable storage). Until then BuildTag,
  // Insert and Remove change only memory; changes not flushed are lost when the object goes.
  virtual Status Flush(bool sync) = 0;
  // Frees the keys held in memory for every tag whose keys are all on disk (as after a
  // Flush); a tag reads them back from the file when it is next used.
  virtual void ReleaseKeys() = 0;
};

}  // namespace dorva::xbase
