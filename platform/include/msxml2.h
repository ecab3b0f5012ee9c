// The XML DOM document of the system's XML parser (version 3.0), created
// through COM by its class identifier. The interfaces carry the reading part
// of the DOM: loading, the document element, child lists, names, types,
// values, text and attribute maps. A node's wrapper keeps its document's tree
// alive, so nodes stay valid after the document is released or reloaded.
//
// As the parser does by default, text nodes made only of white space are
// dropped (unless inside xml:space="preserve"), and the text of an element or
// document is the text of its descendants concatenated, without leading and
// trailing white space. A document that does not parse, uses an undeclared
// namespace prefix or carries a document type declaration is refused.
#pragma once
#include "oleauto.h"

typedef enum tagDOMNodeType {
  NODE_INVALID = 0,
  NODE_ELEMENT = 1,
  NODE_ATTRIBUTE = 2,
  NODE_TEXT = 3,
  NODE_CDATA_SECTION = 4,
  NODE_ENTITY_REFERENCE = 5,
  NODE_ENTITY = 6,
  NODE_PROCESSING_INSTRUCTION = 7,
  NODE_COMMENT = 8,
  NODE_DOCUMENT = 9,
  NODE_DOCUMENT_TYPE = 10,
  NODE_DOCUMENT_FRAGMENT = 11,
  NODE_NOTATION = 12,
} DOMNodeType;

struct IXMLDOMNodeList;
struct IXMLDOMNamedNodeMap;

// Out parameters are required (E_INVALIDARG when null). A missing node or
// map answers S_FALSE with a null pointer.
struct IXMLDOMNode : IUnknown {
  // Elements and attributes by their qualified name; "#text",
  // "#cdata-section", "#comment", "#document"; a processing instruction by
  // its target.
  virtual HRESULT STDMETHODCALLTYPE get_nodeName(BSTR* name) = 0;
  // VT_BSTR for attributes, text, comments and processing instructions;
  // VT_NULL for elements and documents.
  virtual HRESULT STDMETHODCALLTYPE get_nodeValue(VARIANT* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_nodeType(DOMNodeType* type) = 0;
  // Always a list, empty for nodes without children.
  virtual HRESULT STDMETHODCALLTYPE get_childNodes(IXMLDOMNodeList** childList) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_firstChild(IXMLDOMNode** firstChild) = 0;
  // Elements only; S_FALSE and null for every other node.
  virtual HRESULT STDMETHODCALLTYPE get_attributes(IXMLDOMNamedNodeMap** attributeMap) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_text(BSTR* text) = 0;
};

struct IXMLDOMElement : IXMLDOMNode {
  virtual HRESULT STDMETHODCALLTYPE get_tagName(BSTR* tagName) = 0;
};

struct IXMLDOMNodeList : IUnknown {
  // S_FALSE and null outside 0 .. length - 1.
  virtual HRESULT STDMETHODCALLTYPE get_item(LONG index, IXMLDOMNode** listItem) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_length(LONG* listLength) = 0;
};

// The attributes of an element in document order, namespace declarations
// ("xmlns", "xmlns:prefix") first.
struct IXMLDOMNamedNodeMap : IUnknown {
  // By exact qualified name; S_FALSE and null when there is none.
  virtual HRESULT STDMETHODCALLTYPE getNamedItem(BSTR name, IXMLDOMNode** namedItem) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_item(LONG index, IXMLDOMNode** listItem) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_length(LONG* listLength) = 0;
};

struct IXMLDOMDocument : IXMLDOMNode {
  // S_FALSE and null while no document is loaded.
  virtual HRESULT STDMETHODCALLTYPE get_documentElement(IXMLDOMElement** element) = 0;
  // From a file path (VT_BSTR). S_OK with VARIANT_TRUE when loaded, S_FALSE
  // with VARIANT_FALSE when the file cannot be read or does not parse; the
  // document is then empty.
  virtual HRESULT STDMETHODCALLTYPE load(VARIANT xmlSource, VARIANT_BOOL* isSuccessful) = 0;
  // From a string, with the same results.
  virtual HRESULT STDMETHODCALLTYPE loadXML(BSTR bstrXML, VARIANT_BOOL* isSuccessful) = 0;
};

inline constexpr CLSID CLSID_DOMDocument30 = {
    0xF5078F32, 0xC551, 0x11D3, {0x89, 0xB9, 0x00, 0x00, 0xF8, 0x1F, 0xE2, 0x21}};
inline constexpr IID IID_IXMLDOMNode = {0x2933BF80, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};
inline constexpr IID IID_IXMLDOMDocument = {
    0x2933BF81, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};
inline constexpr IID IID_IXMLDOMNodeList = {
    0x2933BF82, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};
inline constexpr IID IID_IXMLDOMNamedNodeMap = {
    0x2933BF83, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};
inline constexpr IID IID_IXMLDOMElement = {
    0x2933BF86, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};
