#include "platform/xbase/index_factory.h"

namespace dorva::xbase {

namespace {

class CdxFiles final : public IndexFactory {
 public:
  IndexResult<std::unique_ptr<CompoundIndex>> Open(FileSystem& fs,
                                                   std::string_view path) override {
    return CompoundIndex::Open(fs, path);
  }
  IndexResult<std::unique_ptr<CompoundIndex>> Create(FileSystem& fs,
                                                     std::string_view path) override {
    return CompoundIndex::Create(fs, path);
  }
};

}  // namespace

IndexFactory& CdxIndexFiles() {
  static CdxFiles files;
  return files;
}

}  // namespace dorva::xbase
