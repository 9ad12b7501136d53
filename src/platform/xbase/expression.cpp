#include "platform/xbase/expression.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <optional>
#include <vector>

#include "platform/base/byte_order.h"
#include "platform/base/string_ops.h"
#include "platform/xbase/field_value.h"
#include "platform/xbase/value_text.h"

namespace dorva::xbase {

namespace {

enum class Op {
  kConstant,
  kField,
  kDeleted,
  kRecno,
  kNot,
  kAnd,
  kOr,
  kNegate,
  kAdd,
  kSubtract,
  kMultiply,
  kDivide,
  kEqual,
  kExactEqual,
  kNotEqual,
  kLess,
  kLessEqual,
  kGreater,
  kGreaterEqual,
  kContained,
  kUpper,
  kLower,
  kTrim,
  kLtrim,
  kAlltrim,
  kLeft,
  kRight,
  kSubstr,
  kStr,
  kDtos,
  kDtoc,
  kVal,
  kIif,
  kPadr,
  kPadl,
  kPadc,
  kLen,
  kEmpty,
  kYear,
  kMonth,
  kDay,
  kCtod,
  kTransform,
};

std::string AsciiUpper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// The lower-case letter of each upper-case one of the engine's table.
const std::array<std::uint8_t, 256>& LowerCaseTable() {
  static const std::array<std::uint8_t, 256> table = [] {
    std::array<std::uint8_t, 256> t{};
    for (int b = 0; b < 256; ++b) t[b] = static_cast<std::uint8_t>(b);
    for (int b = 255; b >= 0; --b) {
      const std::uint8_t upper = EngineUpperCaseByte(static_cast<std::uint8_t>(b));
      if (upper != b) t[upper] = static_cast<std::uint8_t>(b);
    }
    return t;
  }();
  return table;
}

std::string_view TrimRight(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}
std::string_view TrimLeft(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  return s;
}

Value ComputedNumber(double number, int decimals) {
  return Value::Number(number, ComputedWidth(number, decimals), decimals);
}

// Character comparison as SET EXACT OFF makes it: the right side's length decides for '='.
int CompareText(std::string_view a, std::string_view b) {
  const std::size_t n = std::max(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const auto x = static_cast<unsigned char>(i < a.size() ? a[i] : ' ');
    const auto y = static_cast<unsigned char>(i < b.size() ? b[i] : ' ');
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

}  // namespace

struct ExpressionNode {
  Op op = Op::kConstant;
  ValueType type = ValueType::kCharacter;
  Value constant;
  int field = -1;
  std::vector<std::unique_ptr<ExpressionNode>> args;
};

namespace {

struct Token {
  enum Kind { kEnd, kName, kNumber, kString, kSymbol, kDotWord } kind = kEnd;
  std::string text;  // names and dot-words upper-cased
};

class Parser {
 public:
  Parser(std::string_view text, const DbfFile& table, std::string_view alias, NumberWidth widths)
      : text_(text), table_(table), alias_(AsciiUpper(alias)), widths_(widths) {
    Next();
  }

  // The whole text as one expression, or why it is none.
  Result<std::unique_ptr<ExpressionNode>> ParseAll() {
    auto root = Or();
    if (root && token_.kind != Token::kEnd) Fail("unexpected '" + token_.text + "'");
    if (!problem_.empty()) return Status::Engine(kCannotKeepIndex, 0, problem_);
    return root;
  }

 private:
  using Node = std::unique_ptr<ExpressionNode>;

  Node Fail(std::string problem) {
    if (problem_.empty()) problem_ = std::move(problem);
    return nullptr;
  }

  void Next() {
    while (at_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[at_]))) ++at_;
    token_ = {};
    if (at_ >= text_.size()) return;
    const char c = text_[at_];
    auto is_name = [](char ch) {
      return std::isalnum(static_cast<unsigned char>(ch)) || ch == '_';
    };
    if (c == '.' && at_ + 1 < text_.size() &&
        std::isalpha(static_cast<unsigned char>(text_[at_ + 1]))) {
      std::size_t end = at_ + 1;
      while (end < text_.size() && std::isalpha(static_cast<unsigned char>(text_[end]))) ++end;
      if (end < text_.size() && text_[end] == '.') {
        token_ = {Token::kDotWord, AsciiUpper(text_.substr(at_ + 1, end - at_ - 1))};
        at_ = end + 1;
        return;
      }
    }
    if (std::isdigit(static_cast<unsigned char>(c)) ||
        (c == '.' && at_ + 1 < text_.size() &&
         std::isdigit(static_cast<unsigned char>(text_[at_ + 1])))) {
      std::size_t end = at_;
      while (end < text_.size() &&
             (std::isdigit(static_cast<unsigned char>(text_[end])) || text_[end] == '.')) {
        ++end;
      }
      token_ = {Token::kNumber, std::string(text_.substr(at_, end - at_))};
      at_ = end;
      return;
    }
    if (is_name(c)) {
      std::size_t end = at_;
      while (end < text_.size() && is_name(text_[end])) ++end;
      token_ = {Token::kName, AsciiUpper(text_.substr(at_, end - at_))};
      at_ = end;
      return;
    }
    if (c == '"' || c == '\'' || c == '[') {
      const char close = c == '[' ? ']' : c;
      const std::size_t end = text_.find(close, at_ + 1);
      if (end == std::string_view::npos) {
        token_ = {Token::kSymbol, "unterminated text"};
        at_ = text_.size();
        return;
      }
      token_ = {Token::kString, std::string(text_.substr(at_ + 1, end - at_ - 1))};
      at_ = end + 1;
      return;
    }
    for (std::string_view two : {"->", "==", "<>", "!=", "<=", ">="}) {
      if (text_.substr(at_, 2) == two) {
        token_ = {Token::kSymbol, std::string(two)};
        at_ += 2;
        return;
      }
    }
    token_ = {Token::kSymbol, std::string(1, c)};
    ++at_;
  }

  bool Accept(Token::Kind kind, std::string_view text) {
    if (token_.kind != kind || token_.text != text) return false;
    Next();
    return true;
  }

  static Node Make(Op op, ValueType type, std::vector<Node> args = {}) {
    auto node = std::make_unique<ExpressionNode>();
    node->op = op;
    node->type = type;
    node->args = std::move(args);
    return node;
  }

  Node Binary(Op op, ValueType type, Node a, Node b) {
    std::vector<Node> args;
    args.push_back(std::move(a));
    args.push_back(std::move(b));
    return Make(op, type, std::move(args));
  }

  Node Or() {
    Node left = And();
    while (left && Accept(Token::kDotWord, "OR")) {
      Node right = And();
      if (!right) return nullptr;
      if (left->type != ValueType::kLogical || right->type != ValueType::kLogical) {
        return Fail(".OR. between values that are not logical");
      }
      left = Binary(Op::kOr, ValueType::kLogical, std::move(left), std::move(right));
    }
    return left;
  }

  Node And() {
    Node left = Not();
    while (left && Accept(Token::kDotWord, "AND")) {
      Node right = Not();
      if (!right) return nullptr;
      if (left->type != ValueType::kLogical || right->type != ValueType::kLogical) {
        return Fail(".AND. between values that are not logical");
      }
      left = Binary(Op::kAnd, ValueType::kLogical, std::move(left), std::move(right));
    }
    return left;
  }

  Node Not() {
    if (Accept(Token::kDotWord, "NOT") || Accept(Token::kSymbol, "!")) {
      Node inner = Not();
      if (!inner) return nullptr;
      if (inner->type != ValueType::kLogical) return Fail(".NOT. of a value that is not logical");
      std::vector<Node> args;
      args.push_back(std::move(inner));
      return Make(Op::kNot, ValueType::kLogical, std::move(args));
    }
    return Comparison();
  }

  Node Comparison() {
    Node left = Additive();
    if (!left) return nullptr;
    static const std::pair<const char*, Op> kOps[] = {
        {"=", Op::kEqual},      {"==", Op::kExactEqual}, {"<>", Op::kNotEqual},
        {"#", Op::kNotEqual},   {"!=", Op::kNotEqual},   {"<", Op::kLess},
        {"<=", Op::kLessEqual}, {">", Op::kGreater},     {">=", Op::kGreaterEqual},
        {"$", Op::kContained}};
    for (const auto& [symbol, op] : kOps) {
      if (!Accept(Token::kSymbol, symbol)) continue;
      Node right = Additive();
      if (!right) return nullptr;
      if (left->type != right->type)
        return Fail(std::string("'") + symbol + "' between different types");
      if (op == Op::kContained && left->type != ValueType::kCharacter) {
        return Fail("'$' between values that are not texts");
      }
      return Binary(op, ValueType::kLogical, std::move(left), std::move(right));
    }
    return left;
  }

  Node Additive() {
    Node left = Multiplicative();
    while (left) {
      const bool plus = Accept(Token::kSymbol, "+");
      if (!plus && !Accept(Token::kSymbol, "-")) break;
      Node right = Multiplicative();
      if (!right) return nullptr;
      const ValueType a = left->type, b = right->type;
      ValueType result;
      if (a == ValueType::kCharacter && b == ValueType::kCharacter) {
        result = ValueType::kCharacter;
      } else if (a == ValueType::kNumeric && b == ValueType::kNumeric) {
        result = ValueType::kNumeric;
      } else if (a == ValueType::kDate && b == ValueType::kNumeric) {
        result = ValueType::kDate;
      } else if (a == ValueType::kDate && b == ValueType::kDate && !plus) {
        result = ValueType::kNumeric;
      } else {
        return Fail(std::string("'") + (plus ? "+" : "-") + "' between values of other types");
      }
      left = Binary(plus ? Op::kAdd : Op::kSubtract, result, std::move(left), std::move(right));
    }
    return left;
  }

  Node Multiplicative() {
    Node left = Unary();
    while (left) {
      const bool times = Accept(Token::kSymbol, "*");
      if (!times && !Accept(Token::kSymbol, "/")) break;
      Node right = Unary();
      if (!right) return nullptr;
      if (left->type != ValueType::kNumeric || right->type != ValueType::kNumeric) {
        return Fail("'*' or '/' between values that are not numbers");
      }
      left = Binary(times ? Op::kMultiply : Op::kDivide, ValueType::kNumeric, std::move(left),
                    std::move(right));
    }
    return left;
  }

  Node Unary() {
    if (Accept(Token::kSymbol, "-")) {
      Node inner = Unary();
      if (!inner) return nullptr;
      if (inner->type != ValueType::kNumeric)
        return Fail("'-' before a value that is not a number");
      std::vector<Node> args;
      args.push_back(std::move(inner));
      return Make(Op::kNegate, ValueType::kNumeric, std::move(args));
    }
    return Primary();
  }

  Node Constant(Value value) {
    Node node = Make(Op::kConstant, value.type);
    node->constant = std::move(value);
    return node;
  }

  Node Primary() {
    const Token token = token_;
    switch (token.kind) {
      case Token::kNumber: {
        Next();
        const std::size_t point = token.text.find('.');
        const int decimals =
            point == std::string::npos ? 0 : static_cast<int>(token.text.size() - point - 1);
        return Constant(ComputedNumber(std::strtod(token.text.c_str(), nullptr), decimals));
      }
      case Token::kString:
        Next();
        return Constant(Value::Text(token.text));
      case Token::kDotWord:
        if (token.text == "T" || token.text == "F" || token.text == "Y" || token.text == "N") {
          Next();
          return Constant(Value::Logical(token.text == "T" || token.text == "Y"));
        }
        return Fail("unexpected ." + token.text + ".");
      case Token::kSymbol:
        if (token.text == "(") {
          Next();
          Node inner = Or();
          if (inner && !Accept(Token::kSymbol, ")")) return Fail("missing ')'");
          return inner;
        }
        return Fail(token.kind == Token::kEnd ? "expression ends too soon"
                                              : "unexpected '" + token.text + "'");
      case Token::kName:
        Next();
        if (Accept(Token::kSymbol, "(")) return Function(token.text);
        if (Accept(Token::kSymbol, "->") || Accept(Token::kSymbol, ".")) {
          if (token.text != alias_) return Fail("field of another table " + token.text);
          if (token_.kind != Token::kName) return Fail("missing field name after " + token.text);
          const std::string name = token_.text;
          Next();
          return FieldNode(name);
        }
        return FieldNode(token.text);
      default:
        return Fail("expression ends too soon");
    }
  }

  Node FieldNode(const std::string& name) {
    const int index = table_.FindField(name);
    if (index < 0) return Fail("no field " + name);
    const Field& f = table_.fields()[static_cast<std::size_t>(index)];
    ValueType type;
    switch (f.type) {
      case 'C':
      case 'V':
        type = ValueType::kCharacter;
        break;
      case 'N':
      case 'F':
      case 'I':
      case 'Y':
      case '+':
      case '^':
      case 'O':
        type = ValueType::kNumeric;
        break;
      case 'B':
        if (!table_.visual_foxpro()) return Fail("field " + f.name + " of type B");
        type = ValueType::kNumeric;
        break;
      case 'D':
      case 'T':
      case '@':
      case '=':
        type = ValueType::kDate;
        break;
      case 'L':
        type = ValueType::kLogical;
        break;
      default:
        return Fail("field " + f.name + " of type " + std::string(1, f.type));
    }
    Node node = Make(Op::kField, type);
    node->field = index;
    return node;
  }

  // TRANSFORM() lays out a number by a picture of 9s and #s, a date as DTOC() gives it (also
  // with @D) and a text as it is (or upper-cased by @!); other pictures are not evaluated.
  bool PictureAllowed(const ExpressionNode& value, const ExpressionNode& picture) {
    if (picture.op != Op::kConstant) {
      Fail("TRANSFORM() with a picture that is not a constant");
      return false;
    }
    const std::string& text = picture.constant.text;
    const bool allowed = value.type == ValueType::kNumeric     ? !text.starts_with('@')
                         : value.type == ValueType::kDate      ? text.empty() || text == "@D"
                         : value.type == ValueType::kCharacter ? text.empty() || text == "@!"
                                                               : text.empty();
    if (!allowed) Fail("TRANSFORM() with the picture \"" + text + "\"");
    return allowed;
  }

  Node Function(const std::string& name) {
    std::vector<Node> args;
    if (!Accept(Token::kSymbol, ")")) {
      do {
        Node arg = Or();
        if (!arg) return nullptr;
        args.push_back(std::move(arg));
      } while (Accept(Token::kSymbol, ","));
      if (!Accept(Token::kSymbol, ")")) return Fail("missing ')' after the arguments of " + name);
    }
    // A parameter of kAny takes a value of any type.
    constexpr int kAny = -1;
    struct Signature {
      const char* name;
      Op op;
      ValueType result;
      std::vector<int> params;
      std::size_t required;
    };
    using V = ValueType;
    constexpr int C = static_cast<int>(V::kCharacter), N = static_cast<int>(V::kNumeric),
                  D = static_cast<int>(V::kDate);
    static const Signature kFunctions[] = {
        {"UPPER", Op::kUpper, V::kCharacter, {C}, 1},
        {"LOWER", Op::kLower, V::kCharacter, {C}, 1},
        {"TRIM", Op::kTrim, V::kCharacter, {C}, 1},
        {"RTRIM", Op::kTrim, V::kCharacter, {C}, 1},
        {"LTRIM", Op::kLtrim, V::kCharacter, {C}, 1},
        {"ALLTRIM", Op::kAlltrim, V::kCharacter, {C}, 1},
        {"LEFT", Op::kLeft, V::kCharacter, {C, N}, 2},
        {"RIGHT", Op::kRight, V::kCharacter, {C, N}, 2},
        {"SUBSTR", Op::kSubstr, V::kCharacter, {C, N, N}, 2},
        {"LEN", Op::kLen, V::kNumeric, {C}, 1},
        {"EMPTY", Op::kEmpty, V::kLogical, {kAny}, 1},
        {"STR", Op::kStr, V::kCharacter, {N, N, N}, 1},
        {"VAL", Op::kVal, V::kNumeric, {C}, 1},
        {"TRANSFORM", Op::kTransform, V::kCharacter, {kAny, C}, 1},
        {"PADR", Op::kPadr, V::kCharacter, {kAny, N, C}, 2},
        {"PADL", Op::kPadl, V::kCharacter, {kAny, N, C}, 2},
        {"PADC", Op::kPadc, V::kCharacter, {kAny, N, C}, 2},
        {"DTOS", Op::kDtos, V::kCharacter, {D}, 1},
        {"DTOC", Op::kDtoc, V::kCharacter, {D}, 1},
        {"CTOD", Op::kCtod, V::kDate, {C}, 1},
        {"YEAR", Op::kYear, V::kNumeric, {D}, 1},
        {"MONTH", Op::kMonth, V::kNumeric, {D}, 1},
        {"DAY", Op::kDay, V::kNumeric, {D}, 1},
        {"DELETED", Op::kDeleted, V::kLogical, {}, 0},
        {"RECNO", Op::kRecno, V::kNumeric, {}, 0},
    };
    if (name == "IIF") {
      if (args.size() != 3 || args[0]->type != V::kLogical || args[1]->type != args[2]->type) {
        return Fail("IIF() needs a condition and two values of one type");
      }
      const V type = args[1]->type;
      return Make(Op::kIif, type, std::move(args));
    }
    for (const Signature& s : kFunctions) {
      if (name != s.name) continue;
      if (args.size() < s.required || args.size() > s.params.size()) {
        return Fail(name + "() with " + std::to_string(args.size()) + " arguments");
      }
      for (std::size_t i = 0; i < args.size(); ++i) {
        if (s.params[i] != kAny && static_cast<int>(args[i]->type) != s.params[i]) {
          return Fail(name + "() with an argument of another type");
        }
      }
      if (s.op == Op::kTransform && args.size() > 1 && !PictureAllowed(*args[0], *args[1])) {
        return nullptr;
      }
      // FoxPro's STR() of one number is STR(number, 10, 0).
      if (s.op == Op::kStr && args.size() == 1 && widths_ == NumberWidth::kTen) {
        args.push_back(Constant(ComputedNumber(10, 0)));
        args.push_back(Constant(ComputedNumber(0, 0)));
      }
      return Make(s.op, s.result, std::move(args));
    }
    return Fail("function " + name + "()");
  }

  std::string_view text_;
  std::size_t at_ = 0;
  const DbfFile& table_;
  std::string alias_;
  NumberWidth widths_;
  Token token_;
  std::string problem_;
};

struct Evaluator {
  const DbfFile& table;
  const RecordLayout& layout;
  std::span<const std::uint8_t> record;
  std::uint32_t record_number;

