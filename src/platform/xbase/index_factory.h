// Where the work areas get their compound index files from: the .cdx files themselves, or an
// in-memory stand-in in tests of the work areas.
#pragma once

#include <memory>
#include <string_view>

#include "platform/files/file_system.h"
#include "platform/xbase/compound_index.h"

namespace dorva::xbase {

class IndexFactory {
 public:
  virtual ~IndexFactory() = default;
  virtual IndexResult<std::unique_ptr<CompoundIndex>> Open(FileSystem& fs,
                                                           std::string_view path) = 0;
  virtual IndexResult<std::unique_ptr<CompoundIndex>> Create(FileSystem& fs,
                                                             std::string_view path) = 0;
};

// The compound index files on disk.
IndexFactory& CdxIndexFiles();

}  // namespace dorva::xbase
