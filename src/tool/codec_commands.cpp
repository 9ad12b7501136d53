// implode and explode: the codec from a file or standard input to a file or standard
// output, any length. An output file is written under a draft name and takes its name once
// the input has been read whole, so a failed read leaves it as it was.
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/codec/codec.h"
#include "platform/codec/codec_work_area.h"
#include "platform/console/terminal_size.h"
#include "tool/commands.h"
#include "tool/error_line.h"
#include "tool/output_file.h"

namespace dorva::tool {
namespace {

// Standard input, or a file the user named.
class FileSource : public codec::ByteSource {
 public:
  explicit FileSource(std::FILE* file) : file_(file) {}
  std::size_t Read(std::span<std::uint8_t> buffer) override {
    errno = 0;
    const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), file_);
    if (n < buffer.size() && std::ferror(file_) && error_ == 0) error_ = errno != 0 ? errno : EIO;
    return n;
  }
  // 0 while every read succeeded.
  int error() const { return error_; }

 private:
  std::FILE* file_;
  int error_ = 0;
};

// A failed write stops the codec: nothing more is written after it.
class OutputSink : public codec::ByteSink {
 public:
  explicit OutputSink(OutputFile& out) : out_(out) {}
  Status Write(std::span<const std::uint8_t> bytes) override {
    failure_ = out_.Write(bytes);
    return failure_;
  }
  // The failure of the write the codec stopped at; success while none failed.
  const Status& failure() const { return failure_; }

 private:
  OutputFile& out_;
  Status failure_;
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

// The files of one codec run, opened: IN, and OUT written through an OutputFile.
class CodecFiles {
 public:
  ~CodecFiles() {
    if (in_ && in_ != stdin) std::fclose(in_);
  }

  // Both files open; why not otherwise.
  Status Open(FileSystem& fs, const std::vector<std::string>& operands, bool compressed_output) {
    const std::string in_name = operands.empty() ? "-" : operands[0];
    const std::string out_name = operands.size() > 1 ? operands[1] : "";
    std::error_code ignored;
    if (!out_name.empty() && in_name != "-" &&
        std::filesystem::equivalent(in_name, out_name, ignored)) {
      return Status::Fault(out_name, "input and output are the same file");
    }
    if (out_name.empty() && compressed_output && console::IsTerminal(1)) {
      return Status::Fault({},
                           "compressed data not written to a terminal; name OUT or redirect "
                           "standard output");
    }
    in_ = in_name == "-" ? stdin : std::fopen(in_name.c_str(), "rb");
    if (!in_) return Status::OsError(errno, in_name);
    in_label_ = in_name == "-" ? "standard input" : in_name;
    Result<std::unique_ptr<OutputFile>> out = OutputFile::Open(fs, out_name);
    if (!out.ok()) return out.status();
    out_ = std::move(*out);
    return Status::Ok();
  }

  std::FILE* in() { return in_; }
  OutputFile& out() { return *out_; }

  // After the codec: the output whole and in place, or why not. A file that could not be
  // written is named as the user named it, whichever step of its writing failed.
  Status Close(const FileSource& source, const Status& written) {
    if (source.error() != 0) return Status::OsError(source.error(), in_label_, "cannot be read");
    const Status closed = written.ok() ? out_->Commit() : written;
    if (closed.ok() || !closed.message().empty()) return closed;
    return Status::OsError(closed.os_error(), out_->name());
  }

 private:
  std::FILE* in_ = nullptr;
  std::string in_label_;
  std::unique_ptr<OutputFile> out_;
};

std::optional<codec::DictionarySize> Dictionary(std::string_view size) {
  if (size == "1024") return codec::DictionarySize::k1024;
  if (size == "2048") return codec::DictionarySize::k2048;
  if (size == "4096") return codec::DictionarySize::k4096;
  return std::nullopt;
}

// Why a stream did not explode whole; success for one that did.
Status StreamFault(codec::ExplodeEnd end) {
  switch (end) {
    case codec::ExplodeEnd::kEndCode:
    case codec::ExplodeEnd::kOutputRefused:  // told when the files were closed
      return Status::Ok();
    case codec::ExplodeEnd::kInputExhausted:
      return Status::Fault({}, "the stream ends before its end code (cut short)");
    case codec::ExplodeEnd::kDamaged:
      return Status::Fault({}, "damaged stream (a copy reaches before the start of the text)");
    case codec::ExplodeEnd::kBadHeader:
      return Status::Fault({}, "not a memo stream (the header is not 00/01 then 04/05/06)");
  }
  return Status::Fault({}, "damaged stream");
}

int RunImplode(FileSystem& fs, const CommandLine& line) {
  codec::ImplodeSettings settings;
  if (line.Has("-a")) settings.coding = codec::LiteralCoding::kAscii;
  if (line.Has("-d")) {
    const std::optional<codec::DictionarySize> size = Dictionary(line.Value("-d"));
    if (!size) {
      return BadUsage(kImplodeCommand,
                      "dictionary size " + line.Value("-d") + " is not 1024, 2048 or 4096");
    }
    settings.dictionary = *size;
  }
  CodecFiles files;
  if (Status opened = files.Open(fs, line.operands, true); !opened.ok()) {
    return Fail("implode", opened);
  }
  auto work = codec::ReserveCodecWorkArea();
  if (!work) return Fail("implode", CodecMemoryShort());
  FileSource source(files.in());
  OutputSink sink(files.out());
  const Status imploded = codec::Implode(source, sink, *work, settings);
  if (Status closed = files.Close(source, imploded); !closed.ok()) return Fail("implode", closed);
  return kToolOk;
}

int RunExplode(FileSystem& fs, const CommandLine& line) {
  CodecFiles files;
  if (Status opened = files.Open(fs, line.operands, false); !opened.ok()) {
    return Fail("explode", opened);
  }
  auto work = codec::ReserveCodecWorkArea();
  if (!work) return Fail("explode", CodecMemoryShort());
  FileSource source(files.in());
  OutputSink sink(files.out());
  const codec::ExplodeEnd end = codec::Explode(source, sink, *work);
  if (Status closed = files.Close(source, sink.failure()); !closed.ok()) {
    return Fail("explode", closed);
  }
  if (Status fault = StreamFault(end); !fault.ok()) return Fail("explode", fault);
  return kToolOk;
}

}  // namespace

const Command kImplodeCommand = {
    .name = "implode",
    .arguments = "[-a] [-d 1024|2048|4096] [IN [OUT]]",
    .summary = "compress a file or standard input",
    .help = kImplodeHelp,
    .options = kImplodeOptions,
    .operands = {.fewest = 0, .most = 2, .too_few = "", .too_many = "too many files"},
    .run = RunImplode,
};

const Command kExplodeCommand = {
    .name = "explode",
    .arguments = "[IN [OUT]]",
    .summary = "decompress a file or standard input",
    .help = kExplodeHelp,
    .options = {},
    .operands = {.fewest = 0, .most = 2, .too_few = "", .too_many = "too many files"},
    .run = RunExplode,
};

}  // namespace dorva::tool
