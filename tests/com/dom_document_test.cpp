// COM initialisation and creation, BSTR and VARIANT, and the XML DOM
// document read as a driver reads it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "msxml2.h"
#include "platform/text.h"

namespace {

// Releases what a test obtained.
struct Releaser {
  // A Ref owns exactly one reference and gives it back when it goes out of scope.
  void operator()(IUnknown* object) const { object->Release(); }
};
template <typename T>
using Ref = std::unique_ptr<T, Releaser>;

// This takes ownership of the BSTR and frees it. A null text counts as empty, since SysStringLen
// of null is 0.
std::string Utf8(BSTR text) {
  std::string result = platform::Utf16ToUtf8(std::u16string_view(text ? text : u"", SysStringLen(text)));
  SysFreeString(text);
  return result;
}

class ComTest : public ::testing::Test {
 protected:
  // If CoInitialize fails here, the ASSERT stops the test before its body runs.
  void SetUp() override { ASSERT_EQ(CoInitialize(nullptr), S_OK); }
  void TearDown() override { CoUninitialize(); }

  // EXPECT is used instead of ASSERT so the helper can return a value. A failed creation yields an
  // empty Ref that is never released.
  Ref<IXMLDOMDocument> NewDocument() {
    IXMLDOMDocument* document = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_DOMDocument30, nullptr, CLSCTX_INPROC_SERVER, IID_IXMLDOMDocument,
                               reinterpret_cast<void**>(&document)),
              S_OK);
    return Ref<IXMLDOMDocument>(document);
  }

  // Loads text; the result code and flag must agree.
  bool Load(IXMLDOMDocument* document, const std::u16string& text) {
    BSTR source = SysAllocString(text.c_str());
    VARIANT_BOOL loaded = VARIANT_TRUE;
    HRESULT result = document->loadXML(source, &loaded);
    SysFreeString(source);
    // The flag must be true exactly when the result is S_OK. S_FALSE means the text was refused,
    // and any other code is a failure printed in hex.
    EXPECT_EQ(result == S_OK, loaded == VARIANT_TRUE);
    EXPECT_TRUE(result == S_OK || result == S_FALSE) << std::hex << result;
    return result == S_OK;
  }

  Ref<IXMLDOMElement> Root(IXMLDOMDocument* document) {
    IXMLDOMElement* root = nullptr;
    EXPECT_EQ(document->get_documentElement(&root), S_OK);
    return Ref<IXMLDOMElement>(root);
  }

  static std::string Name(IXMLDOMNode* node) {
    BSTR name = nullptr;
    EXPECT_EQ(node->get_nodeName(&name), S_OK);
    return Utf8(name);
  }
  static std::string TextOf(IXMLDOMNode* node) {
    BSTR text = nullptr;
    EXPECT_EQ(node->get_text(&text), S_OK);
    return Utf8(text);
  }
  static DOMNodeType Type(IXMLDOMNode* node) {
    DOMNodeType type = NODE_INVALID;
    EXPECT_EQ(node->get_nodeType(&type), S_OK);
    return type;
  }
  // The value as text, or "(null)" for VT_NULL.
  static std::string Value(IXMLDOMNode* node) {
    VARIANT value;
    VariantInit(&value);
    EXPECT_EQ(node->get_nodeValue(&value), S_OK);
    // The string is copied because Utf8 frees its argument while VariantClear frees the original.
    // Types other than null and BSTR give "?".
    std::string text = value.vt == VT_NULL ? "(null)" : value.vt == VT_BSTR ? Utf8(SysAllocString(value.bstrVal)) : "?";
    VariantClear(&value);
    return text;
  }
  static std::vector<Ref<IXMLDOMNode>> Children(IXMLDOMNode* node) {
    IXMLDOMNodeList* list = nullptr;
    EXPECT_EQ(node->get_childNodes(&list), S_OK);
    std::vector<Ref<IXMLDOMNode>> children;
    // A node without a list gives no children instead of a crash.
    if (!list) return children;
    LONG length = -1;
    EXPECT_EQ(list->get_length(&length), S_OK);
    for (LONG i = 0; i < length; ++i) {
      IXMLDOMNode* child = nullptr;
      EXPECT_EQ(list->get_item(i, &child), S_OK);
      children.emplace_back(child);
    }
    // The sentinel value 1 proves that an index out of range writes null into the output. Both the
    // length itself and -1 count as out of range.
    IXMLDOMNode* beyond = reinterpret_cast<IXMLDOMNode*>(1);
    EXPECT_EQ(list->get_item(length, &beyond), S_FALSE);
    EXPECT_EQ(beyond, nullptr);
    EXPECT_EQ(list->get_item(-1, &beyond), S_FALSE);
    list->Release();
    return children;
  }
  // "name=value" for each attribute, in map order.
  static std::vector<std::string> Attributes(IXMLDOMNode* node) {
    IXMLDOMNamedNodeMap* map = nullptr;
    // Nodes without attributes return an empty vector through the null check below.
    EXPECT_EQ(node->get_attributes(&map), S_OK);
    std::vector<std::string> attributes;
    if (!map) return attributes;
    LONG length = -1;
    EXPECT_EQ(map->get_length(&length), S_OK);
    for (LONG i = 0; i < length; ++i) {
      IXMLDOMNode* attribute = nullptr;
      EXPECT_EQ(map->get_item(i, &attribute), S_OK);
      EXPECT_EQ(Type(attribute), NODE_ATTRIBUTE);
      attributes.push_back(Name(attribute) + "=" + Value(attribute));
      attribute->Release();
    }
    map->Release();
    return attributes;
  }
};

