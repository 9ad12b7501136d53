#include "tool/row_writers.h"

#include <algorithm>
#include <cstring>

#include "tool/sql_names.h"

namespace dorva::tool {

namespace {

constexpr std::size_t kDrainAt = 1 << 20;

template <typename Out>
void AppendQuoted(Out& out, std::string_view text, char quote) {
  out += quote;
  for (std::size_t start = 0;;) {
    const std::size_t at = text.find(quote, start);
    out += text.substr(start, at - start);
    if (at == std::string_view::npos) break;
    out += quote;
    out += quote;
    start = at + 1;
  }
  out += quote;
}

class JsonLinesWriter final : public RowWriter {
 public:
  JsonLinesWriter(const std::vector<RowColumn>& columns, ToolOutput& out) : out_(out) {
    for (const RowColumn& c : columns) {
      std::string key;
      AppendJsonString(key, c.name);
      keys_.push_back(key + ": ");
      markers_.push_back(c.role == RowColumn::Role::kMemoDamaged);
    }
  }

  int Row(const std::vector<TypedValue>& row) override {
    ToolOutput& out = out_;
    out += '{';
    bool first = true;
    for (std::size_t i = 0; i < row.size(); ++i) {
      const TypedValue& v = row[i];
      if (markers_[i] && v.text != "true") continue;  // a marker only where a memo is damaged
      if (!first) out += ", ";
      first = false;
      out += keys_[i];
      switch (v.kind) {
        case ValueKind::kNull:
          out += "null";
          break;
        case ValueKind::kNumber:
        case ValueKind::kBoolean:
          out += v.text;
          break;
        default: {
          char* room = out.Reserve(JsonStringRoom(v.text.size()));
          out.Commit(v.cp866 ? WriteCp866AsJsonString(room, v.text)
                             : WriteJsonString(room, v.text));
        }
      }
    }
    out += "}\n";
    out_.Drain();
    return 0;
  }

 private:
  ToolOutput& out_;
  std::vector<std::string> keys_;
  std::vector<bool> markers_;
};

class CsvWriter final : public RowWriter {
 public:
  CsvWriter(const std::vector<RowColumn>& columns, ToolOutput& out)
      : columns_(columns), out_(out) {}

  void Begin() override {
    std::vector<TypedValue> names;
    for (const RowColumn& c : columns_) names.push_back({ValueKind::kText, c.name});
    Row(names);
  }

  int Row(const std::vector<TypedValue>& row) override {
    ToolOutput& out = out_;
    for (std::size_t i = 0; i < row.size(); ++i) {
      if (i > 0) out += ',';
      const TypedValue& v = row[i];
      if (v.kind == ValueKind::kNull) continue;
      // Code page 866 holds these marks where ASCII does, so a text is looked at as it is.
      if (NeedsCsvQuotes(v.text)) {
        AppendQuoted(out, Utf8Text(v, scratch_), '"');
      } else if (v.cp866) {
        char* room = out.Reserve(Cp866Utf8Room(v.text.size()));
        out.Commit(WriteCp866AsUtf8(room, v.text));
      } else {
        out += v.text;
      }
    }
    out += "\r\n";
    out_.Drain();
    return 0;
  }

