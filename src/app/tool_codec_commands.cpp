// implode and explode: the codec from standard input to standard output, any length.
#include <cstdio>
#include <string>
#include <string_view>
#include <memory>
#include <string_view>

#include "app/tool_commands.h"
#include "platform/codec/codec.h"
#include "platform/codec/codec_work_area.h"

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
  bool Write(std::span<const std::uint8_t> bytes) override {
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) failed_ = true;
    return !failed_;
  }
  bool Finish() { return std::fflush(file_) == 0 && !failed_; }

 private:
  std::FILE* file_;
  bool failed_ = false;
};

const char kImplodeHelp[] =
    "Usage: dorva-tool implode [-a] [-d 1024|2048|4096]\n"
    "Compresses standard input to standard output as a memo stream.\n\n"
    "  -a        code literal bytes with the ASCII table (default: binary)\n"
    "  -d SIZE   dictionary size in bytes (default: 4096)\n";

const char kExplodeHelp[] =
    "Usage: dorva-tool explode\n"
    "Decompresses a memo stream from standard input to standard output. A stream that is\n"
    "cut short or damaged still gives the text decoded before the fault, and exit status 1.\n";

std::unique_ptr<codec::CodecWorkArea> WorkArea() {
  auto work = codec::ReserveCodecWorkArea();
  if (!work) std::fprintf(stderr, "dorva-tool: not enough memory for the codec\n");
  return work;
}

// Bad usage: what is wrong, the usage line, and where the whole help is.
int Usage(const char* command, const std::string& complaint, const char* help) {
  const std::string_view usage(help, std::string_view(help).find('\n') + 1);
  std::fprintf(stderr, "dorva-tool %s: %s\n%.*sTry 'dorva-tool %s --help' for more.\n", command,
               complaint.c_str(), static_cast<int>(usage.size()), usage.data(), command);
  return 1;
}

}  // namespace

int RunImplode(Args args) {
  codec::ImplodeSettings settings;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--help" || args[i] == "-h") {
      std::fputs(kImplodeHelp, stdout);
      return 0;
    }
    if (args[i] == "-a") {
      settings.coding = codec::LiteralCoding::kAscii;
    } else if (args[i] == "-d" && i + 1 < args.size()) {
      const std::string_view size = args[++i];
      if (size == "1024") {
        settings.dictionary = codec::DictionarySize::k1024;
      } else if (size == "2048") {
        settings.dictionary = codec::DictionarySize::k2048;
      } else if (size == "4096") {
        settings.dictionary = codec::DictionarySize::k4096;
      } else {
        return Usage("implode", "dictionary size " + std::string(size) + " is not 1024, 2048 or 4096",
                     kImplodeHelp);
      }
    } else if (args[i] == "-d") {
      return Usage("implode", "-d needs a dictionary size", kImplodeHelp);
    } else {
      return Usage("implode", "unknown option '" + std::string(args[i]) + "'", kImplodeHelp);
    }
  }
  auto work = WorkArea();
  if (!work) return 2;
  FileSource source(stdin);
  FileSink sink(stdout);
  const bool whole = codec::Implode(source, sink, *work, settings);
  if (!whole || source.failed() || !sink.Finish()) {
    std::fprintf(stderr, "dorva-tool: implode: could not read standard input or write standard output\n");
    return 2;
  }
  return 0;
}

int RunExplode(Args args) {
  if (!args.empty()) {
    if (args[0] == "--help" || args[0] == "-h") {
      std::fputs(kExplodeHelp, stdout);
      return 0;
    }
    return Usage("explode", "takes no arguments, got '" + std::string(args[0]) + "'", kExplodeHelp);
  }
  auto work = WorkArea();
  if (!work) return 2;
  FileSource source(stdin);
  FileSink sink(stdout);
  const codec::ExplodeEnd end = codec::Explode(source, sink, *work);
  if (end == codec::ExplodeEnd::kOutputRefused || source.failed() || !sink.Finish()) {
    std::fprintf(stderr, "dorva-tool: explode: could not read standard input or write standard output\n");
    return 2;
  }
  switch (end) {
    case codec::ExplodeEnd::kEndCode:
      return 0;
    case codec::ExplodeEnd::kInputExhausted:
      std::fprintf(stderr, "dorva-tool: explode: the stream ends before its end code (cut short)\n");
      return 1;
    case codec::ExplodeEnd::kDamaged:
      std::fprintf(stderr, "dorva-tool: explode: damaged stream (a copy reaches before the start of the text)\n");
      return 1;
    case codec::ExplodeEnd::kBadHeader:
      std::fprintf(stderr, "dorva-tool: explode: not a memo stream (the header is not 00/01 then 04/05/06)\n");
      return 1;
    case codec::ExplodeEnd::kOutputRefused:
      break;  // reported above
  }
  return 1;
}

}  // namespace dorva::tool