// Before any initialisation, creation fails and nulls the output. A second multithreaded init
// returns S_FALSE and raises the count. A request for a different model returns
// RPC_E_CHANGED_MODE. A non-null reserved pointer is rejected. After one CoUninitialize, one level
// remains, so creation still works.
TEST(ComRuntime, InitialisationCountsPerThreadAndKeepsItsModel) {
  IUnknown* object = reinterpret_cast<IUnknown*>(1);
  EXPECT_EQ(CoCreateInstance(CLSID_DOMDocument30, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                             reinterpret_cast<void**>(&object)),
            CO_E_NOTINITIALIZED);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_FALSE);
  EXPECT_EQ(CoInitialize(nullptr), RPC_E_CHANGED_MODE);  // needs no CoUninitialize
  EXPECT_EQ(CoInitializeEx(reinterpret_cast<void*>(1), COINIT_MULTITHREADED), E_INVALIDARG);
  CoUninitialize();
  EXPECT_EQ(CoCreateInstance(CLSID_DOMDocument30, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                             reinterpret_cast<void**>(&object)),
            S_OK);
  object->Release();
  CoUninitialize();
  // The second CoUninitialize matches the first successful init, which brings the count to zero,
  // so creation fails again.
  EXPECT_EQ(CoCreateInstance(CLSID_DOMDocument30, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                             reinterpret_cast<void**>(&object)),
            CO_E_NOTINITIALIZED);
  CoUninitialize();  // one too many changes nothing
  EXPECT_EQ(CoInitialize(nullptr), S_OK);
  CoUninitialize();
}

