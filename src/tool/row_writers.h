// The export formats: rows of typed values written as JSON lines, as CSV (RFC 4180, a
// header row first) or as SQL (in one transaction: the table dropped and created afresh,
// or created only where it is not there yet to append to it, then INSERT statements, or
// one COPY for PostgreSQL). Output is gathered in a buffer and written in large pieces.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tool/output_file.h"
#include "tool/rows.h"
#include "tool/values.h"

namespace dorva::tool {

// The output, gathered in one block and written out whenever a row leaves it full enough;
// or, without a file, a block of output that is only gathered, for Put.
class ToolOutput {
 public:
  explicit ToolOutput(OutputFile& file);
  ToolOutput();
  ToolOutput& operator+=(std::string_view text);
  ToolOutput& operator+=(char c);
  // Room for `n` more bytes, to be filled in place; Commit(end) keeps what lies before end.
  char* Reserve(std::size_t n);
  void Commit(const char* end) { size_ = static_cast<std::size_t>(end - data_.get()); }
  // Writes the block out once it holds enough.
  void Drain();
  // Writes out what was gathered, then what `block` gathered, which is left empty.
  void Put(ToolOutput& block);
  // Everything gathered written out; the failure of the first write that failed.
  Status Finish();

 private:
  void WriteOut();
  // What `block` gathered written to this output's file; `block` left empty.
  void WriteOut(ToolOutput& block);

  OutputFile* file_ = nullptr;
  std::unique_ptr<char[]> data_;  // not cleared: only the first size_ bytes are ever read
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  Status failure_;
};

class RowWriter {
 public:
  virtual ~RowWriter() = default;
  virtual void Begin() {}
  // One row; the number of NUL characters the format could not hold and wrote as U+2400.
  virtual int Row(const std::vector<TypedValue>& row) = 0;
  virtual void End() {}
};

enum class ExportFormat { kJsonLines, kCsv, kSql, kPostgresql };

// How an SQL script treats the table it loads.
struct SqlChoices {
  bool keep_case = false;  // names quoted as the table has them (see SqlName)
  bool append = false;     // rows added to the table, which is made only when missing
};

inline constexpr std::string_view kNulSymbol = "\xE2\x90\x80";  // U+2400, SYMBOL FOR NULL

// Appends a text in PostgreSQL COPY's text form, a NUL as kNulSymbol; the count of NULs.
template <typename Out>
int AppendCopyText(Out& out, std::string_view text) {
  int nuls = 0;
  for (char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\0':
        out += kNulSymbol;
        ++nuls;
        break;
      default:
        out += c;
    }
  }
  return nuls;
}

std::unique_ptr<RowWriter> MakeRowWriter(ExportFormat format, std::string table_name,
                                         const std::vector<RowColumn>& columns, ToolOutput& out,
                                         SqlChoices sql = {});

}  // namespace dorva::tool
