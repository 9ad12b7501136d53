// The export formats: rows of typed values written as JSON lines, as CSV (RFC 4180, a
// header row first) or as SQL (a CREATE TABLE, then INSERT statements, or one COPY for
// PostgreSQL). Output is gathered in a buffer and written in large pieces.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/tool_rows.h"
#include "app/tool_values.h"

namespace dorva::tool {

class ToolOutput {
 public:
  explicit ToolOutput(std::FILE* file) : file_(file) {}
  std::string& buffer() { return buffer_; }
  // Writes the buffer out once it holds enough.
  void Drain();
  // Everything written and flushed; false when a write failed.
  bool Finish();

 private:
  std::FILE* file_;
  std::string buffer_;
  bool failed_ = false;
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

std::unique_ptr<RowWriter> MakeRowWriter(ExportFormat format, std::string table_name,
                                         const std::vector<RowColumn>& columns, ToolOutput& out);

// A JSON string of a UTF-8 text.
void AppendJsonString(std::string& out, std::string_view utf8);

}  // namespace dorva::tool
