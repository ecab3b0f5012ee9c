// The bidi document reader: a notification ("bidi:Notification", one value
// per "schema" element) or a schema description ("bidi:Schema", a tree of
// properties and values) read through the system's XML DOM document into a
// flat array of entries.
#include <msxml2.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <string_view>

#include "bidi_entry.h"

namespace {

using Text = std::u16string_view;

constexpr WCHAR kSchemaRoot[] = u"bidi:Schema";
constexpr WCHAR kNotificationRoot[] = u"bidi:Notification";
// Properties nested deeper than this are not read: the schema path is full
// long before, and the walk keeps to a bounded stack.
constexpr int kMaxPropertyDepth = 64;

// In the order in which a type text is matched.
struct TypeName {
  const WCHAR* name;
  LONG type;
};
constexpr TypeName kTypeNames[] = {
    {u"BIDI_NULL", BIDI_NULL},     {u"BIDI_INT", BIDI_INT},   {u"BIDI_FLOAT", BIDI_FLOAT}, {u"BIDI_BOOL", BIDI_BOOL},
    {u"BIDI_STRING", BIDI_STRING}, {u"BIDI_TEXT", BIDI_TEXT}, {u"BIDI_ENUM", BIDI_ENUM},   {u"BIDI_BLOB", BIDI_BLOB},
};

// ---- COM helpers -------------------------------------------------------------

template <typename Interface>
class ComRef {
 public:
  ComRef() = default;
  ComRef(const ComRef&) = delete;
  ComRef& operator=(const ComRef&) = delete;
  ~ComRef() { Reset(); }
  Interface* operator->() const { return pointer_; }
  Interface* Get() const { return pointer_; }
  explicit operator bool() const { return pointer_ != nullptr; }
  Interface** Put() {
    Reset();
    return &pointer_;
  }

 private:
  void Reset() {
    if (pointer_) pointer_->Release();
    pointer_ = nullptr;
  }
  Interface* pointer_ = nullptr;
};

class BStr {
 public:
  BStr() = default;
  explicit BStr(BSTR text) : text_(text) {}
  BStr(const BStr&) = delete;
  BStr& operator=(const BStr&) = delete;
  BStr(BStr&& other) noexcept : text_(other.text_) { other.text_ = nullptr; }
  BStr& operator=(BStr&& other) noexcept {
    std::swap(text_, other.text_);
    return *this;
  }
  ~BStr() { SysFreeString(text_); }
  BSTR Get() const { return text_; }
  BSTR* Put() {
    SysFreeString(text_);
    text_ = nullptr;
    return &text_;
  }
  Text View() const { return {text_ ? text_ : u"", SysStringLen(text_)}; }

