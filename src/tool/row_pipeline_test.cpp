// The row pipeline over a table of many batches: rows handed on in record order whatever the
// number of typing threads and however the batches fall, and a read that fails in the middle
// of the table told as it is when read on one thread.
#include "tool/row_pipeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/files/posix_file_system.h"
#include "platform/xbase/dbf_file.h"
#include "platform/xbase/memo_file.h"
#include "support/file_system_wrapper.h"
#include "support/temp_directory.h"
#include "tool/commands.h"
#include "tool/error_line.h"

namespace dorva::tool {
namespace {

// Not a multiple of any batch, and past the first block of records by far.
constexpr std::uint32_t kRecords = 20011;
constexpr Date kDay{2026, 12, 22};

bool Deleted(std::uint32_t record) { return record % 11 == 0; }

std::string Name(std::uint32_t record) { return "name " + std::to_string(record); }

// None in every seventh record; a long one (past what a batch keeps room for) now and then,
// so that batches are cut at different numbers of rows.
std::string Note(std::uint32_t record) {
  if (record % 7 == 0) return "";
  std::string note;
  const std::string word = "note " + std::to_string(record) + " ";
  const std::size_t length = record % 2000 == 1 ? 40000 : word.size() * (record % 13 + 1);
  while (note.size() < length) note += word;
  return note;
}

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Fails, with EIO, the first read of a file whose name ends in `name` that takes in byte
// `offset`; every other call goes through.
class OneFailedRead final : public FileSystemWrapper {
 public:
  OneFailedRead(FileSystem& base, std::string name, std::uint64_t offset)
      : FileSystemWrapper(base), name_(std::move(name)), offset_(offset) {}

  OpenedFile Open(std::string_view path, OpenMode mode) override {
    OpenedFile opened = base().Open(path, mode);
    if (!opened.ok() || !path.ends_with(name_)) return opened;
    return std::unique_ptr<RandomAccessFile>(new File(std::move(*opened), *this));
  }

 private:
  class File final : public RandomAccessFile {
   public:
    File(std::unique_ptr<RandomAccessFile> base, OneFailedRead& fs)
        : base_(std::move(base)), fs_(fs) {}
    Result<std::size_t> Read(std::uint64_t offset, std::span<std::uint8_t> buffer) override {
      const bool takes_in = offset <= fs_.offset_ && fs_.offset_ < offset + buffer.size();
      if (takes_in && !fs_.failed_.exchange(true)) return Status::OsError(EIO);
      return base_->Read(offset, buffer);
    }
    Status Write(std::uint64_t offset, std::span<const std::uint8_t> data) override {
      return base_->Write(offset, data);
    }
    Result<std::uint64_t> Size() override { return base_->Size(); }
    Status Truncate(std::uint64_t size) override { return base_->Truncate(size); }
    Status Sync() override { return base_->Sync(); }

   private:
    std::unique_ptr<RandomAccessFile> base_;
    OneFailedRead& fs_;
  };

  std::string name_;
  std::uint64_t offset_;
  std::atomic<bool> failed_{false};
};

class RowPipelineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(
        xbase::DbfFile::Create(disk_, table_,
                               {{"NAME", 'C', 12, 0}, {"N", 'N', 7, 0}, {"NOTE", 'M', 10, 0}}, kDay)
            .ok());
    ASSERT_TRUE(xbase::MemoFile::Create(disk_, memo_path_).ok());
    auto dbf = xbase::DbfFile::Open(disk_, table_, OpenMode::kReadWrite);
    auto fpt = xbase::MemoFile::Open(disk_, memo_path_, OpenMode::kReadWrite);
    ASSERT_TRUE(dbf.ok() && fpt.ok());
    for (std::uint32_t record = 1; record <= kRecords; ++record) {
      std::string reference(10, ' ');
      if (const std::string note = Note(record); !note.empty()) {
        auto block =
            (*fpt)->Write({reinterpret_cast<const std::uint8_t*>(note.data()), note.size()});
        ASSERT_TRUE(block.ok());
        const std::string number = std::to_string(*block);
        reference.replace(10 - number.size(), number.size(), number);
        if (record == kRecords / 2) middle_memo_block_ = *block;
      }
      std::string name = Name(record);
      name.resize(12, ' ');
      std::string number = std::to_string(record);
      number.insert(0, 7 - number.size(), ' ');
      const std::string bytes = (Deleted(record) ? "*" : " ") + name + number + reference;
      ASSERT_TRUE(
          (*dbf)->Append({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}).ok());
    }
    ASSERT_TRUE((*dbf)->Flush(false, kDay).ok());
    ASSERT_TRUE((*fpt)->Flush(false).ok());
    record_length_ = (*dbf)->record_length();
    header_length_ = (*dbf)->header_length();
    memo_block_size_ = (*fpt)->block_size();
    std::ofstream(out_, std::ios::binary) << "the user's old file";
  }

