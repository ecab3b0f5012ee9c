// kvrc: the resource compiler of the build. Reads a resource script that the
// C preprocessor has already expanded (UTF-8) and writes a C++ source with
// the module's resources in their Windows binary layouts: string tables,
// dialog templates (DLGTEMPLATEEX), menus, icons, version information and
// files taken as they are (manifests). The generated source registers the
// table with the platform when the module loads.
//
//   kvrc <preprocessed.rc> <output.cpp> <folder of the script>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// ---- Text ---------------------------------------------------------------------

std::u16string Utf16(const std::string& text) {
  // Decodes by lead byte. 0xF0 and above takes three continuation bytes, 0xE0 two and 0xC0 one.
  // Lower bytes stand alone as one unit. Code points of 0x10000 and above become surrogate pairs:
  // U+1F600 gives 0xD83D then 0xDE00.
  std::u16string out;
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    uint32_t code = c;
    int extra = 0;
    if (c >= 0xF0) code = c & 0x07, extra = 3;
    else if (c >= 0xE0) code = c & 0x0F, extra = 2;
    else if (c >= 0xC0) code = c & 0x1F, extra = 1;
    // Throws when the sequence's last continuation byte would lie past the end, for example a lone
    // 0xE2 as the final byte.
    if (extra && i + extra >= text.size()) throw std::runtime_error("bad UTF-8");
    for (int k = 1; k <= extra; ++k) code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    i += 1 + extra;
    if (code >= 0x10000) {
      code -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (code >> 10));
      out += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
    } else {
      out += static_cast<char16_t>(code);
    }
  }
  return out;
}

// Only ASCII a-z are raised to capitals. Every other character keeps its case.
std::u16string Upper(std::u16string text) {
  for (auto& c : text)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  return text;
}

// ---- Tokens -----------------------------------------------------------------------

enum class Kind { Number, String, Word, Punct, End };

struct Token {
  Kind kind;
  std::string text;  // word, punctuation, or the string's UTF-8 value
  int64_t number = 0;
  int line = 0;
};

// Splits the preprocessed script into tokens, counting lines for error messages. An End token is
// always appended, so the parser can peek past the last real token without a bounds check.
std::vector<Token> Tokenize(const std::string& source) {
  std::vector<Token> tokens;
  int line = 1;
  size_t i = 0;
  while (i < source.size()) {
    char c = source[i];
    if (c == '\n') {
      ++line;
      ++i;
    } else if (isspace(static_cast<unsigned char>(c))) {
      ++i;
    } else if (c == '/' && i + 1 < source.size() && source[i + 1] == '/') {
      while (i < source.size() && source[i] != '\n') ++i;
    } else if (c == '#') {  // line markers the preprocessor may leave
      while (i < source.size() && source[i] != '\n') ++i;
    } else if (c == '"' || ((c == 'L' || c == 'l') && i + 1 < source.size() && source[i + 1] == '"')) {
      if (c != '"') ++i;
      ++i;
      std::string value;
      while (true) {
        if (i >= source.size()) throw std::runtime_error("unterminated string on line " + std::to_string(line));
        char s = source[i++];
        if (s == '"') {
          // A doubled quotation mark inside a string stands for one mark and does not end the
          // string.
          if (i < source.size() && source[i] == '"') {  // "" is a quotation mark
            value += '"';
            ++i;
            continue;
          }
          break;
        }
        if (s == '\\' && i < source.size()) {
          char e = source[i++];
          switch (e) {
            case 'n': value += '\n'; break;
            case 'r': value += '\r'; break;
            case 't': value += '\t'; break;
            case 'a': value += '\a'; break;
            case '0': value += '\0'; break;
            case '\\': value += '\\'; break;
            case '"': value += '"'; break;
            // Unknown escapes keep their backslash: \x41 stays the four characters \, x, 4 and 1.
            default: value += '\\'; value += e; break;
          }
          continue;
        }
        // A newline inside a string is still counted, so the line numbers of later tokens stay
        // right.
        if (s == '\n') ++line;
        value += s;
      }
      tokens.push_back({Kind::String, value, 0, line});
    } else if (isdigit(static_cast<unsigned char>(c))) {
      size_t end = i;
      // Base 0 reads 0x as hex, a leading 0 as octal and anything else as decimal. `end` receives
      // the count of characters used. stoll throws on overflow, and main catches it and reports
      // it.
      int64_t value = std::stoll(source.substr(i), &end, 0);
      i += end;
      while (i < source.size() && (source[i] == 'L' || source[i] == 'l' || source[i] == 'U' || source[i] == 'u')) ++i;
      tokens.push_back({Kind::Number, "", value, line});
    } else if (isalpha(static_cast<unsigned char>(c)) || c == '_') {
      size_t start = i;
      while (i < source.size() && (isalnum(static_cast<unsigned char>(source[i])) || source[i] == '_')) ++i;
      tokens.push_back({Kind::Word, source.substr(start, i - start), 0, line});
    } else {
      // Every other character becomes a one-character punctuation token, so "||" arrives as two
      // tokens.
      tokens.push_back({Kind::Punct, std::string(1, c), 0, line});
      ++i;
    }
  }
  tokens.push_back({Kind::End, "", 0, line});
  return tokens;
}