TEST_F(ComTest, CreationChecksClassContextOuterObjectAndInterface) {
  // This class id is not registered, so REGDB_E_CLASSNOTREG is expected for it.
  constexpr CLSID kUnknownClass = {0x12345678, 0x1, 0x2, {1, 2, 3, 4, 5, 6, 7, 8}};
  struct Case {
    const CLSID* clsid;
    DWORD context;
    bool outer;
    const IID* iid;
    HRESULT expected;
  } cases[] = {
      {&CLSID_DOMDocument30, CLSCTX_INPROC_SERVER, false, &IID_IXMLDOMDocument, S_OK},
      {&CLSID_DOMDocument30, CLSCTX_ALL, false, &IID_IXMLDOMNode, S_OK},
      {&CLSID_DOMDocument30, CLSCTX_LOCAL_SERVER, false, &IID_IXMLDOMDocument, REGDB_E_CLASSNOTREG},
      {&kUnknownClass, CLSCTX_INPROC_SERVER, false, &IID_IUnknown, REGDB_E_CLASSNOTREG},
      {&CLSID_DOMDocument30, CLSCTX_INPROC_SERVER, true, &IID_IUnknown, CLASS_E_NOAGGREGATION},
      {&CLSID_DOMDocument30, CLSCTX_INPROC_SERVER, false, &IID_IXMLDOMElement, E_NOINTERFACE},
  };
  // outer supplies a real object for the aggregation case, which the DOM document refuses.
  Ref<IXMLDOMDocument> outer = NewDocument();
  for (const Case& c : cases) {
    // The sentinel shows that every failure clears the output pointer.
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(CoCreateInstance(*c.clsid, c.outer ? outer.get() : nullptr, c.context, *c.iid, &object), c.expected);
    EXPECT_EQ(object != nullptr, c.expected == S_OK);
    if (object) static_cast<IUnknown*>(object)->Release();
  }
  // A null output pointer is rejected outright.
  EXPECT_EQ(CoCreateInstance(CLSID_DOMDocument30, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, nullptr), E_POINTER);
}

TEST(Automation, BstrCarriesItsLengthAndVariantClearReleases) {
  BSTR text = SysAllocString(u"ラベル");
  ASSERT_NE(text, nullptr);
  // Three UTF-16 units take 3 × 2 = 6 bytes, which is the prefix checked next.
  EXPECT_EQ(SysStringLen(text), 3u);
  EXPECT_EQ(reinterpret_cast<const DWORD*>(text)[-1], 6u);  // bytes, before the first character
  EXPECT_EQ(text[3], 0);
  BSTR zeros = SysAllocStringLen(nullptr, 4);
  EXPECT_EQ(SysStringLen(zeros), 4u);
  // A null source gives 4 zero units plus the terminator, so 5 zeros are compared.
  EXPECT_EQ(std::u16string(zeros, 5), std::u16string(5, u'\0'));
  const WCHAR embedded[] = {u'a', 0, u'b'};
  // A zero inside the text counts toward the length, because the length comes from the prefix.
  BSTR withZero = SysAllocStringLen(embedded, 3);
  EXPECT_EQ(SysStringLen(withZero), 3u);
  SysFreeString(withZero);
  SysFreeString(zeros);
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  SysFreeString(nullptr);

  VARIANT value;
  VariantInit(&value);
  value.vt = VT_BSTR;
  value.bstrVal = text;
  EXPECT_EQ(VariantClear(&value), S_OK);  // frees the string (the leak checker watches)
  EXPECT_EQ(value.vt, VT_EMPTY);
  EXPECT_EQ(VariantClear(nullptr), E_INVALIDARG);
}

TEST_F(ComTest, ReferencesKeepObjectsAndNodesOutliveTheirDocument) {
  Ref<IXMLDOMDocument> document = NewDocument();
  // A new object has a count of 1, so AddRef returns 2 and Release returns 1.
  EXPECT_EQ(document->AddRef(), 2u);
  EXPECT_EQ(document->Release(), 1u);
  ASSERT_TRUE(Load(document.get(), u"<a><b>one</b></a>"));
  Ref<IXMLDOMElement> root = Root(document.get());

  VARIANT holder;
  VariantInit(&holder);
  holder.vt = VT_UNKNOWN;
  // The variant borrows root without taking a reference. The AddRef below supplies the one that
  // VariantClear gives back, leaving the count at 1.
  holder.punkVal = root.get();
  EXPECT_EQ(root->AddRef(), 2u);
  VariantClear(&holder);  // gives the reference back
  EXPECT_EQ(root->AddRef(), 2u);
  EXPECT_EQ(root->Release(), 1u);

  // A node stays readable after its document is reloaded and released.
  ASSERT_TRUE(Load(document.get(), u"<other/>"));
  document.reset();
  EXPECT_EQ(Name(root.get()), "a");
  EXPECT_EQ(TextOf(root.get()), "one");

  // Interfaces by node kind.
  IXMLDOMNode* text = nullptr;
  // The first child of <b> is the text node holding "one".
  ASSERT_EQ(Children(root.get())[0]->get_firstChild(&text), S_OK);
  void* element = nullptr;
  EXPECT_EQ(text->QueryInterface(IID_IXMLDOMElement, &element), E_NOINTERFACE);
  EXPECT_EQ(element, nullptr);
  EXPECT_EQ(root->QueryInterface(IID_IXMLDOMElement, &element), S_OK);
  static_cast<IUnknown*>(element)->Release();
  text->Release();
}

