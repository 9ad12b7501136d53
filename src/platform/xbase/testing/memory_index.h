// A compound index kept in memory, for tests of the work areas that must not depend on the
// .cdx format. Indexes live as long as the factory, under their paths; creating one also
// creates an empty file of that name so that existence checks behave as on disk.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "platform/xbase/index_factory.h"

namespace dorva::xbase::testing {

struct MemoryIndexData {
  std::vector<TagInfo> tags;                           // sorted by name
  std::map<std::string, std::vector<KeyEntry>> keys;   // by tag name, sorted
};

class MemoryIndexFactory final : public IndexFactory {
 public:
  IndexResult<std::unique_ptr<CompoundIndex>> Open(FileSystem& fs,
                                                   std::string_view path) override;
  IndexResult<std::unique_ptr<CompoundIndex>> Create(FileSystem& fs,
                                                     std::string_view path) override;
  MemoryIndexData* Find(std::string_view path);

 private:
  std::map<std::string, std::shared_ptr<MemoryIndexData>, std::less<>> files_;
};

}  // namespace dorva::xbase::testing
