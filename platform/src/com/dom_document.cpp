// The XML DOM document class over libxml2. A loaded document is a tree that
// is never changed afterwards; the document object and every wrapper of one
// of its nodes share it, so a wrapper stays valid after the document is
// released or loads another text.
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <climits>
#include <cstdio>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "com_object.h"
#include "msxml2.h"

namespace platform::com {
namespace {

// Sole owner of a parsed libxml2 document; copying is deleted so xmlFreeDoc runs exactly once,
// when the last TreePtr to it goes away.
class Tree {
 public:
  explicit Tree(xmlDocPtr document) : document_(document) {}
  Tree(const Tree&) = delete;
  Tree& operator=(const Tree&) = delete;
  ~Tree() { xmlFreeDoc(document_); }
  // libxml2 gives xmlDoc the same leading fields as xmlNode (type, name, children and so on), so
  // the document can be walked and typed like any node.
  xmlNodePtr DocumentNode() const { return reinterpret_cast<xmlNodePtr>(document_); }
  xmlNodePtr Root() const { return xmlDocGetRootElement(document_); }

 private:
  xmlDocPtr document_;
};
using TreePtr = std::shared_ptr<const Tree>;

// What a wrapper stands for: a node of a tree, a namespace declaration shown
// as an attribute, or (no tree) the document before anything was loaded.
struct NodeRef {
  // Keeps the nodes below alive for as long as the wrapper lives; it is null only for a document
  // that holds nothing.
  TreePtr tree;
  // Null both for a namespace declaration and, when tree is also null, for the empty document.
  xmlNodePtr node = nullptr;
  // Set only for an xmlns declaration; its name comes from the prefix and its value from href.
  xmlNsPtr declaration = nullptr;
};

// ---- text ---------------------------------------------------------------------

// UTF-8 (as libxml2 hands it out) to UTF-16; a malformed sequence becomes
// U+FFFD.
std::u16string Utf16Of(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    auto lead = static_cast<unsigned char>(text[i]);
    // Number of continuation bytes the lead byte announces: 0 below 0x80, 1 for C2–DF, 2 for
    // E0–EF, 3 for F0–F7; bytes 80–C1 get -1, so a stray continuation byte or an overlong two-byte
    // lead is replaced.
    int extra = lead < 0x80 ? 0 : lead >= 0xF0 && lead < 0xF8 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC2 ? 1 : -1;
    char32_t code = extra == 0 ? lead : extra == 1 ? lead & 0x1F : extra == 2 ? lead & 0x0F : lead & 0x07;
    // Every announced continuation byte must lie inside the text, so a sequence cut off at the end
    // is replaced rather than read past the end.
    bool valid = extra >= 0 && i + extra < text.size();
    for (int k = 1; valid && k <= extra; ++k) {
      auto next = static_cast<unsigned char>(text[i + k]);
      valid = (next & 0xC0) == 0x80;
      code = (code << 6) | (next & 0x3F);
    }
    // Rejects surrogate code points, overlong three- and four-byte forms and values above
    // U+10FFFF; for example, E0 80 80 decodes to 0, which is below 0x800, so it becomes U+FFFD.
    valid = valid && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF) && !(extra == 2 && code < 0x800) &&
            !(extra == 3 && code < 0x10000);
    // Only the lead byte is consumed, so the next byte is examined afresh: E2 82 41 gives U+FFFD,
    // U+FFFD, 'A'.
    if (!valid) {
      out.push_back(u'\uFFFD');
      ++i;
      continue;
    }
    i += extra + 1;
    // Above the BMP a surrogate pair is written: U+1F600 less 0x10000 is 0xF600, giving D800+0x3D
    // = D83D and DC00+0x200 = DE00.
    if (code >= 0x10000) {
      code -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(code));
    }
  }
  return out;
}

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string Utf8Of(std::u16string_view text) {
  std::string out;
  // A lower bound only; non-ASCII characters take two to four bytes each.
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t code = text[i];
    // A high surrogate is combined only when a low one follows at once; the ++i below then
    // consumes that low half.
    if (code >= 0xD800 && code <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      code = 0x10000 + ((code - 0xD800) << 10) + (text[++i] - 0xDC00);
    } else if (code >= 0xD800 && code <= 0xDFFF) {
      code = 0xFFFD;
    }
    // Encodes by range; U+00E9 gives 0xC0|3 = C3 and 0x80|0x29 = A9.
    if (code < 0x80) {
      out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (code >> 6)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (code >> 12)));
      out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (code >> 18)));
      out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
  }
  return out;
}