TEST_F(ComTest, NodesHaveNamesTypesValuesAndText) {
  Ref<IXMLDOMDocument> document = NewDocument();
  ASSERT_TRUE(Load(document.get(),
                   u"<?xml version=\"1.0\"?>\n"
                   u"<bidi:Schema xmlns:bidi=\"http://example.com/bidi\" version=\"1\">\n"
                   u"  <!-- note -->\n"
                   u"  <property name=\"Printer\">\n"
                   u"    <value type=\"BIDI_INT\">  42  </value>\n"
                   u"  </property>\n"
                   u"  <?target data?>\n"
                   u"  <raw><![CDATA[<x>]]></raw>\n"
                   u"</bidi:Schema>"));
  Ref<IXMLDOMElement> root = Root(document.get());
  BSTR tag = nullptr;
  ASSERT_EQ(root->get_tagName(&tag), S_OK);
  EXPECT_EQ(Utf8(tag), "bidi:Schema");
  EXPECT_EQ(Name(document.get()), "#document");
  EXPECT_EQ(Type(document.get()), NODE_DOCUMENT);
  // The document node's value is VT_NULL, which Value shows as "(null)".
  EXPECT_EQ(Value(document.get()), "(null)");
  // Namespace declarations count as attributes and keep their document order.
  EXPECT_EQ(Attributes(root.get()), (std::vector<std::string>{"xmlns:bidi=http://example.com/bidi", "version=1"}));

  // White space between elements is gone; comments, instructions and CDATA stay.
  std::vector<Ref<IXMLDOMNode>> children = Children(root.get());
  // Four children remain: the comment, property, the processing instruction and raw.
  ASSERT_EQ(children.size(), 4u);
  struct Expected {
    const char* name;
    DOMNodeType type;
    const char* value;
    const char* text;
  } expected[] = {
      {"#comment", NODE_COMMENT, " note ", " note "},
      {"property", NODE_ELEMENT, "(null)", "42"},
      {"target", NODE_PROCESSING_INSTRUCTION, "data", "data"},
      {"raw", NODE_ELEMENT, "(null)", "<x>"},
  };
  for (size_t i = 0; i < children.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Name(children[i].get()), expected[i].name);
    EXPECT_EQ(Type(children[i].get()), expected[i].type);
    EXPECT_EQ(Value(children[i].get()), expected[i].value);
    EXPECT_EQ(TextOf(children[i].get()), expected[i].text);
  }
  // After white space is dropped, value is the only child of property. The element's text "42" was
  // trimmed, but the text node below keeps its blanks.
  Ref<IXMLDOMNode> value = std::move(Children(children[1].get())[0]);
  EXPECT_EQ(Name(value.get()), "value");
  IXMLDOMNode* text = nullptr;
  ASSERT_EQ(value->get_firstChild(&text), S_OK);
  EXPECT_EQ(Name(text), "#text");
  EXPECT_EQ(Type(text), NODE_TEXT);
  EXPECT_EQ(Value(text), "  42  ");  // a text node's value keeps its blanks
  // Both sentinels show that a node with no attributes or children writes null and returns
  // S_FALSE.
  IXMLDOMNamedNodeMap* none = reinterpret_cast<IXMLDOMNamedNodeMap*>(1);
  EXPECT_EQ(text->get_attributes(&none), S_FALSE);
  EXPECT_EQ(none, nullptr);
  EXPECT_TRUE(Children(text).empty());
  IXMLDOMNode* nothing = reinterpret_cast<IXMLDOMNode*>(1);
  EXPECT_EQ(text->get_firstChild(&nothing), S_FALSE);
  EXPECT_EQ(nothing, nullptr);
  text->Release();
  // The CDATA inside raw is a single child node.
  EXPECT_EQ(Children(children[3].get()).size(), 1u);
  EXPECT_EQ(Name(Children(children[3].get())[0].get()), "#cdata-section");
  // A null output pointer gives E_INVALIDARG, not a crash.
  EXPECT_EQ(root->get_nodeName(nullptr), E_INVALIDARG);
}