  Value FieldValueOf(int index) const {
    const Field& f = table.fields()[static_cast<std::size_t>(index)];
    const std::string_view stored(reinterpret_cast<const char*>(record.data()) + f.offset,
                                  static_cast<std::size_t>(f.length));
    switch (f.type) {
      case 'C':
        return Value::Text(std::string(stored));
      case 'D': {
        const FieldValue v = layout.Value(static_cast<std::size_t>(index), record);
        if (v.kind != FieldValue::Kind::kDate) return Value::Date(0);
        const int year = std::atoi(v.text.substr(0, 4).c_str());
        const int month = std::atoi(v.text.substr(5, 2).c_str());
        const int day = std::atoi(v.text.substr(8, 2).c_str());
        return Value::Date(static_cast<double>(JulianDay(year, month, day)));
      }
      case 'T':  // the Julian day with the time as its fraction
      case '@':
      case '=': {
        const std::uint8_t* p = record.data() + f.offset;
        const double day = Le32(p);
        const double millis = Le32(p + 4);
        return Value::Date(day + millis / 86'400'000.0);
      }
      case 'L': {
        const FieldValue v = layout.Value(static_cast<std::size_t>(index), record);
        return Value::Logical(v.kind == FieldValue::Kind::kLogical && v.logical);
      }
      case 'V': {
        const FieldValue v = layout.Value(static_cast<std::size_t>(index), record);
        return Value::Text(v.text);
      }
      default: {
        const FieldValue v = layout.Value(static_cast<std::size_t>(index), record);
        const double number =
            v.kind == FieldValue::Kind::kNumber ? std::strtod(v.text.c_str(), nullptr) : 0;
        return FieldNumber(f, number);
      }
    }
  }