// Maps null to an empty view, so callers can take libxml2 strings without checking them first.
std::string_view View(const xmlChar* text) {
  return text ? std::string_view(reinterpret_cast<const char*>(text)) : std::string_view();
}

// The text libxml2 gathers for a node, freed here.
std::string ContentOf(xmlNodePtr node) {
  // The returned string is newly allocated and must be released with xmlFree; it is copied before
  // that happens. For an element it joins the text of all descendants.
  xmlChar* content = xmlNodeGetContent(node);
  std::string text(View(content));
  xmlFree(content);
  return text;
}

// Only the four XML white-space characters count; other Unicode spaces are kept.
bool IsXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Trims from both ends, so "  a b \n" becomes "a b", and text made only of white space becomes
// empty.
std::string Trimmed(std::string text) {
  size_t end = text.size();
  while (end > 0 && IsXmlSpace(text[end - 1])) --end;
  size_t begin = 0;
  while (begin < end && IsXmlSpace(text[begin])) ++begin;
  return text.substr(begin, end - begin);
}

HRESULT ReturnBstr(std::string_view utf8, BSTR* out) {
  std::u16string text = Utf16Of(utf8);
  // The length must fit the UINT that SysAllocStringLen takes before it is narrowed.
  if (text.size() > UINT_MAX) return E_OUTOFMEMORY;
  *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  return *out ? S_OK : E_OUTOFMEMORY;
}