TEST_F(ComTest, AttributeMapFindsByExactNameInDocumentOrder) {
  Ref<IXMLDOMDocument> document = NewDocument();
  // The entity references are decoded in the attribute value, so it reads "<5>".
  ASSERT_TRUE(Load(document.get(), u"<v xmlns=\"urn:d\" name=\"Tray1\" Name=\"other\" value=\"&lt;5&gt;\"/>"));
  Ref<IXMLDOMElement> root = Root(document.get());
  EXPECT_EQ(Attributes(root.get()), (std::vector<std::string>{"xmlns=urn:d", "name=Tray1", "Name=other", "value=<5>"}));
  IXMLDOMNamedNodeMap* map = nullptr;
  ASSERT_EQ(root->get_attributes(&map), S_OK);
  // Names are matched case-sensitively. "NAME" and the empty name find nothing, and an empty
  // expected value means the test expects absence.
  for (auto [name, found] : {std::pair{u"name", "Tray1"}, {u"Name", "other"}, {u"NAME", ""}, {u"", ""}}) {
    BSTR wanted = SysAllocString(name);
    IXMLDOMNode* attribute = reinterpret_cast<IXMLDOMNode*>(1);
    HRESULT result = map->getNamedItem(wanted, &attribute);
    SysFreeString(wanted);
    if (*found) {
      ASSERT_EQ(result, S_OK);
      EXPECT_EQ(Value(attribute), found);
      EXPECT_EQ(TextOf(attribute), found);
      attribute->Release();
    } else {
      EXPECT_EQ(result, S_FALSE);
      EXPECT_EQ(attribute, nullptr);
    }
  }
  IXMLDOMNode* attribute = nullptr;
  // A null name is treated as not found, not as an error.
  EXPECT_EQ(map->getNamedItem(nullptr, &attribute), S_FALSE);
  map->Release();
}

TEST_F(ComTest, WhiteSpaceIsKeptWhereTheDocumentAsksAndTextIsTrimmed) {
  Ref<IXMLDOMDocument> document = NewDocument();
  // xml:space="preserve" keeps the blank text nodes inside b. Elsewhere, white space between
  // elements is dropped.
  ASSERT_TRUE(Load(document.get(), u"<a>\n <b xml:space=\"preserve\"> <c/> </b>\n <d> x  y </d></a>"));
  Ref<IXMLDOMElement> root = Root(document.get());
  std::vector<Ref<IXMLDOMNode>> children = Children(root.get());
  ASSERT_EQ(children.size(), 2u);
  EXPECT_EQ(Children(children[0].get()).size(), 3u);  // blank, c, blank
  // get_text trims both ends but keeps the inner run of two spaces.
  EXPECT_EQ(TextOf(children[1].get()), "x  y");
  EXPECT_EQ(TextOf(root.get()), "x  y");
}