// ---- Binary output ----------------------------------------------------------------

struct Bytes {
  // Little-endian writers for the resource layouts. Word(0x1234) appends 0x34 and then 0x12. Dword
  // writes its low word first.
  std::vector<unsigned char> data;
  void Byte(unsigned v) { data.push_back(static_cast<unsigned char>(v)); }
  void Word(unsigned v) { Byte(v & 0xFF), Byte((v >> 8) & 0xFF); }
  void Dword(uint32_t v) { Word(v & 0xFFFF), Word(v >> 16); }
  void Text(const std::u16string& text) {
    for (char16_t c : text) Word(c);
    // Texts are zero-terminated UTF-16.
    Word(0);
  }
  // Pads with zero bytes relative to the start of the resource's data, which is the start of the
  // template.
  void Align(size_t to) {
    while (data.size() % to) Byte(0);
  }
  // Overwrites a word written earlier, such as a block length or menu flags, once its value is
  // known.
  void PatchWord(size_t at, unsigned v) {
    data[at] = static_cast<unsigned char>(v & 0xFF);
    data[at + 1] = static_cast<unsigned char>((v >> 8) & 0xFF);
  }
};

// A resource type or name. isId chooses between the 16-bit id and the text name. The name is used
// only when isId is false, and then id stays 0.
struct NameOrId {
  bool isId = true;
  uint16_t id = 0;
  std::u16string name;
};

struct Resource {
  NameOrId type;
  NameOrId name;
  uint16_t language;
  std::vector<unsigned char> data;
};

// Numbers for the resource types this compiler builds itself.
constexpr uint16_t kIcon = 3, kMenu = 4, kDialog = 5, kString = 6, kGroupIcon = 14, kVersion = 16;

// ---- Parser -----------------------------------------------------------------------

class Parser {
 public:
  // `folder_` is the base for the relative file names of ICON and file resources.
  Parser(std::vector<Token> tokens, std::string folder) : tokens_(std::move(tokens)), folder_(std::move(folder)) {}

  // Statements are read until End. String blocks are then appended after all other resources, in
  // ascending block number because the map is ordered. Each block holds 16 strings, each a length
  // word followed by its characters with no terminator; an unused slot is a single zero word.
  std::vector<Resource> Parse() {
    while (Peek().kind != Kind::End) Statement();
    for (auto& [block, strings] : stringBlocks_) {
      Bytes out;
      for (const auto& s : strings) {
        out.Word(static_cast<unsigned>(s.size()));
        for (char16_t c : s) out.Word(c);
      }
      // Every block takes language_ as it stands when parsing ends.
      resources_.push_back({Id(kString), Id(block), language_, out.data});
    }
    return resources_;
  }

 private:
  std::vector<Token> tokens_;
  size_t pos_ = 0;
  std::string folder_;
  // The language given to each resource that follows, until a LANGUAGE statement replaces it.
  uint16_t language_ = 0x0411;
  // Icon images are numbered from 1 across all ICON statements, so images of different icons get
  // different ids.
  uint16_t nextIconId_ = 1;
  std::vector<Resource> resources_;
  // The key is a block number (string id / 16 + 1). The value is that block's 16 slots.
  std::map<uint16_t, std::vector<std::u16string>> stringBlocks_;

  // The message carries the line of the token where parsing stopped.
  [[noreturn]] void Fail(const std::string& what) {
    throw std::runtime_error("line " + std::to_string(Peek().line) + ": " + what);
  }
  // Reading past the end clamps to the final End token.
  const Token& Peek(size_t ahead = 0) { return tokens_[std::min(pos_ + ahead, tokens_.size() - 1)]; }
  Token Next() {
    Token t = Peek();
    // Once at End the position stays there, so every loop that tests for End stops.
    if (pos_ < tokens_.size() - 1) ++pos_;
    return t;
  }
  bool IsWord(const char* word, size_t ahead = 0) { return Peek(ahead).kind == Kind::Word && Peek(ahead).text == word; }
  bool IsPunct(const char* p) { return Peek().kind == Kind::Punct && Peek().text == p; }
  bool Accept(const char* p) {
    if (!IsPunct(p)) return false;
    Next();
    return true;
  }
  // Commas between fields are optional; a missing one is passed over without complaint.
  void Comma() { Accept(","); }
  void Expect(const char* p) {
    if (!Accept(p)) Fail(std::string("expected ") + p);
  }
  // Blocks may be written with BEGIN and END or with braces.
  bool IsBegin() { return IsWord("BEGIN") || IsPunct("{"); }
  bool IsEnd() { return IsWord("END") || IsPunct("}"); }
  void Begin() {
    if (!IsBegin()) Fail("expected BEGIN");
    Next();
  }
  void End() {
    if (!IsEnd()) Fail("expected END");
    Next();
  }
  static NameOrId Id(uint16_t id) { return {true, id, {}}; }