// Containers may run out of memory; no exception leaves an interface.
template <typename Work>
HRESULT Guarded(Work work) {
  // Only std::bad_alloc is turned into E_OUTOFMEMORY; any other result of the work is passed back
  // unchanged.
  try {
    return work();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

// ---- nodes --------------------------------------------------------------------

std::string QualifiedName(xmlNsPtr ns, const xmlChar* name) {
  std::string qualified;
  if (ns && ns->prefix) {
    qualified = View(ns->prefix);
    qualified += ':';
  }
  qualified += View(name);
  return qualified;
}

std::string NameOf(const NodeRef& ref) {
  // A prefixed declaration is named "xmlns:p" and a default one "xmlns", as attributes would be.
  if (ref.declaration) return ref.declaration->prefix ? "xmlns:" + std::string(View(ref.declaration->prefix)) : "xmlns";
  // Even the empty document answers "#document".
  if (!ref.node) return "#document";
  switch (ref.node->type) {
    case XML_ELEMENT_NODE:
    case XML_ATTRIBUTE_NODE: return QualifiedName(ref.node->ns, ref.node->name);
    case XML_TEXT_NODE: return "#text";
    case XML_CDATA_SECTION_NODE: return "#cdata-section";
    case XML_COMMENT_NODE: return "#comment";
    case XML_DOCUMENT_NODE: return "#document";
    // Remaining kinds, such as processing instructions, report libxml2's own name.
    default: return std::string(View(ref.node->name));
  }
}

// Declarations pass for attributes and the empty document for a document; libxml2 node kinds not
// listed here report NODE_INVALID.
DOMNodeType TypeOf(const NodeRef& ref) {
  if (ref.declaration) return NODE_ATTRIBUTE;
  if (!ref.node) return NODE_DOCUMENT;
  switch (ref.node->type) {
    case XML_ELEMENT_NODE: return NODE_ELEMENT;
    case XML_ATTRIBUTE_NODE: return NODE_ATTRIBUTE;
    case XML_TEXT_NODE: return NODE_TEXT;
    case XML_CDATA_SECTION_NODE: return NODE_CDATA_SECTION;
    case XML_ENTITY_REF_NODE: return NODE_ENTITY_REFERENCE;
    case XML_PI_NODE: return NODE_PROCESSING_INSTRUCTION;
    case XML_COMMENT_NODE: return NODE_COMMENT;
    case XML_DOCUMENT_NODE: return NODE_DOCUMENT;
    default: return NODE_INVALID;
  }
}

// The kinds whose nodeValue is a string; elements, documents and entity references report a null
// value instead.
bool HasValue(DOMNodeType type) {
  return type == NODE_ATTRIBUTE || type == NODE_TEXT || type == NODE_CDATA_SECTION || type == NODE_COMMENT ||
         type == NODE_PROCESSING_INSTRUCTION;
}

// A declaration's text is its namespace URI. Element and document text is trimmed at both ends,
// while the text of any other node is returned verbatim.
std::string TextOf(const NodeRef& ref) {
  if (ref.declaration) return std::string(View(ref.declaration->href));
  if (!ref.node) return {};
  DOMNodeType type = TypeOf(ref);
  std::string text = ContentOf(ref.node);
  return type == NODE_ELEMENT || type == NODE_DOCUMENT ? Trimmed(std::move(text)) : text;
}

std::vector<xmlNodePtr> ChildrenOf(const NodeRef& ref) {
  std::vector<xmlNodePtr> children;
  // Declarations, the empty document and entity references report no children.
  if (ref.declaration || !ref.node || ref.node->type == XML_ENTITY_REF_NODE) return children;
  for (xmlNodePtr child = ref.node->children; child; child = child->next) children.push_back(child);
  return children;
}

// Declared ahead because NodeMethods wraps nodes before Node is defined.
HRESULT Wrap(NodeRef ref, IXMLDOMNode** out);

// The methods every node has, over what the object stands for.
template <typename Interface>
class NodeMethods : public ComObject<Interface> {
 public:
  // Each output is cleared first, so a caller sees null after any failure.
  HRESULT STDMETHODCALLTYPE get_nodeName(BSTR* name) override {
    if (!name) return E_INVALIDARG;
    *name = nullptr;
    return Guarded([&] { return ReturnBstr(NameOf(Ref()), name); });
  }

  HRESULT STDMETHODCALLTYPE get_nodeValue(VARIANT* value) override {
    if (!value) return E_INVALIDARG;
    // The VARIANT starts out VT_EMPTY, so a failed call leaves nothing to free; kinds without a
    // value get VT_NULL and S_OK.
    VariantInit(value);
    return Guarded([&] {
      NodeRef ref = Ref();
      if (!HasValue(TypeOf(ref))) {
        value->vt = VT_NULL;
        return S_OK;
      }
      // Declarations take their URI through TextOf, while other kinds take the raw libxml2
      // content, untrimmed.
      HRESULT result = ReturnBstr(ref.declaration ? TextOf(ref) : ContentOf(ref.node), &value->bstrVal);
      // The type is set only once the BSTR exists, so VariantClear never frees a null string.
      if (SUCCEEDED(result)) value->vt = VT_BSTR;
      return result;
    });
  }

  HRESULT STDMETHODCALLTYPE get_nodeType(DOMNodeType* type) override {
    if (!type) return E_INVALIDARG;
    *type = TypeOf(Ref());
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE get_childNodes(IXMLDOMNodeList** childList) override;

  // Reports S_FALSE with a null result when there are no children; the child's wrapper shares the
  // same tree.
  HRESULT STDMETHODCALLTYPE get_firstChild(IXMLDOMNode** firstChild) override {
    if (!firstChild) return E_INVALIDARG;
    *firstChild = nullptr;
    return Guarded([&] {
      NodeRef ref = Ref();
      std::vector<xmlNodePtr> children = ChildrenOf(ref);
      if (children.empty()) return S_FALSE;
      return Wrap({ref.tree, children.front()}, firstChild);
    });
  }

  HRESULT STDMETHODCALLTYPE get_attributes(IXMLDOMNamedNodeMap** attributeMap) override;

  // Unlike nodeValue, this is trimmed for elements and documents and works for every kind.
  HRESULT STDMETHODCALLTYPE get_text(BSTR* text) override {
    if (!text) return E_INVALIDARG;
    *text = nullptr;
    return Guarded([&] { return ReturnBstr(TextOf(Ref()), text); });
  }

 protected:
  // Each method takes a single copy and works on it; that copy's TreePtr keeps the tree alive even
  // if the document loads another text during the call.
  virtual NodeRef Ref() = 0;
};

// A single class serves every node kind; although it derives from IXMLDOMElement, it offers that
// interface only when the node is an element.
class Node final : public NodeMethods<IXMLDOMElement> {
 public:
  explicit Node(NodeRef ref) : ref_(std::move(ref)) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (TypeOf(ref_) == NODE_ELEMENT) return Answer(riid, object, {&IID_IXMLDOMNode, &IID_IXMLDOMElement});
    return Answer(riid, object, {&IID_IXMLDOMNode});
  }

  // The tag name is simply the qualified node name.
  HRESULT STDMETHODCALLTYPE get_tagName(BSTR* tagName) override { return get_nodeName(tagName); }

 protected:
  NodeRef Ref() override { return ref_; }

 private:
  NodeRef ref_;
};

// Allocation failure becomes E_OUTOFMEMORY rather than an exception.
HRESULT Wrap(NodeRef ref, IXMLDOMNode** out) {
  *out = new (std::nothrow) Node(std::move(ref));
  return *out ? S_OK : E_OUTOFMEMORY;
}

// A snapshot of child pointers taken when it was created; tree_ keeps them valid.
class NodeList final : public ComObject<IXMLDOMNodeList> {
 public:
  NodeList(TreePtr tree, std::vector<xmlNodePtr> nodes) : tree_(std::move(tree)), nodes_(std::move(nodes)) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    return Answer(riid, object, {&IID_IXMLDOMNodeList});
  }

  HRESULT STDMETHODCALLTYPE get_item(LONG index, IXMLDOMNode** listItem) override {
    if (!listItem) return E_INVALIDARG;
    *listItem = nullptr;
    // An index out of range gives S_FALSE and a null item, not an error.
    if (index < 0 || static_cast<size_t>(index) >= nodes_.size()) return S_FALSE;
    return Guarded([&] { return Wrap({tree_, nodes_[static_cast<size_t>(index)]}, listItem); });
  }

  HRESULT STDMETHODCALLTYPE get_length(LONG* listLength) override {
    if (!listLength) return E_INVALIDARG;
    *listLength = static_cast<LONG>(std::min<size_t>(nodes_.size(), LONG_MAX));
    return S_OK;
  }

 private:
  TreePtr tree_;
  std::vector<xmlNodePtr> nodes_;
};

// Holds namespace declarations first, then attributes, each in document order; every entry carries
// its own TreePtr.
class AttributeMap final : public ComObject<IXMLDOMNamedNodeMap> {
 public:
  explicit AttributeMap(std::vector<NodeRef> attributes) : attributes_(std::move(attributes)) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    return Answer(riid, object, {&IID_IXMLDOMNamedNodeMap});
  }

  HRESULT STDMETHODCALLTYPE getNamedItem(BSTR name, IXMLDOMNode** namedItem) override {
    if (!namedItem) return E_INVALIDARG;
    *namedItem = nullptr;
    return Guarded([&] {
      // A null BSTR is matched as the empty string. The match is exact and case-sensitive on the
      // qualified name, so "xmlns:x" finds that declaration, and the first match wins.
      std::string wanted = Utf8Of({name ? name : u"", SysStringLen(name)});
      for (const NodeRef& attribute : attributes_)
        if (NameOf(attribute) == wanted) return Wrap(attribute, namedItem);
      return S_FALSE;
    });
  }

  HRESULT STDMETHODCALLTYPE get_item(LONG index, IXMLDOMNode** listItem) override {
    if (!listItem) return E_INVALIDARG;
    *listItem = nullptr;
    // An index out of range gives S_FALSE and a null item.
    if (index < 0 || static_cast<size_t>(index) >= attributes_.size()) return S_FALSE;
    return Guarded([&] { return Wrap(attributes_[static_cast<size_t>(index)], listItem); });
  }

  HRESULT STDMETHODCALLTYPE get_length(LONG* listLength) override {
    if (!listLength) return E_INVALIDARG;
    *listLength = static_cast<LONG>(std::min<size_t>(attributes_.size(), LONG_MAX));
    return S_OK;
  }

 private:
  std::vector<NodeRef> attributes_;
};