  // A numeric field's value is as wide as the field; integers are ten wide, currency twenty
  // with four decimals, doubles twenty with the field's decimals.
  static Value FieldNumber(const Field& f, double number) {
    switch (f.type) {
      case 'N':
      case 'F':
        return Value::Number(number, f.length, f.decimals);
      case 'I':
      case '+':
        return Value::Number(number, 10, 0);
      case 'Y':
        return Value::Number(number, 20, 4);
      default:
        return Value::Number(number, 20, f.decimals);
    }
  }

  // A number as text where a text is wanted (PADL() and the like): as STR() writes it,
  // leading blanks dropped; a date as DTOC() writes it; a logical as T or F.
  static std::string AsText(const Value& v) {
    switch (v.type) {
      case ValueType::kNumeric:
        return std::string(TrimLeft(StrText(v.number, v.width, v.decimals)));
      case ValueType::kDate:
        return DtocText(v.number);
      case ValueType::kLogical:
        return v.logical ? "T" : "F";
      default:
        return v.text;
    }
  }

  // YEAR(), MONTH() or DAY() of a date: 0 for the empty date.
  static Value DatePart(Op op, double julian) {
    const std::string d = DateDigits(julian);
    if (d[0] == ' ') return Value::Number(0, op == Op::kYear ? 5 : 3, 0);
    if (op == Op::kYear) return Value::Number(std::atoi(d.substr(0, 4).c_str()), 5, 0);
    return Value::Number(std::atoi(d.substr(op == Op::kMonth ? 4 : 6, 2).c_str()), 3, 0);
  }