 private:
  BSTR text_ = nullptr;
};

BStr NameOf(IXMLDOMNode* node) {
  BStr name;
  node->get_nodeName(name.Put());
  return name;
}

BStr TextOf(IXMLDOMNode* node) {
  BStr text;
  node->get_text(text.Put());
  return text;
}

bool IsElement(IXMLDOMNode* node) {
  DOMNodeType type = NODE_INVALID;
  return SUCCEEDED(node->get_nodeType(&type)) && type == NODE_ELEMENT;
}

// An attribute's value as text; empty when it is not a string.
BStr ValueOf(IXMLDOMNode* attribute) {
  VARIANT value;
  VariantInit(&value);
  if (FAILED(attribute->get_nodeValue(&value)) || value.vt != VT_BSTR) {
    VariantClear(&value);
    return BStr();
  }
  return BStr(value.bstrVal);  // the VARIANT's string is ours now
}

// The value of an element's attribute found by exact name.
bool NamedAttribute(IXMLDOMNode* element, const WCHAR* name, BStr& value) {
  ComRef<IXMLDOMNamedNodeMap> attributes;
  ComRef<IXMLDOMNode> attribute;
  BStr wanted(SysAllocString(name));
  if (!wanted.Get() || element->get_attributes(attributes.Put()) != S_OK ||
      attributes->getNamedItem(wanted.Get(), attribute.Put()) != S_OK)
    return false;
  value = ValueOf(attribute.Get());
  return true;
}

// Calls visit(item) for each item of a child list or an attribute map until
// it returns false.
template <typename List, typename Visit>
void ForEachItem(const ComRef<List>& list, Visit visit) {
  LONG count = 0;
  if (!list || FAILED(list->get_length(&count))) return;
  for (LONG i = 0; i < count; ++i) {
    ComRef<IXMLDOMNode> item;
    if (list->get_item(i, item.Put()) != S_OK || !visit(item.Get())) return;
  }
}

template <typename Visit>
void ForEachChild(IXMLDOMNode* parent, Visit visit) {
  ComRef<IXMLDOMNodeList> children;
  parent->get_childNodes(children.Put());
  ForEachItem(children, visit);
}

// Calls visit(name, value) for each attribute in document order until it
// returns false.
template <typename Visit>
void ForEachAttribute(IXMLDOMNode* element, Visit visit) {
  ComRef<IXMLDOMNamedNodeMap> attributes;
  element->get_attributes(attributes.Put());
  ForEachItem(attributes, [&](IXMLDOMNode* attribute) {
    BStr name = NameOf(attribute);
    BStr value = ValueOf(attribute);
    return visit(name.View(), value);
  });
}

// ---- text rules ----------------------------------------------------------------

// The names and words compared here are ASCII; so is their case folding.
WCHAR Folded(WCHAR c) { return c >= u'a' && c <= u'z' ? static_cast<WCHAR>(c - u'a' + u'A') : c; }

bool EqualsNoCase(Text a, Text b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](WCHAR x, WCHAR y) { return Folded(x) == Folded(y); });
}

// Compared over the length of a: a is a leading part of b.
bool LeadsNoCase(Text a, Text b) { return a.size() <= b.size() && EqualsNoCase(a, b.substr(0, a.size())); }

// Cut to the field, always terminated.
void CopyText(WCHAR* field, size_t chars, Text text) {
  size_t length = std::min(text.size(), chars - 1);
  if (length) std::memcpy(field, text.data(), length * sizeof(WCHAR));
  field[length] = 0;
}

void AppendText(WCHAR* field, size_t chars, Text text) {
  size_t used = std::char_traits<WCHAR>::length(field);
  CopyText(field + used, chars - used, text);
}

// A decimal number with optional leading blanks and sign; digits stop at the
// first other character; beyond the 32-bit range it stays at its limit.
LONG Decimal(Text text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == u' ' || text[i] == u'\t' || text[i] == u'\r' || text[i] == u'\n')) ++i;
  bool negative = i < text.size() && text[i] == u'-';
  if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) ++i;
  long long value = 0;
  constexpr long long kLimit = std::numeric_limits<LONG>::max() + 1LL;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i)
    value = std::min(value * 10 + (text[i] - u'0'), kLimit);
  value = negative ? -value : std::min(value, kLimit - 1);
  return static_cast<LONG>(value);
}

LONG TrueFlag(Text text) { return EqualsNoCase(text, u"true") ? 1 : 0; }

// ---- the walks -------------------------------------------------------------------

struct Walk {
  BidiEntry* entries;
  DWORD capacity;
  DWORD count = 0;

  bool Full() const { return count >= capacity; }
  BidiEntry& Current() const { return entries[count]; }
  void Complete() { ++count; }
};

// Notification: each "schema" element names its path and holds one typed
// value as its first child. A value of another type completes nothing, and
// the next element writes over the same entry.
bool StoreNotificationValue(BidiEntry& entry, Text type, Text text) {
  if (LeadsNoCase(type, u"BIDI_INT")) {
    entry.valueType = BIDI_INT;
    entry.value.number = Decimal(text);
  } else if (LeadsNoCase(type, u"BIDI_BOOL")) {
    entry.valueType = BIDI_BOOL;
    entry.value.number = LeadsNoCase(u"true", text) ? 1 : 0;
  } else if (LeadsNoCase(type, u"BIDI_STRING") || LeadsNoCase(type, u"BIDI_TEXT")) {
    entry.valueType = LeadsNoCase(type, u"BIDI_STRING") ? BIDI_STRING : BIDI_TEXT;
    CopyText(entry.value.text, kBidiValueChars, text);
  } else {
    return false;
  }
  return true;
}