  // The CSV export of the live records.
  static std::string ExpectedCsv() {
    std::string csv = "NAME,N,NOTE\r\n";
    for (std::uint32_t record = 1; record <= kRecords; ++record) {
      if (!Deleted(record))
        csv += Name(record) + "," + std::to_string(record) + "," + Note(record) + "\r\n";
    }
    return csv;
  }

  // The export's exit status; `stderr_` what it wrote there.
  int Export(FileSystem& fs) {
    const std::vector<std::string> words{table_, "--format", "csv", "-o", out_};
    const std::vector<std::string_view> args(words.begin(), words.end());
    ::testing::internal::CaptureStderr();
    const int status = RunCommand(kExportCommand, fs, args);
    stderr_ = ::testing::internal::GetCapturedStderr();
    return status;
  }

  std::vector<std::string> ErrorLines() const {
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < stderr_.size();) {
      const std::size_t end = stderr_.find('\n', start);
      lines.push_back(stderr_.substr(start, end - start));
      start = end == std::string::npos ? stderr_.size() : end + 1;
    }
    return lines;
  }

  test_support::TempDirectory dir_;
  PosixFileSystem disk_;
  const std::string table_ = dir_ / "BIG.DBF";
  const std::string memo_path_ = dir_ / "BIG.FPT";
  const std::string out_ = dir_ / "out.csv";
  std::size_t record_length_ = 0;
  std::size_t header_length_ = 0;
  std::uint32_t memo_block_size_ = 0;
  std::uint32_t middle_memo_block_ = 0;
  std::string stderr_;
};

TEST_F(RowPipelineTest, HandsOnEveryRowInRecordOrderWhateverTheTypingThreads) {
  for (unsigned typers : {1u, 2u, 5u}) {
    SCOPED_TRACE(typers);
    RowOptions options;
    options.deleted = true;
    auto rows = TableRows::Open(disk_, "export", table_, options);
    ASSERT_TRUE(rows.ok());
    std::vector<std::uint32_t> records;
    std::size_t wrong = 0;
    const Status piped =
        PipeRows(**rows,
                 [&](const std::vector<TypedValue>& row, std::uint32_t record) {
                   records.push_back(record);
                   const std::string note = Note(record);
                   const bool right =
                       row.size() == 4 && row[0].text == (Deleted(record) ? "true" : "false") &&
                       row[1].text == Name(record) && row[2].text == std::to_string(record) &&
                       (note.empty() ? row[3].kind == ValueKind::kNull : row[3].text == note);
                   wrong += right ? 0 : 1;
                 },
                 {typers, {}});
    ASSERT_TRUE(piped.ok());
    ASSERT_EQ(records.size(), kRecords);
    for (std::uint32_t i = 0; i < kRecords; ++i) ASSERT_EQ(records[i], i + 1);
    EXPECT_EQ(wrong, 0u);
  }
}

TEST_F(RowPipelineTest, TheExportIsTheRowsInRecordOrder) {
  ASSERT_EQ(Export(disk_), kToolOk) << stderr_;
  EXPECT_EQ(stderr_, "");
  EXPECT_EQ(Contents(out_), ExpectedCsv());
}

TEST_F(RowPipelineTest, ARecordThatCannotBeReadInTheMiddleIsOneErrorLineAndNoFile) {
  const std::uint64_t middle = header_length_ + std::uint64_t{kRecords / 2} * record_length_;
  OneFailedRead fs(disk_, "BIG.DBF", middle);
  EXPECT_EQ(Export(fs), kToolFileError);
  const std::vector<std::string> lines = ErrorLines();
  ASSERT_EQ(lines.size(), 1u) << stderr_;
  EXPECT_TRUE(lines[0].starts_with("dorva-tool export: ")) << lines[0];
  EXPECT_TRUE(lines[0].ends_with(SystemReason(EIO))) << lines[0];
  EXPECT_EQ(Contents(out_), "the user's old file");
  EXPECT_FALSE(std::filesystem::exists(out_ + ".part"));
}

TEST_F(RowPipelineTest, AMemoThatCannotBeReadInTheMiddleIsOneWarningAndTheExportGoesOn) {
  OneFailedRead fs(disk_, "BIG.FPT", std::uint64_t{middle_memo_block_} * memo_block_size_ + 8);
  EXPECT_EQ(Export(fs), kToolFault);
  const std::vector<std::string> lines = ErrorLines();
  ASSERT_EQ(lines.size(), 2u) << stderr_;
  EXPECT_NE(lines[0].find(" NOTE: memo cannot be read, given as null"), std::string::npos)
      << lines[0];
  EXPECT_TRUE(lines[1].ends_with("1 value was not clean, see above")) << lines[1];
  // Every row is there, one memo given as null.
  const std::string csv = Contents(out_);
  const std::string expected = ExpectedCsv();
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'),
            std::count(expected.begin(), expected.end(), '\n'));
}

}  // namespace
}  // namespace dorva::tool