  static bool Empty(const Value& v) {
    switch (v.type) {
      case ValueType::kCharacter:
        return v.text.find_first_not_of(" \t\r\n") == std::string::npos;
      case ValueType::kLogical:
        return !v.logical;
      default:
        return v.number == 0;
    }
  }

  Value Run(const ExpressionNode& n) const {
    auto arg = [&](std::size_t i) { return Run(*n.args[i]); };
    auto text = [](std::string s) { return Value::Text(std::move(s)); };
    auto logical = [](bool b) { return Value::Logical(b); };
    switch (n.op) {
      case Op::kConstant:
        return n.constant;
      case Op::kField:
        return FieldValueOf(n.field);
      case Op::kDeleted:
        return logical(!record.empty() && record[0] == '*');
      case Op::kRecno:
        return Value::Number(record_number, 10, 0);
      case Op::kNot:
        return logical(!arg(0).logical);
      case Op::kAnd:
        return logical(arg(0).logical && arg(1).logical);
      case Op::kOr:
        return logical(arg(0).logical || arg(1).logical);
      case Op::kNegate: {
        Value v = arg(0);
        v.number = -v.number;
        return v;
      }
      case Op::kAdd:
      case Op::kSubtract: {
        const Value a = arg(0), b = arg(1);
        if (a.type == ValueType::kCharacter) {
          if (n.op == Op::kAdd) return text(a.text + b.text);
          // a - b: a's trailing blanks move behind b.
          const std::string_view kept = TrimRight(a.text);
          return text(std::string(kept) + b.text + std::string(a.text.size() - kept.size(), ' '));
        }
        const double value = n.op == Op::kAdd ? a.number + b.number : a.number - b.number;
        if (n.type == ValueType::kDate) return Value::Date(a.number == 0 ? 0 : value);
        return ComputedNumber(value,
                              a.type == ValueType::kDate ? 0 : std::max(a.decimals, b.decimals));
      }
      case Op::kMultiply: {
        const Value a = arg(0), b = arg(1);
        return ComputedNumber(a.number * b.number, std::min(a.decimals + b.decimals, 18));
      }
      case Op::kDivide: {  // as many decimals as SET DECIMALS gives, 2 unless set
        const double d = arg(1).number;
        return ComputedNumber(d == 0 ? 0 : arg(0).number / d, 2);
      }
      case Op::kEqual:
      case Op::kExactEqual:
      case Op::kNotEqual:
      case Op::kLess:
      case Op::kLessEqual:
      case Op::kGreater:
      case Op::kGreaterEqual:
        return logical(Compare(n.op, arg(0), arg(1)));
      case Op::kContained:
        return logical(arg(1).text.find(arg(0).text) != std::string::npos);
      case Op::kUpper:
        return text(EngineUpperCase(arg(0).text));
      case Op::kLower: {
        std::string s = arg(0).text;
        for (char& c : s) c = static_cast<char>(LowerCaseTable()[static_cast<std::uint8_t>(c)]);
        return text(s);
      }
      case Op::kTrim:
        return text(std::string(TrimRight(arg(0).text)));
      case Op::kLtrim:
        return text(std::string(TrimLeft(arg(0).text)));
      case Op::kAlltrim:
        return text(std::string(TrimLeft(TrimRight(arg(0).text))));
      case Op::kLeft:
      case Op::kRight: {
        const std::string s = arg(0).text;
        const auto count =
            static_cast<std::size_t>(std::clamp(arg(1).number, 0.0, double(s.size())));
        return text(n.op == Op::kLeft ? s.substr(0, count) : s.substr(s.size() - count));
      }
      case Op::kSubstr: {
        const std::string s = arg(0).text;
        const auto start =
            static_cast<std::size_t>(std::clamp(arg(1).number, 1.0, double(s.size() + 1))) - 1;
        std::size_t count = s.size() - start;
        if (n.args.size() > 2) {
          count = std::min(count, static_cast<std::size_t>(std::max(0.0, arg(2).number)));
        }
        return text(s.substr(start, count));
      }
      case Op::kLen:
        return Value::Number(static_cast<double>(arg(0).text.size()), 10, 0);
      case Op::kEmpty:
        return logical(Empty(arg(0)));
      case Op::kStr: {
        const Value v = arg(0);
        if (n.args.size() == 1) return text(StrText(v.number, v.width, v.decimals));
        return text(StrText(v.number, static_cast<int>(arg(1).number),
                            n.args.size() > 2 ? static_cast<int>(arg(2).number) : 0));
      }
      case Op::kTransform: {
        const Value v = arg(0);
        const std::string picture = n.args.size() > 1 ? n.args[1]->constant.text : "";
        if (v.type == ValueType::kNumeric) {
          return text(picture.empty() ? StrText(v.number, v.width, v.decimals)
                                      : PictureText(v.number, picture));
        }
        if (v.type == ValueType::kCharacter && picture == "@!") {
          return text(EngineUpperCase(v.text));
        }
        return text(AsText(v));
      }
      case Op::kDtos:
        return text(DateDigits(arg(0).number));
      case Op::kDtoc:
        return text(DtocText(arg(0).number));
      case Op::kCtod:
        return Value::Date(DateOfText(arg(0).text));
      case Op::kYear:
      case Op::kMonth:
      case Op::kDay:
        return DatePart(n.op, arg(0).number);
      case Op::kVal: {
        const std::string s(TrimLeft(arg(0).text));
        const std::size_t point = s.find('.');
        int decimals = 0;
        for (std::size_t i = point + 1; point != std::string::npos && i < s.size() &&
                                        std::isdigit(static_cast<unsigned char>(s[i]));
             ++i) {
          ++decimals;
        }
        return ComputedNumber(std::strtod(s.c_str(), nullptr), decimals);
      }
      case Op::kIif:
        return arg(0).logical ? arg(1) : arg(2);
      case Op::kPadr:
      case Op::kPadl:
      case Op::kPadc: {
        const std::string s = AsText(arg(0));
        const auto width = static_cast<std::size_t>(std::clamp(arg(1).number, 0.0, 65535.0));
        const char fill = n.args.size() > 2 && !arg(2).text.empty() ? arg(2).text[0] : ' ';
        if (s.size() >= width) return text(s.substr(0, width));  // cut on the right
        const std::size_t missing = width - s.size();
        const std::size_t left = n.op == Op::kPadl ? missing : n.op == Op::kPadc ? missing / 2 : 0;
        return text(std::string(left, fill) + s + std::string(missing - left, fill));
      }
    }
    return {};
  }