TEST_F(ComTest, RefusedTextsLeaveTheDocumentEmpty) {
  // The refused texts cover empty input, an unclosed element, a mismatched close, bare text, two
  // roots, an undeclared prefix, an internal DTD entity, an external DTD, an undeclared entity, a
  // duplicate attribute and a run of 300 '<'.
  const std::u16string refused[] = {
      u"",
      u"<a>",
      u"<a></b>",
      u"text only",
      u"<a/><b/>",
      u"<p:a/>",  // undeclared prefix
      u"<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>",
      u"<!DOCTYPE a SYSTEM \"/etc/passwd\"><a/>",
      u"<a>&undeclared;</a>",
      u"<a b=\"1\" b=\"2\"/>",
      std::u16string(300, u'<'),
  };
  Ref<IXMLDOMDocument> document = NewDocument();
  for (const std::u16string& text : refused) {
    SCOPED_TRACE(platform::Utf16ToUtf8(text.substr(0, 40)));
    // A good load runs first so each case shows that a refused load also clears the earlier
    // content.
    ASSERT_TRUE(Load(document.get(), u"<before/>"));
    EXPECT_FALSE(Load(document.get(), text));
    IXMLDOMElement* root = reinterpret_cast<IXMLDOMElement*>(1);
    EXPECT_EQ(document->get_documentElement(&root), S_FALSE);
    EXPECT_EQ(root, nullptr);
    EXPECT_TRUE(Children(document.get()).empty());
  }
  VARIANT_BOOL loaded = VARIANT_TRUE;
  // A null BSTR is refused like empty text, while a null flag pointer is an argument error.
  EXPECT_EQ(document->loadXML(nullptr, &loaded), S_FALSE);
  EXPECT_EQ(loaded, VARIANT_FALSE);
  EXPECT_EQ(document->loadXML(nullptr, nullptr), E_INVALIDARG);
}

TEST_F(ComTest, DeepNestingIsRefusedAndDeclaredEncodingsDoNotApplyToStrings) {
  Ref<IXMLDOMDocument> document = NewDocument();
  auto nested = [](int depth) {
    std::u16string text;
    for (int i = 0; i < depth; ++i) text += u"<e>";
    for (int i = 0; i < depth; ++i) text += u"</e>";
    return text;
  };
  // 200 levels load, but 100000 levels are refused.
  EXPECT_TRUE(Load(document.get(), nested(200)));
  EXPECT_FALSE(Load(document.get(), nested(100000)));

  // The string is already UTF-16, so the declared encoding is ignored and the text stays
  // unchanged.
  ASSERT_TRUE(Load(document.get(), u"<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><a>用紙トレイ</a>"));
  EXPECT_EQ(TextOf(Root(document.get()).get()), "用紙トレイ");
}

TEST_F(ComTest, LoadsFromAPath) {
  // The process id in the name keeps parallel runs from sharing one file.
  std::filesystem::path file = std::filesystem::temp_directory_path() / ("kv-dom-" + std::to_string(getpid()) + ".xml");
  {
    std::ofstream out(file, std::ios::binary);
    // Binary mode writes the bytes exactly, with the UTF-8 byte order mark first.
    out << "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?><root>\xE7\x94\xA8\xE7\xB4\x99</root>";
  }
  Ref<IXMLDOMDocument> document = NewDocument();
  VARIANT path;
  VariantInit(&path);
  path.vt = VT_BSTR;
  path.bstrVal = SysAllocString(platform::Utf8ToUtf16(file.string()).c_str());
  VARIANT_BOOL loaded = VARIANT_FALSE;
  EXPECT_EQ(document->load(path, &loaded), S_OK);
  EXPECT_EQ(loaded, VARIANT_TRUE);
  EXPECT_EQ(TextOf(Root(document.get()).get()), "用紙");
  // The path's BSTR is freed before the variant is reused.
  VariantClear(&path);
  std::filesystem::remove(file);

  path.vt = VT_BSTR;
  path.bstrVal = SysAllocString(platform::Utf8ToUtf16(file.string()).c_str());
  EXPECT_EQ(document->load(path, &loaded), S_FALSE);  // gone now
  EXPECT_EQ(loaded, VARIANT_FALSE);
  VariantClear(&path);
  // A variant that is not a string cannot name a path, so load returns E_INVALIDARG.
  path.vt = VT_I4;
  EXPECT_EQ(document->load(path, &loaded), E_INVALIDARG);
}

}  // namespace