void WalkNotification(Walk& walk, IXMLDOMNode* root) {
  ForEachChild(root, [&](IXMLDOMNode* child) {
    if (!IsElement(child) || NameOf(child).View() != u"schema") return true;
    BidiEntry& entry = walk.Current();
    BStr path;
    if (NamedAttribute(child, u"name", path)) CopyText(entry.schemaPath, kBidiPathChars, path.View());
    ComRef<IXMLDOMNode> value;
    if (child->get_firstChild(value.Put()) == S_OK &&
        StoreNotificationValue(entry, NameOf(value.Get()).View(), TextOf(value.Get()).View()))
      walk.Complete();
    return !walk.Full();
  });
}

void StoreSchemaValue(BidiEntry& entry, Text text) {
  switch (entry.valueType) {
    case BIDI_INT: entry.value.number = Decimal(text); break;
    case BIDI_BOOL: entry.value.number = LeadsNoCase(text, u"TRUE") ? 1 : 0; break;
    case BIDI_STRING:
    case BIDI_TEXT: CopyText(entry.value.text, kBidiValueChars, text); break;
    default: break;
  }
}

// An entry from a "value", "const" or "installed" element at the working
// path: its attributes, then its value by type.
void Fill(BidiEntry& entry, IXMLDOMNode* element, Text path) {
  CopyText(entry.schemaPath, kBidiPathChars, path);
  BStr valueText;
  bool hasValue = false;
  ForEachAttribute(element, [&](Text name, BStr& value) {
    if (EqualsNoCase(name, u"name")) {
      // The leading "." of the working path becomes the root backslash.
      AppendText(entry.schemaPath, kBidiPathChars, u":");
      AppendText(entry.schemaPath, kBidiPathChars, value.View());
      entry.schemaPath[0] = u'\\';
    } else if (EqualsNoCase(name, u"oid")) {
      CopyText(entry.oid, kBidiShortChars, value.View());
    } else if (EqualsNoCase(name, u"value")) {
      valueText = std::move(value);
      hasValue = true;
    } else if (EqualsNoCase(name, u"type")) {
      // Over the type text and its terminator: the whole name.
      const TypeName* match = std::find_if(std::begin(kTypeNames), std::end(kTypeNames),
                                           [&](const TypeName& type) { return EqualsNoCase(value.View(), type.name); });
      if (match != std::end(kTypeNames)) entry.valueType = match->type;
    } else if (EqualsNoCase(name, u"drvPrinterEvent")) {
      entry.drvPrinterEvent = TrueFlag(value.View());
    } else if (EqualsNoCase(name, u"deviceIndex")) {
      entry.deviceIndex = TrueFlag(value.View());
    } else if (EqualsNoCase(name, u"refreshInterval")) {
      entry.refreshInterval = std::max(Decimal(value.View()), kBidiMinRefreshInterval);
    }
    return true;
  });
  if (!hasValue) {
    valueText = TextOf(element);
    hasValue = !valueText.View().empty();
  }
  if (hasValue) StoreSchemaValue(entry, valueText.View());
}

// The lookup values of an "installed" element: each "lookup" child gives
// its text, or when that is empty each of its "value" attributes.
void ReadLookups(BidiEntry& entry, IXMLDOMNode* element) {
  int found = 0;
  auto take = [&](Text text) {
    CopyText(entry.lookups[found++], kBidiShortChars, text);
    return found < kBidiLookupCount;
  };
  ForEachChild(element, [&](IXMLDOMNode* child) {
    if (!IsElement(child) || NameOf(child).View() != u"lookup") return true;
    BStr text = TextOf(child);
    if (!text.View().empty()) return take(text.View());
    ForEachAttribute(child,
                     [&](Text name, BStr& value) { return !EqualsNoCase(name, u"value") || take(value.View()); });
    return found < kBidiLookupCount;
  });
}

