// The scratch file of an index: runs of sorted keys put aside while its tags are built, in
// the index's own directory. The file is created fresh when the first run is written (never
// through a link, never over another file) and removed as soon as no run written to it is
// held, at the latest when its last owner goes. A scratch file that a stopped process left
// behind is removed when its index is next opened or created.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

#include "platform/base/status.h"
#include "platform/files/file_system.h"

namespace dorva::xbase {

class ScratchFile;

// The stretch of the scratch file one run fills; the file is kept while any is held.
class ScratchRun {
 public:
  ScratchRun() = default;
  ScratchRun(ScratchRun&& other) noexcept { *this = std::move(other); }
  ScratchRun& operator=(ScratchRun&& other) noexcept;
  ~ScratchRun() { Drop(); }

  std::uint64_t size() const { return size_; }
  // buffer.size() bytes from `at` bytes into the run.
  Status Read(std::uint64_t at, std::span<std::uint8_t> buffer) const;

 private:
  friend class ScratchFile;
  ScratchRun(std::shared_ptr<ScratchFile> file, std::uint64_t offset, std::uint64_t size)
      : file_(std::move(file)), offset_(offset), size_(size) {}
  void Drop();

  std::shared_ptr<ScratchFile> file_;
  std::uint64_t offset_ = 0;
  std::uint64_t size_ = 0;
};

class ScratchFile : public std::enable_shared_from_this<ScratchFile> {
 public:
  // The scratch file of the index at `index_path`; nothing is created yet.
  static std::shared_ptr<ScratchFile> For(FileSystem& fs, std::string_view index_path) {
    return std::make_shared<ScratchFile>(fs, PathFor(index_path));
  }
  static std::string PathFor(std::string_view index_path) {
    return std::string(index_path) + "~K";
  }
  // Removes what a stopped process may have left under that index's scratch name.
  static void RemoveLeftOver(FileSystem& fs, std::string_view index_path);

  ScratchFile(FileSystem& fs, std::string path) : fs_(fs), path_(std::move(path)) {}
  ~ScratchFile();
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  const std::string& path() const { return path_; }

  // One run being written: its pieces in turn, then Finish. Runs are written one at a time;
  // a writer started while another is open waits for it to finish or go.
  class RunWriter {
   public:
    RunWriter(RunWriter&&) = default;
    ~RunWriter();
    Status Write(std::span<const std::uint8_t> bytes);
    // The run written; the first failed write instead, the run then dropped.
    Result<ScratchRun> Finish();

   private:
    friend class ScratchFile;
    RunWriter(std::shared_ptr<ScratchFile> file, std::unique_lock<std::mutex> lock);
    std::shared_ptr<ScratchFile> file_;
    std::unique_lock<std::mutex> lock_;
    std::uint64_t start_ = 0;
    Status status_;
  };
  RunWriter StartRun();

 private:
  friend class ScratchRun;
  Status Read(std::uint64_t offset, std::span<std::uint8_t> buffer);
  void Release();  // one run fewer; the file goes with the last

  FileSystem& fs_;
  std::string path_;
  std::mutex writing_;      // held by the open RunWriter
  std::mutex runs_mutex_;   // guards the fields below
  std::unique_ptr<RandomAccessFile> file_;
  std::uint64_t end_ = 0;  // where the next run starts
  int runs_ = 0;           // runs held, with the one being written
};

}  // namespace dorva::xbase