 private:
  const std::vector<RowColumn>& columns_;
  ToolOutput& out_;
  std::string scratch_;
};

// A column's type, sized as its field is (as pgdbf sizes them): VARCHAR(n) for a text of n
// bytes, NUMERIC(p,s) for a number field of p places with s decimals.
std::string SqlType(const RowColumn& column) {
  const bool field = column.role == RowColumn::Role::kField;
  if (field && column.memo == RowColumn::Memo::kNone) {
    const std::string length = std::to_string(column.length);
    switch (column.type) {
      case 'C':
      case 'V':
        return "VARCHAR(" + length + ")";
      case 'N':
      case 'F':
        if (column.decimals <= 0 || column.decimals >= column.length) {
          return "NUMERIC(" + length + ")";
        }
        return "NUMERIC(" + length + "," + std::to_string(column.decimals) + ")";
      case 'I':
      case '+':
        return "INTEGER";
      case '^':
        return "NUMERIC(20)";
      case 'Y':
        return "NUMERIC(19,4)";
      case 'B':
      case 'O':
        return "DOUBLE PRECISION";
      default:
        break;
    }
  }
  switch (column.kind) {
    case ValueKind::kNumber:
      return field ? "NUMERIC" : "INTEGER";
    case ValueKind::kDate:
      return "DATE";
    case ValueKind::kDateTime:
      return "TIMESTAMP";
    case ValueKind::kBoolean:
      return "BOOLEAN";
    default:
      return "TEXT";
  }
}

// SQLite 3: names as SqlName gives them, texts in single quotes with the quote doubled,
// TRUE and FALSE, all inside one transaction.
class SqlWriter : public RowWriter {
 public:
  SqlWriter(std::string table, const std::vector<RowColumn>& columns, ToolOutput& out,
            SqlChoices choices)
      : table_(SqlName(table, choices.keep_case)), columns_(columns), out_(out), choices_(choices) {
    for (const RowColumn& c : columns_) names_.push_back(SqlName(c.name, choices.keep_case));
    insert_ = "INSERT INTO " + table_ + " VALUES (";
  }

  void Begin() override {
    ToolOutput& out = out_;
    out += "BEGIN;\n";
    if (!choices_.append) out += "DROP TABLE IF EXISTS " + table_ + ";\n";
    out += choices_.append ? "CREATE TABLE IF NOT EXISTS " : "CREATE TABLE ";
    out += table_ + " (";
    for (std::size_t i = 0; i < columns_.size(); ++i) {
      if (i > 0) out += ", ";
      out += names_[i] + " " + SqlType(columns_[i]);
    }
    out += ");\n";
  }

  int Row(const std::vector<TypedValue>& row) override {
    ToolOutput& out = out_;
    out += insert_;
    for (std::size_t i = 0; i < row.size(); ++i) {
      if (i > 0) out += ", ";
      const TypedValue& v = row[i];
      switch (v.kind) {
        case ValueKind::kNull:
          out += "NULL";
          break;
        case ValueKind::kNumber:
          out += v.text;
          break;
        case ValueKind::kBoolean:
          out += v.text == "true" ? "TRUE" : "FALSE";
          break;
        default:
          AppendTextLiteral(out, Utf8Text(v, scratch_));
      }
    }
    out += ");\n";
    out_.Drain();
    return 0;
  }

  void End() override { out_ += "COMMIT;\n"; }

 protected:
  // Two characters cannot stand inside a literal as they are: a NUL, and a carriage return
  // before a line feed, which the sqlite3 shell drops as it reads lines. In the literal they
  // stand as two private-use characters, which no code page 866 text holds, and replace()
  // puts them back; a text that does hold one is given in hexadecimal.
  static void AppendTextLiteral(ToolOutput& out, std::string_view text) {
    const bool nul = text.find('\0') != std::string_view::npos;
    const bool crlf = text.find("\r\n") != std::string_view::npos;
    if (!nul && !crlf) return AppendQuoted(out, text, '\'');
    if (text.find(kNulStandIn) != std::string_view::npos ||
        text.find(kCrStandIn) != std::string_view::npos) {
      return AppendHexText(out, text);
    }
    std::string literal;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\0') {
        literal += kNulStandIn;
      } else if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
        literal += kCrStandIn;
      } else {
        literal += text[i];
      }
    }
    if (nul) out += "replace(";
    if (crlf) out += "replace(";
    AppendQuoted(out, literal, '\'');
    if (crlf) out += ", char(57357), char(13))";  // U+E00D
    if (nul) out += ", char(57344), char(0))";    // U+E000
  }

  static void AppendHexText(ToolOutput& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    out += "CAST(X'";
    for (unsigned char c : text) {
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
    out += "' AS TEXT)";
  }

  static constexpr std::string_view kNulStandIn = "\xEE\x80\x80";  // U+E000
  static constexpr std::string_view kCrStandIn = "\xEE\x80\x8D";   // U+E00D

  std::string table_;
  const std::vector<RowColumn>& columns_;
  ToolOutput& out_;
  SqlChoices choices_;
  std::vector<std::string> names_;  // the columns', as SqlName gives them
  std::string insert_;
  std::string scratch_;
};