// Schema: the children of a node whose path is parentPath, followed by "."
// and the property name when there is one.
void WalkSchema(Walk& walk, IXMLDOMNode* parent, Text parentPath, Text propertyName, int depth) {
  WCHAR path[kBidiPathChars];
  CopyText(path, kBidiPathChars, parentPath);
  if (!propertyName.empty()) {
    AppendText(path, kBidiPathChars, u".");
    AppendText(path, kBidiPathChars, propertyName);
  }
  ForEachChild(parent, [&](IXMLDOMNode* child) {
    if (!IsElement(child)) return true;
    BStr name = NameOf(child);
    if (name.View() == u"property" || name.View() == u"indexedproperty") {
      if (name.View() == u"indexedproperty") walk.Current().indexed = 1;
      BStr childName;
      NamedAttribute(child, u"name", childName);
      if (depth < kMaxPropertyDepth) WalkSchema(walk, child, path, childName.View(), depth + 1);
    } else if (name.View() == u"value") {
      Fill(walk.Current(), child, path);
      walk.Complete();
    } else if (name.View() == u"const") {
      BidiEntry& entry = walk.Current();
      Fill(entry, child, path);
      entry.constant = 1;
      entry.constantValue = 1;
      walk.Complete();
    } else if (name.View() == u"installed") {
      BidiEntry& entry = walk.Current();
      Fill(entry, child, path);
      ReadLookups(entry, child);
      entry.valueType = BIDI_BOOL;
      entry.deviceIndex = 1;
      walk.Complete();
    }
    return !walk.Full();
  });
}

// False when the document cannot be read or has a root of another name.
bool ReadDocument(LPCWSTR text, Walk& walk) {
  ComRef<IXMLDOMDocument> document;
  if (FAILED(CoCreateInstance(CLSID_DOMDocument30, nullptr, CLSCTX_INPROC_SERVER, IID_IXMLDOMDocument,
                              reinterpret_cast<void**>(document.Put()))))
    return false;
  BStr source(SysAllocString(text));
  VARIANT_BOOL loaded = VARIANT_FALSE;
  if (!source.Get() || FAILED(document->loadXML(source.Get(), &loaded)) || loaded != VARIANT_TRUE) return false;
  ComRef<IXMLDOMElement> root;
  if (document->get_documentElement(root.Put()) != S_OK) return false;
  BStr rootName = NameOf(root.Get());
  if (rootName.View().empty()) return false;
  if (EqualsNoCase(rootName.View(), kSchemaRoot)) {
    WalkSchema(walk, root.Get(), Text(), Text(), 0);
  } else if (EqualsNoCase(rootName.View(), kNotificationRoot)) {
    WalkNotification(walk, root.Get());
  } else {
    return false;
  }
  return true;
}

}  // namespace

DWORD ParseBidiDocument(LPCWSTR document, DWORD maxEntries, BidiEntry** entries) {
  if (!entries) return 0;
  *entries = nullptr;
  if (!document || maxEntries == 0) return 0;
  // The array's size must not wrap where SIZE_T is 32 bits.
  if (SIZE_T{maxEntries} > std::numeric_limits<SIZE_T>::max() / sizeof(BidiEntry)) return 0;
  SIZE_T bytes = SIZE_T{maxEntries} * sizeof(BidiEntry);
  auto* array = static_cast<BidiEntry*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, bytes));
  if (!array) return 0;
  Walk walk = {array, maxEntries};
  if (!ReadDocument(document, walk)) {
    HeapFree(GetProcessHeap(), 0, array);
    return 0;
  }
  *entries = array;
  return walk.count;
}