template <typename Interface>
HRESULT NodeMethods<Interface>::get_childNodes(IXMLDOMNodeList** childList) {
  if (!childList) return E_INVALIDARG;
  *childList = nullptr;
  return Guarded([&] {
    NodeRef ref = Ref();
    *childList = new (std::nothrow) NodeList(ref.tree, ChildrenOf(ref));
    return *childList ? S_OK : E_OUTOFMEMORY;
  });
}

template <typename Interface>
HRESULT NodeMethods<Interface>::get_attributes(IXMLDOMNamedNodeMap** attributeMap) {
  if (!attributeMap) return E_INVALIDARG;
  *attributeMap = nullptr;
  return Guarded([&] {
    NodeRef ref = Ref();
    // Only elements have attributes; the document and every other kind get S_FALSE and a null map.
    if (TypeOf(ref) != NODE_ELEMENT) return S_FALSE;
    std::vector<NodeRef> attributes;
    // Declarations go in before ordinary attributes, so they take the lowest indexes.
    for (xmlNsPtr ns = ref.node->nsDef; ns; ns = ns->next) attributes.push_back({ref.tree, nullptr, ns});
    for (xmlAttrPtr attribute = ref.node->properties; attribute; attribute = attribute->next)
      attributes.push_back({ref.tree, reinterpret_cast<xmlNodePtr>(attribute)});
    *attributeMap = new (std::nothrow) AttributeMap(std::move(attributes));
    return *attributeMap ? S_OK : E_OUTOFMEMORY;
  });
}

