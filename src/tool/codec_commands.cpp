// implode and explode: the codec from a file or standard input to a file or standard
// output, any length. An output file is written under a draft name and takes its name once
// the input has been read whole, so a failed read leaves it as it was.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "tool/commands.h"
#include "tool/table_support.h"
#include "platform/codec/codec.h"
#include "platform/codec/codec_work_area.h"
#include "platform/console/terminal_size.h"
#include "platform/files/posix_file_system.h"

namespace dorva::tool {
namespace {

class FileSource : public codec::ByteSource {
 public:
  explicit FileSource(std::FILE* file) : file_(file) {}
  std::size_t Read(std::span<std::uint8_t> buffer) override {
    return std::fread(buffer.data(), 1, buffer.size(), file_);
  }
  bool failed() const { return std::ferror(file_) != 0; }

 private:
  std::FILE* file_;
};

class FileSink : public codec::ByteSink {
 public:
  explicit FileSink(std::FILE* file) : file_(file) {}
  // A failed write stops the codec: nothing more is written after it.
  Status Write(std::span<const std::uint8_t> bytes) override {
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) failed_ = true;
    return failed_ ? Status::OsError(EIO) : Status::Ok();
  }
  bool Finish() { return std::fflush(file_) == 0 && !failed_; }

 private:
  std::FILE* file_;
  bool failed_ = false;
};

constexpr char kImplodeHelp[] =
    "Usage: dorva-tool implode [-a] [-d 1024|2048|4096] [IN [OUT]]\n"
    "Compresses IN (standard input when absent or -) to OUT (standard output when absent)\n"
    "as a memo stream. Compressed bytes are not written to a terminal.\n\n"
    "  -a        code literal bytes with the ASCII table (default: binary)\n"
    "  -d SIZE   dictionary size in bytes (default: 4096)\n";

constexpr char kExplodeHelp[] =
    "Usage: dorva-tool explode [IN [OUT]]\n"
    "Decompresses a memo stream from IN (standard input when absent or -) to OUT (standard\n"
    "output when absent). A stream that is cut short or damaged still gives the text\n"
    "decoded before the fault, and exit status 1.\n";

constexpr OptionSpec kImplodeOptions[] = {{"-a", "-a", false}, {"-d", "-d", true}};

// The files of one codec run, opened, and the draft that becomes OUT.
class CodecFiles {
 public:
  explicit CodecFiles(const char* command) : command_(command) {}
  ~CodecFiles() {
    if (in_ && in_ != stdin) std::fclose(in_);
    if (out_ && out_ != stdout) {
      std::fclose(out_);
      if (!special_) std::remove(draft_.c_str());
    }
  }

  // false after an error line; `status` then says how the run ends.
  bool Open(const std::vector<std::string>& operands, bool compressed_output, int& status) {
    status = kToolFileError;
    const std::string in_name = operands.empty() ? "-" : operands[0];
    out_name_ = operands.size() > 1 ? operands[1] : "";
    std::error_code ignored;
    if (!out_name_.empty() && in_name != "-" &&
        std::filesystem::equivalent(in_name, out_name_, ignored)) {
      std::fprintf(stderr, "dorva-tool %s: %s: input and output are the same file\n", command_,
                   out_name_.c_str());
      status = kToolFault;
      return false;
    }
    if (out_name_.empty() && compressed_output && console::IsTerminal(1)) {
      std::fprintf(stderr,
                   "dorva-tool %s: compressed data not written to a terminal; name OUT or "
                   "redirect standard output\n",
                   command_);
      status = kToolFault;
      return false;
    }
    in_ = in_name == "-" ? stdin : std::fopen(in_name.c_str(), "rb");
    if (!in_) return Fail(in_name);
    in_label_ = in_name == "-" ? "standard input" : in_name;
    if (out_name_.empty()) {
      out_ = stdout;
      return true;
    }
    if (IsSpecialFile(out_name_)) {  // written where it is, as standard output is
      out_ = std::fopen(out_name_.c_str(), "wb");
      if (!out_) return Fail(out_name_);
      special_ = true;
      return true;
    }
    // A link the user named is written through; the draft beside its target never is.
    target_ = FollowLinks(out_name_);
    draft_ = target_ + ".part";
    out_ = CreateFreshStream(draft_);
    if (!out_) return Fail(draft_);
    return true;
  }

  std::FILE* in() { return in_; }
  std::FILE* out() { return out_; }