  // A string; adjacent strings are one, as in C.
  std::u16string String() {
    // Adjacent strings are joined as UTF-8 before the conversion.
    if (Peek().kind != Kind::String) Fail("expected a string");
    std::string text = Next().text;
    while (Peek().kind == Kind::String) text += Next().text;
    return Utf16(text);
  }

  // Numeric expressions: | + - & and unary ~ -, parentheses.
  int64_t Primary() {
    // Parentheses nest a full expression. Unary ~ and - apply to the next primary only.
    if (Accept("(")) {
      int64_t v = Expression();
      Expect(")");
      return v;
    }
    if (Accept("~")) return ~Primary();
    if (Accept("-")) return -Primary();
    if (Peek().kind == Kind::Number) return Next().number;
    Fail("expected a number, found '" + Peek().text + "'");
  }
  int64_t Expression() {
    // There is no precedence; operators apply left to right. 1 + 2 | 4 gives 7, and 4 | 1 - 1
    // gives 4. Only the final value is cut to 32 bits, so -1 becomes 0xFFFFFFFF.
    int64_t value = Primary();
    while (true) {
      if (Accept("|")) {
        value |= Primary();
      } else if (Accept("+")) {
        value += Primary();
      } else if (Accept("-")) {
        value -= Primary();
      } else if (Accept("&")) {
        value &= Primary();
      } else {
        return value & 0xFFFFFFFF;
      }
    }
  }
  // A style list applied to a control's default style: terms are added,
  // NOT terms taken away.
  uint32_t Style(uint32_t defaults) {
    // Terms are single primaries joined only by |. From defaults 0x50000000, the list "1 | NOT
    // 0x10000000" yields 0x40000001.
    int64_t value = defaults;
    do {
      if (IsWord("NOT")) {
        Next();
        value &= ~Primary();
      } else {
        value |= Primary();
      }
    } while (Accept("|"));
    return static_cast<uint32_t>(value);
  }

  NameOrId Name() {
    // Word names and string names are uppercased. Anything else is an expression cut to a 16-bit
    // id.
    if (Peek().kind == Kind::Word) return {false, 0, Upper(Utf16(Next().text))};
    if (Peek().kind == Kind::String) return {false, 0, Upper(String())};
    return Id(static_cast<uint16_t>(Expression()));
  }

