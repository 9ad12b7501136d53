#include "tool/output_file.h"

#include <cerrno>
#include <filesystem>

#include "platform/files/posix_file_system.h"

namespace dorva::tool {

namespace {

// Whether an output is written where it is rather than under a draft name: a device or a
// pipe (/dev/null, /dev/stdout) is no file to replace.
bool IsSpecialFile(const std::string& path) {
  std::error_code ignored;
  const auto status = std::filesystem::status(path, ignored);
  return std::filesystem::exists(status) && !std::filesystem::is_regular_file(status) &&
         !std::filesystem::is_directory(status);
}

// The error of the stdio call that just failed; a failure without one is told as EIO.
int StreamError() { return errno != 0 ? errno : EIO; }

}  // namespace

Result<std::unique_ptr<OutputFile>> OutputFile::Open(FileSystem& fs, const std::string& name) {
  std::unique_ptr<OutputFile> out(new OutputFile(fs, name.empty() ? "standard output" : name));
  if (name.empty()) {
    out->stream_ = stdout;
    return out;
  }
  if (IsSpecialFile(name)) {
    out->stream_ = std::fopen(name.c_str(), "wb");
    if (!out->stream_) return Status::OsError(StreamError(), name);
    return out;
  }
  out->target_ = FollowLinks(name);
  out->draft_name_ = out->target_ + ".part";
  OpenedFile created = fs.Create(out->draft_name_);
  if (!created.ok()) return created.status();
  out->draft_ = std::move(*created);
  return out;
}

OutputFile::~OutputFile() {
  if (stream_ && stream_ != stdout) std::fclose(stream_);
  if (draft_) {
    draft_.reset();
    IgnoreResult(fs_.Delete(draft_name_),
                 "an unfinished draft is no one's; nothing is left to tell");
  }
}

Status OutputFile::StreamFailure(int error) const {
  return Status::OsError(error, name_, "cannot be written: " + SystemReason(error));
}

Status OutputFile::Write(std::span<const std::uint8_t> bytes) {
  if (!translation_) return WriteOut(bytes);
  const std::string translated =
      translation_->Translate({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
  return WriteOut({reinterpret_cast<const std::uint8_t*>(translated.data()), translated.size()});
}

Status OutputFile::WriteOut(std::span<const std::uint8_t> bytes) {
  if (!failure_.ok() || bytes.empty()) return failure_;
  if (stream_) {
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), stream_) != bytes.size()) {
      failure_ = StreamFailure(StreamError());
    }
    return failure_;
  }
  if (Status written = draft_->Write(written_, bytes); !written.ok()) {
    failure_ = Status::OsError(written.os_error(), draft_name_);
    return failure_;
  }
  written_ += bytes.size();
  return failure_;
}

Status OutputFile::Commit() {
  if (translation_) {
    const std::string rest = translation_->Finish();
    const Status written =
        WriteOut({reinterpret_cast<const std::uint8_t*>(rest.data()), rest.size()});
    if (!written.ok()) return written;
  }
  if (!failure_.ok()) return failure_;
  if (stream_) {
    errno = 0;
    const bool flushed = std::fflush(stream_) == 0 && std::ferror(stream_) == 0;
    const int error = StreamError();
    const bool closed = stream_ == stdout || std::fclose(stream_) == 0;
    if (stream_ != stdout) stream_ = nullptr;
    if (!flushed || !closed) failure_ = StreamFailure(error);
    return failure_;
  }
  if (Status synced = draft_->Sync(); !synced.ok()) {
    failure_ = Status::OsError(synced.os_error(), draft_name_);
    return failure_;
  }
  draft_.reset();
  if (Status renamed = fs_.Replace(draft_name_, target_); !renamed.ok()) {
    failure_ = Status::OsError(renamed.os_error(), name_);
    IgnoreResult(fs_.Delete(draft_name_), "the failed rename is what is reported");
    return failure_;
  }
  return failure_;
}

}  // namespace dorva::tool