// PostgreSQL: the table, then every row in one COPY in its text format.
class PostgresqlWriter final : public SqlWriter {
 public:
  using SqlWriter::SqlWriter;

  void Begin() override {
    out_ += "SET client_encoding = 'UTF8';\n";
    SqlWriter::Begin();
    ToolOutput& out = out_;
    out += "COPY " + table_ + " (";
    for (std::size_t i = 0; i < columns_.size(); ++i) {
      if (i > 0) out += ", ";
      out += names_[i];
    }
    out += ") FROM stdin;\n";
  }

  int Row(const std::vector<TypedValue>& row) override {
    ToolOutput& out = out_;
    int nuls = 0;
    for (std::size_t i = 0; i < row.size(); ++i) {
      if (i > 0) out += '\t';
      const TypedValue& v = row[i];
      if (v.kind == ValueKind::kNull) {
        out += "\\N";
        continue;
      }
      char* room = out.Reserve(CopyTextRoom(v.text.size()));
      out.Commit(v.cp866 ? WriteCp866AsCopyText(room, v.text, nuls)
                         : WriteUtf8AsCopyText(room, v.text, nuls));
    }
    out += '\n';
    out_.Drain();
    return nuls;
  }

  void End() override { out_ += "\\.\nCOMMIT;\n"; }
};

}  // namespace

ToolOutput::ToolOutput(OutputFile& file) : ToolOutput() { file_ = &file; }

ToolOutput::ToolOutput() : data_(new char[2 * kDrainAt]), capacity_(2 * kDrainAt) {}

char* ToolOutput::Reserve(std::size_t n) {
  if (capacity_ - size_ < n) {
    const std::size_t capacity = std::max(2 * capacity_, size_ + n);
    std::unique_ptr<char[]> data(new char[capacity]);
    std::memcpy(data.get(), data_.get(), size_);
    data_ = std::move(data);
    capacity_ = capacity;
  }
  return data_.get() + size_;
}

ToolOutput& ToolOutput::operator+=(std::string_view text) {
  std::memcpy(Reserve(text.size()), text.data(), text.size());
  size_ += text.size();
  return *this;
}

ToolOutput& ToolOutput::operator+=(char c) {
  *Reserve(1) = c;
  ++size_;
  return *this;
}

void ToolOutput::WriteOut() { WriteOut(*this); }

void ToolOutput::WriteOut(ToolOutput& block) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(block.data_.get());
  if (block.size_ > 0 && failure_.ok()) failure_ = file_->Write({data, block.size_});
  block.size_ = 0;
}

void ToolOutput::Drain() {
  if (file_ && size_ >= kDrainAt) WriteOut();
}

void ToolOutput::Put(ToolOutput& block) {
  WriteOut();
  WriteOut(block);
}

Status ToolOutput::Finish() {
  WriteOut();
  return failure_;
}

std::unique_ptr<RowWriter> MakeRowWriter(ExportFormat format, std::string table_name,
                                         const std::vector<RowColumn>& columns, ToolOutput& out,
                                         SqlChoices sql) {
  switch (format) {
    case ExportFormat::kJsonLines:
      return std::make_unique<JsonLinesWriter>(columns, out);
    case ExportFormat::kCsv:
      return std::make_unique<CsvWriter>(columns, out);
    case ExportFormat::kSql:
      return std::make_unique<SqlWriter>(std::move(table_name), columns, out, sql);
    case ExportFormat::kPostgresql:
      return std::make_unique<PostgresqlWriter>(std::move(table_name), columns, out, sql);
  }
  return nullptr;
}

}  // namespace dorva::tool
