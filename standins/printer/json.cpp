/*
 * JSON is written through JsonObject, which appends members to a text body, and read through
 * Reader, a recursive-descent parser over a string_view that tracks a byte position and the first
 * error. parse_json runs one Reader over the whole text and accepts a single value followed by
 * nothing but whitespace. A parsed number keeps an integer only when it is integral and short
 * enough; any other number is marked Number without a value.
 */
#include "json.h"

#include <cstdio>

namespace kvprinter {

std::string json_quote(std::string_view text) {
  std::string quoted = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"': quoted += "\\\""; break;
      case '\\': quoted += "\\\\"; break;
      case '\n': quoted += "\\n"; break;
      default:
        if (c < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
          quoted += escaped;
        } else {
          quoted += static_cast<char>(c);
        }
    }
  }
  return quoted + "\"";
}

void JsonObject::key(std::string_view name) {
  // A comma goes before every member but the first; names are not checked for duplicates.
  if (!body_.empty()) body_ += ',';
  body_ += json_quote(name) + ':';
}

JsonObject& JsonObject::text(std::string_view name, std::string_view value) {
  key(name);
  body_ += json_quote(value);
  return *this;
}

JsonObject& JsonObject::number(std::string_view name, long long value) {
  key(name);
  body_ += std::to_string(value);
  return *this;
}

JsonObject& JsonObject::flag(std::string_view name, bool value) {
  key(name);
  body_ += value ? "true" : "false";
  return *this;
}

// The nested object is written as its finished text.
JsonObject& JsonObject::object(std::string_view name, const JsonObject& value) {
  key(name);
  body_ += value.str();
  return *this;
}

namespace {

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  std::optional<JsonValue> document(std::string& error) {
    JsonValue value;
    // The comma operator skips trailing whitespace only after a successful parse; text left after
    // that fails with no message of its own and gets the generic one.
    if (!parse(value, 0) || (skip(), pos_ != text_.size())) {
      // The position is where parsing stopped, e.g. "expected ':' at byte 7".
      error = (error_.empty() ? std::string("unexpected text after the value") : error_) + " at byte " +
              std::to_string(pos_);
      return std::nullopt;
    }
    return value;
  }

 private:
  // The top-level value is at depth 0 and each container's members one deeper; a value at depth 33
  // fails.
  static constexpr int kMaxDepth = 32;