  static bool Compare(Op op, const Value& a, const Value& b) {
    int order;
    if (a.type == ValueType::kCharacter) {
      if (op == Op::kEqual || op == Op::kNotEqual) {  // SET EXACT OFF: b's length decides
        const bool equal = a.text.compare(0, b.text.size(), b.text) == 0 ||
                           (a.text.size() < b.text.size() && CompareText(a.text, b.text) == 0);
        return op == Op::kEqual ? equal : !equal;
      }
      order = CompareText(a.text, b.text);
    } else if (a.type == ValueType::kLogical) {
      order = a.logical == b.logical ? 0 : (a.logical ? 1 : -1);
    } else {
      order = a.number < b.number ? -1 : (a.number > b.number ? 1 : 0);
    }
    switch (op) {
      case Op::kEqual:
      case Op::kExactEqual:
        return order == 0;
      case Op::kNotEqual:
        return order != 0;
      case Op::kLess:
        return order < 0;
      case Op::kLessEqual:
        return order <= 0;
      case Op::kGreater:
        return order > 0;
      default:
        return order >= 0;
    }
  }
};

}  // namespace

std::int64_t JulianDay(int year, int month, int day) {
  if (month < 1 || month > 12 || day < 1 || day > 31) return 0;
  const int a = (14 - month) / 12;
  const std::int64_t y = year + 4800 - a;
  const int m = month + 12 * a - 3;
  return day + (153 * m + 2) / 5 + 365 * y + y / 4 - y / 100 + y / 400 - 32045;
}

Expression::Expression(std::unique_ptr<ExpressionNode> root) : root_(std::move(root)) {}
Expression::~Expression() = default;

Result<std::unique_ptr<Expression>> Expression::Parse(std::string_view text, const DbfFile& table,
                                                      std::string_view alias, NumberWidth widths) {
  Parser parser(text, table, alias, widths);
  auto root = parser.ParseAll();
  if (!root.ok()) return root.status();
  auto expression = std::unique_ptr<Expression>(new Expression(std::move(*root)));
  expression->table_ = &table;
  expression->layout_ = std::make_unique<RecordLayout>(table);
  return expression;
}

ValueType Expression::type() const { return root_->type; }

namespace {
void CollectFields(const ExpressionNode& node, std::vector<int>& fields) {
  if (node.op == Op::kField) fields.push_back(node.field);
  for (const auto& arg : node.args) CollectFields(*arg, fields);
}
}  // namespace

bool Expression::UsesNullableField() const {
  std::vector<int> fields;
  CollectFields(*root_, fields);
  for (int f : fields) {
    if (table_->fields()[static_cast<std::size_t>(f)].flags & kFieldNullable) return true;
  }
  return false;
}

bool Expression::AnyFieldNull(std::span<const std::uint8_t> record) const {
  std::vector<int> fields;
  CollectFields(*root_, fields);
  for (int f : fields) {
    if (layout_->Value(static_cast<std::size_t>(f), record).kind == FieldValue::Kind::kNull) {
      return true;
    }
  }
  return false;
}

bool Expression::UsesFieldOfType(char type) const {
  std::vector<int> fields;
  CollectFields(*root_, fields);
  return std::any_of(fields.begin(), fields.end(), [&](int f) {
    return table_->fields()[static_cast<std::size_t>(f)].type == type;
  });
}

bool Expression::integer_field() const {
  return root_->op == Op::kField &&
         table_->fields()[static_cast<std::size_t>(root_->field)].type == 'I';
}

Value Expression::Evaluate(std::span<const std::uint8_t> record,
                           std::uint32_t record_number) const {
  return Evaluator{*table_, *layout_, record, record_number}.Run(*root_);
}

}  // namespace dorva::xbase