  // After the codec: the output whole and in place, or an error line and 2.
  int Close(bool read_failed, bool write_failed) {
    if (read_failed) {
      std::fprintf(stderr, "dorva-tool %s: %s: cannot be read\n", command_, in_label_.c_str());
      return kToolFileError;
    }
    if (out_ == stdout) {
      if (!write_failed) return kToolOk;
      std::fprintf(stderr, "dorva-tool %s: standard output: cannot be written\n", command_);
      return kToolFileError;
    }
    const bool closed = std::fclose(out_) == 0;
    out_ = nullptr;
    if (special_ && (write_failed || !closed)) {
      std::fprintf(stderr, "dorva-tool %s: %s: cannot be written\n", command_, out_name_.c_str());
      return kToolFileError;
    }
    if (special_) return kToolOk;
    if (write_failed || !closed || std::rename(draft_.c_str(), target_.c_str()) != 0) {
      const int error = errno;
      std::remove(draft_.c_str());
      std::fprintf(stderr, "dorva-tool %s: %s: %s\n", command_, out_name_.c_str(),
                   std::strerror(error));
      return kToolFileError;
    }
    return kToolOk;
  }

 private:
  bool Fail(const std::string& name) {
    std::fprintf(stderr, "dorva-tool %s: %s: %s\n", command_, name.c_str(), std::strerror(errno));
    return false;
  }

  const char* command_;
  std::FILE* in_ = nullptr;
  std::FILE* out_ = nullptr;
  std::string in_label_;
  std::string out_name_;
  std::string target_;  // where out_name_ leads
  std::string draft_;
  bool special_ = false;
};

std::unique_ptr<codec::CodecWorkArea> WorkArea(const char* command) {
  auto work = codec::ReserveCodecWorkArea();
  if (!work) std::fprintf(stderr, "dorva-tool %s: not enough memory for the codec\n", command);
  return work;
}

std::optional<codec::DictionarySize> Dictionary(std::string_view size) {
  if (size == "1024") return codec::DictionarySize::k1024;
  if (size == "2048") return codec::DictionarySize::k2048;
  if (size == "4096") return codec::DictionarySize::k4096;
  return std::nullopt;
}

}  // namespace

int RunImplode(Args args) {
  std::string complaint;
  const std::optional<CommandLine> line = ReadCommandLine(args, kImplodeOptions, complaint);
  if (!line) return BadCommandUsage("implode", complaint, kImplodeHelp);
  if (line->help) {
    std::fputs(kImplodeHelp, stdout);
    return kToolOk;
  }
  if (line->operands.size() > 2) return BadCommandUsage("implode", "too many files", kImplodeHelp);
  codec::ImplodeSettings settings;
  if (line->Has("-a")) settings.coding = codec::LiteralCoding::kAscii;
  if (line->Has("-d")) {
    const std::optional<codec::DictionarySize> size = Dictionary(line->Value("-d"));
    if (!size) {
      return BadCommandUsage("implode",
                             "dictionary size " + line->Value("-d") + " is not 1024, 2048 or 4096",
                             kImplodeHelp);
    }
    settings.dictionary = *size;
  }
  CodecFiles files("implode");
  int status = kToolOk;
  if (!files.Open(line->operands, true, status)) return status;
  auto work = WorkArea("implode");
  if (!work) return kToolFileError;
  FileSource source(files.in());
  FileSink sink(files.out());
  const bool whole = codec::Implode(source, sink, *work, settings).ok();
  const bool written = sink.Finish() && whole;
  return files.Close(source.failed(), !written);
}

int RunExplode(Args args) {
  std::string complaint;
  const std::optional<CommandLine> line = ReadCommandLine(args, {}, complaint);
  if (!line) return BadCommandUsage("explode", complaint, kExplodeHelp);
  if (line->help) {
    std::fputs(kExplodeHelp, stdout);
    return kToolOk;
  }
  if (line->operands.size() > 2) return BadCommandUsage("explode", "too many files", kExplodeHelp);
  CodecFiles files("explode");
  int status = kToolOk;
  if (!files.Open(line->operands, false, status)) return status;
  auto work = WorkArea("explode");
  if (!work) return kToolFileError;
  FileSource source(files.in());
  FileSink sink(files.out());
  const codec::ExplodeEnd end = codec::Explode(source, sink, *work);
  const bool written = sink.Finish() && end != codec::ExplodeEnd::kOutputRefused;
  if (const int closed = files.Close(source.failed(), !written); closed != kToolOk) {
    return closed;
  }
  switch (end) {
    case codec::ExplodeEnd::kEndCode:
      return kToolOk;
    case codec::ExplodeEnd::kInputExhausted:
      std::fprintf(stderr, "dorva-tool explode: the stream ends before its end code (cut short)\n");
      return kToolFault;
    case codec::ExplodeEnd::kDamaged:
      std::fprintf(stderr,
                   "dorva-tool explode: damaged stream (a copy reaches before the start of the "
                   "text)\n");
      return kToolFault;
    case codec::ExplodeEnd::kBadHeader:
      std::fprintf(stderr,
                   "dorva-tool explode: not a memo stream (the header is not 00/01 then "
                   "04/05/06)\n");
      return kToolFault;
    case codec::ExplodeEnd::kOutputRefused:
      return kToolFileError;  // reported when the files were closed
  }
  return kToolFault;
}

}  // namespace dorva::tool