  bool fail(const char* what) {
    // Keeps the first message, the one from where parsing stopped.
    if (error_.empty()) error_ = what;
    return false;
  }
  void skip() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n' || text_[pos_] == '\r'))
      ++pos_;
  }
  bool literal(std::string_view word) {
    // substr clamps at the end of the text, so a cut-off word also fails here.
    if (text_.substr(pos_, word.size()) != word) return fail("unknown literal");
    pos_ += word.size();
    return true;
  }

  bool parse(JsonValue& value, int depth) {
    if (depth > kMaxDepth) return fail("nesting too deep");
    skip();
    if (pos_ >= text_.size()) return fail("unexpected end");
    const char c = text_[pos_];
    if (c == '{') return object(value, depth);
    if (c == '[') return array(value, depth);
    if (c == '"') { value.type = JsonValue::Type::String; return string(value.string); }
    if (c == 't') { value.type = JsonValue::Type::Bool; value.boolean = true; return literal("true"); }
    // boolean keeps its false default.
    if (c == 'f') { value.type = JsonValue::Type::Bool; return literal("false"); }
    // null leaves the value's type at its Null default.
    if (c == 'n') return literal("null");
    // Anything else must be a number; with no digit it fails with "expected a value".
    return number(value);
  }

  bool object(JsonValue& value, int depth) {
    value.type = JsonValue::Type::Object;
    ++pos_;
    skip();
    // An empty object is accepted only right after the brace.
    if (pos_ < text_.size() && text_[pos_] == '}') { ++pos_; return true; }
    for (;;) {
      skip();
      std::string name;
      // A trailing comma ends here, as no name follows it.
      if (pos_ >= text_.size() || text_[pos_] != '"') return fail("expected a member name");
      if (!string(name)) return false;
      skip();
      if (pos_ >= text_.size() || text_[pos_] != ':') return fail("expected ':'");
      ++pos_;
      JsonValue member;
      if (!parse(member, depth + 1)) return false;
      // Members keep their text order, and a repeated name is kept twice.
      value.members.emplace_back(std::move(name), std::move(member));
      skip();
      if (pos_ < text_.size() && text_[pos_] == ',') { ++pos_; continue; }
      if (pos_ < text_.size() && text_[pos_] == '}') { ++pos_; return true; }
      return fail("expected ',' or '}'");
    }
  }

  bool array(JsonValue& value, int depth) {
    value.type = JsonValue::Type::Array;
    ++pos_;
    skip();
    if (pos_ < text_.size() && text_[pos_] == ']') { ++pos_; return true; }
    for (;;) {
      JsonValue item;
      if (!parse(item, depth + 1)) return false;
      value.items.push_back(std::move(item));
      skip();
      if (pos_ < text_.size() && text_[pos_] == ',') { ++pos_; continue; }
      if (pos_ < text_.size() && text_[pos_] == ']') { ++pos_; return true; }
      return fail("expected ',' or ']'");
    }
  }

  // Writes code points below 0x10000 as one to three UTF-8 bytes, e.g. 0xE9 as 0xC3 0xA9.
  static void append_utf8(std::string& out, unsigned code) {
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }

  bool string(std::string& out) {
    // Called at the opening quote, which is skipped.
    ++pos_;
    while (pos_ < text_.size()) {
      const char c = text_[pos_++];
      if (c == '"') return true;
      // Raw control bytes must be escaped inside a string.
      if (static_cast<unsigned char>(c) < 0x20) return fail("control character in a string");
      if (c != '\\') { out += c; continue; }
      // A backslash as the last byte ends the loop and reports an unterminated string.
      if (pos_ >= text_.size()) break;
      const char e = text_[pos_++];
      switch (e) {
        case '"': case '\\': case '/': out += e; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          if (pos_ + 4 > text_.size()) return fail("short \\u escape");
          unsigned code = 0;
          for (int i = 0; i < 4; ++i) {
            const char h = text_[pos_++];
            code <<= 4;
            if (h >= '0' && h <= '9') code |= static_cast<unsigned>(h - '0');
            else if (h >= 'a' && h <= 'f') code |= static_cast<unsigned>(h - 'a' + 10);
            else if (h >= 'A' && h <= 'F') code |= static_cast<unsigned>(h - 'A' + 10);
            else return fail("bad \\u escape");
          }
          append_utf8(out, code);
          break;
        }
        default: return fail("unknown escape");
      }
    }
    return fail("unterminated string");
  }

  bool number(JsonValue& value) {
    value.type = JsonValue::Type::Number;
    const std::size_t begin = pos_;
    if (pos_ < text_.size() && text_[pos_] == '-') ++pos_;
    const std::size_t digits = pos_;
    while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
    if (pos_ == digits) return fail("expected a value");
    bool integral = true;
    if (pos_ < text_.size() && text_[pos_] == '.') {
      integral = false;
      ++pos_;
      while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
    }
    if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
      integral = false;
      ++pos_;
      if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
      while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
    }
    // Digits are counted from after the sign, e.g. "-123" has 3; 18 digits always fit in a long
    // long, so stoll cannot overflow, and longer or non-integral numbers leave isInteger false and
    // integer 0.
    if (integral && pos_ - digits <= 18) {
      value.isInteger = true;
      value.integer = std::stoll(std::string(text_.substr(begin, pos_ - begin)));
    }
    return true;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  std::string error_;
};

}  // namespace

// Each call gets a fresh Reader, so no state carries over.
std::optional<JsonValue> parse_json(std::string_view text, std::string& error) {
  return Reader(text).document(error);
}

}  // namespace kvprinter