// ---- loading ------------------------------------------------------------------

// Bidi documents and the like never need a DTD; refusing one keeps entity
// expansion and external entities out of the parser.
void RefuseDocumentType(void* context, const xmlChar*, const xmlChar*, const xmlChar*) {
  // libxml2 hands the parser context to SAX callbacks here, and Parse has pointed _private at its
  // flag.
  auto parser = static_cast<xmlParserCtxtPtr>(context);
  *static_cast<bool*>(parser->_private) = true;
  // Stops the parse at the DOCTYPE itself, before any of its content is read.
  xmlStopParser(parser);
}

// White-space-only text between elements is not kept, as the parser's
// default (no preserveWhiteSpace) has it.
void DropWhiteSpaceText(const Tree& tree) {
  std::vector<xmlNodePtr> blanks;
  xmlNodePtr top = tree.DocumentNode();
  xmlNodePtr node = top->children;
  while (node) {
    // Text nodes under an element whose xml:space is "preserve" are kept.
    if (node->type == XML_TEXT_NODE && xmlIsBlankNode(node) && xmlNodeGetSpacePreserve(node->parent) != 1)
      blanks.push_back(node);
    if (node->type == XML_ELEMENT_NODE && node->children) {
      node = node->children;
      continue;
    }
    while (node && !node->next) node = node->parent == top ? nullptr : node->parent;
    if (node) node = node->next;
  }
  for (xmlNodePtr blank : blanks) {
    xmlUnlinkNode(blank);
    xmlFreeNode(blank);
  }
}

// The tree of a text, or null when it is refused.
TreePtr Parse(std::string_view text, const char* encoding, int extraOptions) {
  static std::once_flag initialised;
  // The libxml2 parser is set up once per process, even if several threads load at the same time.
  std::call_once(initialised, xmlInitParser);
  // xmlCtxtReadMemory takes an int length.
  if (text.size() > INT_MAX) return nullptr;
  xmlParserCtxtPtr parser = xmlNewParserCtxt();
  if (!parser) return nullptr;
  bool refused = false;
  // Points to a local, which is safe only because the context is freed before this function
  // returns.
  parser->_private = &refused;
  parser->sax->internalSubset = &RefuseDocumentType;
  // No network access, and errors and warnings are silenced; a refused text simply yields null.
  constexpr int kOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
  xmlDocPtr document =
      xmlCtxtReadMemory(parser, text.data(), static_cast<int>(text.size()), nullptr, encoding, kOptions | extraOptions);
  // Rejects a text that is malformed, has namespace errors, has a DOCTYPE, or has no root element,
  // so every accepted tree has a root.
  bool accepted = document && parser->wellFormed && parser->nsWellFormed && !refused && xmlDocGetRootElement(document);
  xmlFreeParserCtxt(parser);
  if (!accepted) {
    xmlFreeDoc(document);
    return nullptr;
  }
  auto* owner = new (std::nothrow) Tree(document);
  if (!owner) {
    xmlFreeDoc(document);
    return nullptr;
  }
  TreePtr tree(owner);  // frees the tree itself if it cannot be shared
  // This is the tree's only change, made before anyone else can see it.
  DropWhiteSpaceText(*tree);
  return tree;
}