  std::vector<unsigned char> ReadFile(const std::string& name) {
    // A name starting with '/' is used as given. Any other name is taken relative to the script's
    // folder.
    std::string path = name.size() && name[0] == '/' ? name : folder_ + "/" + name;
    std::ifstream in(path, std::ios::binary);
    if (!in) Fail("cannot read " + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  void Statement() {
    if (IsWord("LANGUAGE")) {
      Next();
      unsigned primary = static_cast<unsigned>(Expression());
      Comma();
      unsigned sub = static_cast<unsigned>(Expression());
      // The sub-language takes the top six bits: primary 0x09 and sub 0x01 give 0x0409.
      language_ = static_cast<uint16_t>((sub << 10) | primary);
      return;
    }
    if (IsWord("STRINGTABLE")) {
      Next();
      // Options between STRINGTABLE and BEGIN are skipped.
      SkipOptions();
      StringTable();
      return;
    }
    NameOrId name = Name();
    // The type must be a word or a number. A string or punctuation there is an error.
    if (Peek().kind != Kind::Word && Peek().kind != Kind::Number) Fail("expected a resource type");
    if (IsWord("DIALOGEX") || IsWord("DIALOG")) {
      Next();
      Dialog(name);
    } else if (IsWord("MENU") || IsWord("MENUEX")) {
      Next();
      SkipOptions();
      Bytes out;
      // The menu header is two zero words. MENUEX is parsed into the same standard layout as MENU.
      out.Word(0), out.Word(0);
      MenuItems(out);
      resources_.push_back({Id(kMenu), name, language_, out.data});
    } else if (IsWord("ICON")) {
      Next();
      // The file name goes through UTF-16 and back so that adjacent strings join into one name.
      Icon(name, ReadFile(Utf8(String())));
    } else if (IsWord("VERSIONINFO")) {
      Next();
      Version(name);
    } else {
      // Any other type is included byte for byte from the named file. For `1 24 "app.manifest"`,
      // type 24 gets name 1. Only one string token is read as the file name here.
      NameOrId type = Name();
      if (Peek().kind != Kind::String) Fail("expected a file name");
      resources_.push_back({type, name, language_, ReadFile(Next().text)});
    }
  }

  // Each UTF-16 unit is encoded on its own in one to three bytes.
  static std::string Utf8(const std::u16string& text) {
    std::string out;
    for (char16_t c : text) {
      if (c < 0x80) out += static_cast<char>(c);
      else if (c < 0x800) out += static_cast<char>(0xC0 | (c >> 6)), out += static_cast<char>(0x80 | (c & 0x3F));
      else
        out += static_cast<char>(0xE0 | (c >> 12)), out += static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
            out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
  }

  // Skips tokens up to BEGIN or `{`. It also stops at End, so Begin then reports the missing
  // BEGIN.
  void SkipOptions() {
    while (!IsBegin() && Peek().kind != Kind::End) Next();
  }

  void StringTable() {
    Begin();
    while (!IsEnd()) {
      uint32_t id = static_cast<uint32_t>(Expression());
      Comma();
      std::u16string text = String();
      // Id 17 goes to block 2, slot 1, and ids 0 to 15 go to block 1. A later string with the same
      // id replaces the earlier one.
      auto& block = stringBlocks_[static_cast<uint16_t>((id >> 4) + 1)];
      block.resize(16);
      block[id & 15] = text;
    }
    End();
  }

  // sz_Or_Ord fields of templates.
  static void NameField(Bytes& out, const NameOrId& value) {
    // The ordinal form is 0xFFFF followed by the id. The name form is a zero-terminated string.
    if (value.isId) {
      out.Word(0xFFFF);
      out.Word(value.id);
    } else {
      out.Text(value.name);
    }
  }

  // One dialog item as it will be written: style bits, position and size in dialog units, the id,
  // the class and the text.
  struct Control {
    uint32_t helpId = 0, exStyle = 0, style = 0;
    int x = 0, y = 0, cx = 0, cy = 0;
    uint32_t id = 0;
    NameOrId cls;
    NameOrId text;
  };

  NameOrId ControlText() {
    // The text is a string or an ordinal, such as an icon's resource number for an ICON control.
    if (Peek().kind == Kind::String) return {false, 0, String()};
    return Id(static_cast<uint16_t>(Expression()));
  }

  void Rect(Control& c) {
    c.x = static_cast<int>(Expression()), Comma();
    c.y = static_cast<int>(Expression()), Comma();
    c.cx = static_cast<int>(Expression()), Comma();
    c.cy = static_cast<int>(Expression());
  }

  static NameOrId ClassOf(const std::string& word) {
    // The six predefined class names become their ordinals, matched without regard to case. Any
    // other class keeps its name as written.
    static const std::map<std::string, uint16_t> atoms = {{"BUTTON", 0x80}, {"EDIT", 0x81},      {"STATIC", 0x82},
                                                          {"LISTBOX", 0x83}, {"SCROLLBAR", 0x84}, {"COMBOBOX", 0x85}};
    std::string upper;
    for (char ch : word) upper += static_cast<char>(toupper(static_cast<unsigned char>(ch)));
    auto atom = atoms.find(upper);
    if (atom != atoms.end()) return Id(atom->second);
    return {false, 0, Utf16(word)};
  }

  Control ControlStatement() {
    constexpr uint32_t kChild = 0x40000000, kVisible = 0x10000000, kTabStop = 0x00010000, kGroup = 0x00020000,
                       kBorder = 0x00800000;
    // This local Kind hides the token enum Kind, so token kinds below are written ::Kind.
    struct Kind {
      const char* word;
      const char* cls;
      uint32_t style;
      bool hasText;
    };
    // Each row gives the statement word, the window class, the style bits added to child and
    // visible, and whether a text field comes before the id.
    static const Kind kinds[] = {
        {"LTEXT", "STATIC", 0x0 | kGroup, true},           {"CTEXT", "STATIC", 0x1 | kGroup, true},
        {"RTEXT", "STATIC", 0x2 | kGroup, true},           {"PUSHBUTTON", "BUTTON", 0x0 | kTabStop, true},
        {"DEFPUSHBUTTON", "BUTTON", 0x1 | kTabStop, true}, {"CHECKBOX", "BUTTON", 0x2 | kTabStop, true},
        {"AUTOCHECKBOX", "BUTTON", 0x3 | kTabStop, true},  {"RADIOBUTTON", "BUTTON", 0x4, true},
        {"STATE3", "BUTTON", 0x5 | kTabStop, true},        {"AUTO3STATE", "BUTTON", 0x6 | kTabStop, true},
        {"GROUPBOX", "BUTTON", 0x7, true},                 {"AUTORADIOBUTTON", "BUTTON", 0x9, true},
        {"EDITTEXT", "EDIT", kBorder | kTabStop, false},   {"COMBOBOX", "COMBOBOX", 0x1 | kTabStop, false},
        {"LISTBOX", "LISTBOX", 0x1 | kBorder, false},      {"ICON", "STATIC", 0x3, true},
    };
    Control c;
    std::string word = Next().text;
    if (word == "CONTROL") {
      // The generic form is text, id, class, style, rectangle and an optional extended style. Its
      // style list starts from child and visible.
      c.text = ControlText(), Comma();
      c.id = static_cast<uint32_t>(Expression()), Comma();
      if (Peek().kind == ::Kind::String) c.cls = ClassOf(Next().text);
      else if (Peek().kind == ::Kind::Word) c.cls = ClassOf(Next().text);
      else Fail("expected a control class");
      Comma();
      c.style = Style(kChild | kVisible), Comma();
      Rect(c);
      if (Accept(",")) c.exStyle = static_cast<uint32_t>(Expression());
      return c;
    }
    for (const auto& kind : kinds) {
      if (word != kind.word) continue;
      c.cls = ClassOf(kind.cls);
      if (kind.hasText) c.text = ControlText(), Comma();
      c.id = static_cast<uint32_t>(Expression()), Comma();
      // ICON takes only a position, with an optional size. Without a size, cx and cy stay 0.
      if (word == "ICON") {
        c.x = static_cast<int>(Expression()), Comma();
        c.y = static_cast<int>(Expression());
        if (Accept(",")) c.cx = static_cast<int>(Expression()), Comma(), c.cy = static_cast<int>(Expression());
      } else {
        Rect(c);
      }
      c.style = kChild | kVisible | kind.style;
      // The optional style list starts from the statement's defaults, so NOT can drop a default
      // bit. PUSHBUTTON with "NOT 0x00010000" keeps only child and visible.
      if (Accept(",")) c.style = Style(c.style);
      if (Accept(",")) c.exStyle = static_cast<uint32_t>(Expression());
      return c;
    }
    Fail("unknown control statement " + word);
  }

  void Dialog(const NameOrId& name) {
    // Position and size, followed by an optional help id when a comma follows.
    int x = static_cast<int>(Expression());
    Comma();
    int y = static_cast<int>(Expression());
    Comma();
    int cx = static_cast<int>(Expression());
    Comma();
    int cy = static_cast<int>(Expression());
    uint32_t helpId = Accept(",") ? static_cast<uint32_t>(Expression()) : 0;
    constexpr uint32_t kPopup = 0x80000000, kBorder = 0x00800000, kSysMenu = 0x00080000, kCaption = 0x00C00000,
                       kSetFont = 0x40;
    // The default style is used only when there is no STYLE option. STYLE replaces it outright and
    // does not add to it as a control's style list does.
    uint32_t style = kPopup | kBorder | kSysMenu, exStyle = 0;
    bool hasCaption = false, hasFont = false;
    std::u16string caption, face;
    NameOrId menu{false, 0, {}}, cls{false, 0, {}};
    // The font fields keep these values unless FONT supplies them. The charset stays 1 when FONT
    // gives no fifth value.
    unsigned points = 0, weight = 0, italic = 0, charset = 1;
    while (!IsBegin()) {
      std::string option = Next().text;
      if (option == "STYLE") style = static_cast<uint32_t>(Expression());
      else if (option == "EXSTYLE") exStyle = static_cast<uint32_t>(Expression());
      else if (option == "CAPTION") caption = String(), hasCaption = true;
      else if (option == "MENU") menu = Name();
      else if (option == "CLASS") cls = Peek().kind == Kind::String ? NameOrId{false, 0, String()} : Name();
      else if (option == "FONT") {
        hasFont = true;
        points = static_cast<unsigned>(Expression()), Comma();
        face = String();
        if (Accept(",")) weight = static_cast<unsigned>(Expression());
        if (Accept(",")) italic = static_cast<unsigned>(Expression());
        if (Accept(",")) charset = static_cast<unsigned>(Expression());
      } else if (option == "LANGUAGE" || option == "CHARACTERISTICS" || option == "VERSION") {
        Expression();
        Accept(",") ? static_cast<void>(Expression()) : void();
      } else {
        Fail("unknown dialog option " + option);
      }
    }
    // The caption and font bits are added after the options, so a STYLE without them still gets
    // them when CAPTION or FONT appear.
    if (hasCaption) style |= kCaption;
    if (hasFont) style |= kSetFont;
    Begin();
    std::vector<Control> controls;
    while (!IsEnd()) {
      if (Peek().kind != Kind::Word) Fail("expected a control statement");
      controls.push_back(ControlStatement());
    }
    End();

    Bytes out;
    // Writes the DLGTEMPLATEEX header: version 1 and the 0xFFFF signature, then the help id,
    // extended style, style, item count, position and size.
    out.Word(1), out.Word(0xFFFF);
    out.Dword(helpId), out.Dword(exStyle), out.Dword(style);
    out.Word(static_cast<unsigned>(controls.size()));
    out.Word(static_cast<unsigned>(x)), out.Word(static_cast<unsigned>(y));
    out.Word(static_cast<unsigned>(cx)), out.Word(static_cast<unsigned>(cy));
    // An absent menu or class is written as a single zero word. A given one is written through
    // NameField.
    if (menu.isId || !menu.name.empty()) NameField(out, menu);
    else out.Word(0);
    if (cls.isId || !cls.name.empty()) NameField(out, cls);
    else out.Word(0);
    out.Text(caption);
    // The font block depends on the final style bit. A STYLE that sets the bit without FONT writes
    // a zero size and an empty face.
    if (style & kSetFont) {
      out.Word(points), out.Word(weight), out.Byte(italic), out.Byte(charset);
      out.Text(face);
    }
    for (const auto& c : controls) {
      // Each item template starts on a 4-byte boundary.
      out.Align(4);
      out.Dword(c.helpId), out.Dword(c.exStyle), out.Dword(c.style);
      out.Word(static_cast<unsigned>(c.x)), out.Word(static_cast<unsigned>(c.y));
      out.Word(static_cast<unsigned>(c.cx)), out.Word(static_cast<unsigned>(c.cy));
      // The item id is a full doubleword in the extended layout.
      out.Dword(c.id);
      NameField(out, c.cls);
      NameField(out, c.text);
      // The count of extra creation bytes is always 0.
      out.Word(0);
    }
    resources_.push_back({Id(kDialog), name, language_, out.data});
  }

  // Standard menu template: a flags word, the command id (not for pop-ups)
  // and the text of each item; MF_END marks the last item of each level.
  void MenuItems(Bytes& out) {
    // Parses one level of items between BEGIN and END. POPUP calls it again for its own level.
    constexpr unsigned kPopup = 0x10, kEnd = 0x80;
    Begin();
    std::vector<size_t> flagsAt;
    while (!IsEnd()) {
      std::string word = Next().text;
      // Records where each item's flags word starts at this level, so the last one can be marked
      // afterwards.
      flagsAt.push_back(out.data.size());
      if (word == "POPUP") {
        std::u16string text = String();
        unsigned flags = kPopup;
        while (Accept(",")) flags |= MenuOption();
        out.Word(flags);
        out.Text(text);
        // A popup's children follow its text directly, and a popup has no id word.
        MenuItems(out);
      } else if (word == "MENUITEM") {
        if (IsWord("SEPARATOR")) {
          Next();
          // A separator is zero flags, a zero id and an empty text. It still counts as an item, so
          // it can receive the end mark.
          out.Word(0), out.Word(0), out.Word(0);
          continue;
        }
        std::u16string text = String();
        Comma();
        unsigned id = static_cast<unsigned>(Expression());
        unsigned flags = 0;
        while (Accept(",")) flags |= MenuOption();
        out.Word(flags), out.Word(id);
        out.Text(text);
      } else {
        Fail("unknown menu statement " + word);
      }
    }
    End();
    // Every level needs at least one item.
    if (flagsAt.empty()) Fail("empty menu");
    size_t last = flagsAt.back();
    // Sets the end bit on this level's last item and keeps its other flags, so a popup that comes
    // last gets 0x90.
    out.PatchWord(last, (out.data[last] | (out.data[last + 1] << 8)) | kEnd);
  }
  unsigned MenuOption() {
    std::string option = Next().text;
    if (option == "GRAYED") return 0x1;
    if (option == "INACTIVE") return 0x2;
    if (option == "CHECKED") return 0x8;
    if (option == "MENUBREAK") return 0x40;
    if (option == "HELP") return 0x4000;
    Fail("unknown menu option " + option);
  }

  // An .ico file becomes one RT_ICON per image and an RT_GROUP_ICON
  // directory that names them by number.
  void Icon(const NameOrId& name, const std::vector<unsigned char>& file) {
    // file.at throws on a truncated directory, and main reports the error.
    auto word = [&](size_t at) { return static_cast<unsigned>(file.at(at) | (file.at(at + 1) << 8)); };
    auto dword = [&](size_t at) { return word(at) | (word(at + 2) << 16); };
    // The .ico header is a reserved zero word, type 1 and the image count.
    if (file.size() < 6 || word(0) != 0 || word(2) != 1) Fail("not an icon file");
    unsigned count = word(4);
    Bytes group;
    group.Word(0), group.Word(1), group.Word(count);
    for (unsigned i = 0; i < count; ++i) {
      // 16-byte directory entries follow the 6-byte header. Each has width, height, colour count
      // and reserved bytes, then planes and bit count words, then the data size and offset
      // doublewords.
      size_t entry = 6 + 16 * i;
      uint32_t size = dword(entry + 8), offset = dword(entry + 12);
      // The sum is taken in 64 bits so that offset plus size cannot wrap around.
      if (offset + static_cast<uint64_t>(size) > file.size()) Fail("icon image outside its file");
      uint16_t id = nextIconId_++;
      resources_.push_back({Id(kIcon), Id(id), language_,
                            std::vector<unsigned char>(file.begin() + offset, file.begin() + offset + size)});
      // The group entry copies the directory entry's first 12 bytes and puts the 2-byte resource
      // id in place of the 4-byte offset, giving 14 bytes.
      for (int k = 0; k < 4; ++k) group.Byte(file[entry + k]);
      group.Word(word(entry + 4)), group.Word(word(entry + 6));
      group.Dword(size);
      group.Word(id);
    }
    resources_.push_back({Id(kGroupIcon), name, language_, group.data});
  }

  // VS_VERSIONINFO: fixed part, then the string and variable blocks.
  void Version(const NameOrId& name) {
    // Thirteen doublewords, 52 bytes, form the fixed part. Only the first two are preset, and the
    // rest stay zero unless an option sets them.
    uint32_t fixed[13] = {0xFEEF04BD, 0x00010000};
    // Four numbers are packed into two doublewords: FILEVERSION 1,2,3,4 gives 0x00010002 and
    // 0x00030004. Numbers left out count as zero.
    auto pair = [&](int at) {
      uint32_t a = static_cast<uint32_t>(Expression()), b = 0, c = 0, d = 0;
      if (Accept(",")) b = static_cast<uint32_t>(Expression());
      if (Accept(",")) c = static_cast<uint32_t>(Expression());
      if (Accept(",")) d = static_cast<uint32_t>(Expression());
      fixed[at] = (a << 16) | (b & 0xFFFF);
      fixed[at + 1] = (c << 16) | (d & 0xFFFF);
    };
    while (!IsBegin()) {
      std::string option = Next().text;
      if (option == "FILEVERSION") pair(2);
      else if (option == "PRODUCTVERSION") pair(4);
      else if (option == "FILEFLAGSMASK") fixed[6] = static_cast<uint32_t>(Expression());
      else if (option == "FILEFLAGS") fixed[7] = static_cast<uint32_t>(Expression());
      else if (option == "FILEOS") fixed[8] = static_cast<uint32_t>(Expression());
      else if (option == "FILETYPE") fixed[9] = static_cast<uint32_t>(Expression());
      else if (option == "FILESUBTYPE") fixed[10] = static_cast<uint32_t>(Expression());
      else Fail("unknown version option " + option);
    }
    Bytes out;
    // The root block holds the 52-byte fixed part as a binary value.
    size_t start = BlockHeader(out, u"VS_VERSION_INFO", 52, 0);
    for (uint32_t v : fixed) out.Dword(v);
    VersionBlocks(out);
    // The root's length is patched after all nested blocks are written, so it covers them.
    CloseBlock(out, start);
    resources_.push_back({Id(kVersion), name, language_, out.data});
  }
  // Writes a placeholder length, the value length, the type (1 text, 0 binary), the key and
  // padding to 4 bytes. It returns where the block starts, for CloseBlock.
  static size_t BlockHeader(Bytes& out, const std::u16string& key, unsigned valueLength, unsigned type) {
    out.Align(4);
    size_t start = out.data.size();
    out.Word(0), out.Word(valueLength), out.Word(type);
    out.Text(key);
    out.Align(4);
    return start;
  }
  // The length runs from the block's header to the current end. It counts nested children but not
  // padding that a later header adds.
  static void CloseBlock(Bytes& out, size_t start) { out.PatchWord(start, static_cast<unsigned>(out.data.size() - start)); }
  void VersionBlocks(Bytes& out) {
    Begin();
    while (!IsEnd()) {
      std::string word = Next().text;
      if (word == "BLOCK") {
        // A BLOCK has no value of its own. Its children are written inside it before its length is
        // fixed.
        size_t start = BlockHeader(out, String(), 0, 1);
        VersionBlocks(out);
        CloseBlock(out, start);
      } else if (word == "VALUE") {
        std::u16string key = String();
        Comma();
        if (Peek().kind == Kind::String) {
          std::u16string value = String();
          // A string value's length counts characters with the terminator: "1.0" gives 4.
          size_t start = BlockHeader(out, key, static_cast<unsigned>(value.size() + 1), 1);
          out.Text(value);
          CloseBlock(out, start);
        } else {
          std::vector<uint16_t> words;
          words.push_back(static_cast<uint16_t>(Expression()));
          while (Accept(",")) words.push_back(static_cast<uint16_t>(Expression()));
          // A numeric value's length counts bytes: two words, such as 0x409, 1200, give 4.
          size_t start = BlockHeader(out, key, static_cast<unsigned>(words.size() * 2), 0);
          for (uint16_t w : words) out.Word(w);
          CloseBlock(out, start);
        }
      } else {
        Fail("unknown version statement " + word);
      }
    }
    End();
  }
};

// ---- Generated source ---------------------------------------------------------

std::string Literal16(const std::u16string& text) {
  std::ostringstream out;
  out << "u\"";
  for (char16_t c : text) {
    // Printable ASCII other than the quote and the backslash is written as it is.
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') out << static_cast<char>(c);
    else {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\x%04x", c);
      // A \x escape swallows every hex digit that follows it, so the literal is closed and
      // reopened after each one. "é1" becomes u"\x00e9"u"1", which the compiler joins back
      // together.
      out << buffer << "\"u\"";
    }
  }
  out << "\"";
  return out.str();
}

void Write(const std::vector<Resource>& resources, std::ostream& out) {
  out << "// Generated by kvrc from the module's resource script.\n"
         "#include \"platform/resources.h\"\n\nnamespace {\n\n";
  for (size_t i = 0; i < resources.size(); ++i) {
    // Each resource's bytes become an array named by its index, 24 values per line.
    out << "const unsigned char resource" << i << "[] = {";
    const auto& data = resources[i].data;
    for (size_t k = 0; k < data.size(); ++k) out << (k % 24 ? "" : "\n ") << static_cast<unsigned>(data[k]) << ",";
    // An empty resource still gets one element, because a C++ array cannot be empty. Its table row
    // records size 0.
    if (data.empty()) out << "0";
    out << "};\n";
  }
  out << "\nconst KvResource table[] = {\n";
  for (size_t i = 0; i < resources.size(); ++i) {
    const auto& r = resources[i];
    // An id column prints 0 for named entries, and a name column prints nullptr for numbered ones.
    out << "    {" << r.type.id << ", " << (r.type.isId ? "nullptr" : Literal16(r.type.name)) << ", " << r.name.id
        << ", " << (r.name.isId ? "nullptr" : Literal16(r.name.name)) << ", " << r.language << ", resource" << i
        << ", " << r.data.size() << "},\n";
  }
  // An empty table gets one all-zero row so the array is well formed. The count registered stays
  // 0.
  if (resources.empty()) out << "    {0, nullptr, 0, nullptr, 0, nullptr, 0},\n";
  // The constructor attribute registers the table when the module loads, and the destructor
  // attribute removes it when the module unloads.
  out << "};\n\n"
         "__attribute__((constructor)) void RegisterResources() { KvRegisterResources(table, "
      << resources.size()
      << "); }\n"
         "__attribute__((destructor)) void UnregisterResources() { KvUnregisterResources(table); }\n\n"
         "}  // namespace\n";
}

}  // namespace

int main(int argc, char** argv) {
  // Exactly three arguments are required; otherwise the usage line is printed and status 2
  // returned.
  if (argc != 4) {
    std::cerr << "usage: kvrc <preprocessed.rc> <output.cpp> <folder of the script>\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::cerr << "kvrc: cannot read " << argv[1] << "\n";
    return 1;
  }
  std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  try {
    Parser parser(Tokenize(source), argv[3]);
    std::vector<Resource> resources = parser.Parse();
    // The whole source is generated in memory before the output is opened, so a parse error never
    // leaves a half-written file.
    std::ostringstream generated;
    Write(resources, generated);
    std::ofstream out(argv[2], std::ios::binary);
    out << generated.str();
    // Checks the stream after writing, so a failed write is reported as an error.
    if (!out) throw std::runtime_error(std::string("cannot write ") + argv[2]);
  } catch (const std::exception& error) {
    std::cerr << "kvrc: " << argv[1] << ": " << error.what() << "\n";
    // On any error the output file is removed, so the build finds no file from this run or an
    // earlier one.
    std::remove(argv[2]);
    return 1;
  }
  return 0;
}