// The bytes of a file; false when it cannot be read whole.
bool ReadFile(const std::string& path, std::string& bytes) {
  // Opened in binary mode so the bytes reach the parser unchanged; the file is closed on every
  // return.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) return false;
  char buffer[65536];
  size_t read;
  while ((read = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) {
    // Stops at the same INT_MAX limit that Parse enforces.
    if (bytes.size() + read > INT_MAX) return false;
    bytes.append(buffer, read);
  }
  // A read error yields false even though some bytes may already have been appended.
  return !std::ferror(file.get());
}

// Holds the current tree, or none at all; each wrapper it hands out shares that tree.
class Document final : public NodeMethods<IXMLDOMDocument> {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    return Answer(riid, object, {&IID_IXMLDOMNode, &IID_IXMLDOMDocument});
  }

  HRESULT STDMETHODCALLTYPE get_documentElement(IXMLDOMElement** element) override {
    if (!element) return E_INVALIDARG;
    *element = nullptr;
    return Guarded([&] {
      NodeRef ref = Ref();
      // Nothing has been loaded yet, or the last load failed.
      if (!ref.tree) return S_FALSE;
      *element = new (std::nothrow) Node({ref.tree, ref.tree->Root()});
      return *element ? S_OK : E_OUTOFMEMORY;
    });
  }

  HRESULT STDMETHODCALLTYPE load(VARIANT xmlSource, VARIANT_BOOL* isSuccessful) override {
    // Only a string path is accepted; every other VARIANT type is rejected.
    if (!isSuccessful || xmlSource.vt != VT_BSTR) return E_INVALIDARG;
    return Guarded([&] {
      // Windows paths name the same files with either separator.
      std::string path = Utf8Of({xmlSource.bstrVal ? xmlSource.bstrVal : u"", SysStringLen(xmlSource.bstrVal)});
      for (char& c : path)
        if (c == '\\') c = '/';
      std::string bytes;
      // With no encoding named, libxml2 detects it from the bytes. An unreadable file or a refused
      // text leaves the document empty.
      return Keep(ReadFile(path, bytes) ? Parse(bytes, nullptr, 0) : nullptr, isSuccessful);
    });
  }

  HRESULT STDMETHODCALLTYPE loadXML(BSTR bstrXML, VARIANT_BOOL* isSuccessful) override {
    if (!isSuccessful) return E_INVALIDARG;
    return Guarded([&] {
      // The string is already decoded: an encoding named in its declaration
      // no longer applies.
      std::string text = Utf8Of({bstrXML ? bstrXML : u"", SysStringLen(bstrXML)});
      // The text is read as UTF-8 whatever encoding its declaration names.
      return Keep(Parse(text, "UTF-8", XML_PARSE_IGNORE_ENC), isSuccessful);
    });
  }

 protected:
  NodeRef Ref() override {
    // Taken together with Keep, so a copy never sees tree_ halfway through a replacement.
    std::lock_guard guard(lock_);
    return {tree_, tree_ ? tree_->DocumentNode() : nullptr};
  }

 private:
  // A refused text leaves the document empty.
  HRESULT Keep(TreePtr tree, VARIANT_BOOL* isSuccessful) {
    // Wrappers handed out earlier keep the previous tree alive through their own TreePtr.
    bool loaded = tree != nullptr;
    {
      std::lock_guard guard(lock_);
      tree_ = std::move(tree);
    }
    *isSuccessful = loaded ? VARIANT_TRUE : VARIANT_FALSE;
    // A failed load reports VARIANT_FALSE with S_FALSE, not an error code.
    return loaded ? S_OK : S_FALSE;
  }

  // Guards only tree_.
  std::mutex lock_;
  TreePtr tree_;
};

}  // namespace

// Returns null when allocation fails; the new document holds no tree.
IUnknown* CreateDomDocument() { return new (std::nothrow) Document(); }

}  // namespace platform::com
