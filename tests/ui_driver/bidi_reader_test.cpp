// The bidi notification reader on notification and schema documents.
#include <gtest/gtest.h>
#include <objbase.h>

#include <string>
#include <thread>
#include <vector>

#include "bidi_entry.h"
#include "platform/text.h"

namespace {

// The namespace declaration for schema documents. Notification documents instead declare whatever
// prefix their root uses, as Notification builds it.
const std::u16string kNamespace = u" xmlns:bidi=\"http://schemas.microsoft.com/windows/2005/03/printing/bidi\"";

// The prefix is the part of root before ':', so "BIDI:NOTIFICATION" declares
// xmlns:BIDI="urn:bidi". A root without a colon would use the whole name as the prefix, because
// find returns npos.
std::u16string Notification(const std::u16string& body, const std::u16string& root = u"bidi:Notification") {
  std::u16string prefix = root.substr(0, root.find(u':'));
  return u"<" + root + u" xmlns:" + prefix + u"=\"urn:bidi\">" + body + u"</" + root + u">";
}

std::u16string Schema(const std::u16string& body) {
  return u"<bidi:Schema" + kNamespace + u">" + body + u"</bidi:Schema>";
}

// Reads a fixed-size WCHAR field up to its first null, so comparisons ignore whatever follows the
// terminator in the field.
std::u16string Text(const WCHAR* field) { return field; }

class BidiReaderTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(CoInitialize(nullptr), S_OK); }
  void TearDown() override {
    Release();
    CoUninitialize();
  }

  // Frees the previous array first, so entries_ always holds only the latest result. The default
  // cap of 16 is above every count these tests expect, except where a test passes its own maximum.
  DWORD Parse(const std::u16string& document, DWORD maxEntries = 16) {
    Release();
    return ParseBidiDocument(document.c_str(), maxEntries, &entries_);
  }
  // The entries come from the process heap, so HeapFree is the matching release. TearDown calls
  // this before CoUninitialize.
  void Release() {
    if (entries_) HeapFree(GetProcessHeap(), 0, entries_);
    entries_ = nullptr;
  }
  // There is no bounds check, so callers index only below the count that Parse returned.
  const BidiEntry& Entry(DWORD index) const { return entries_[index]; }

  BidiEntry* entries_ = nullptr;
};

TEST_F(BidiReaderTest, NotificationStopsAtTheMaximum) {
  std::u16string body;
  // Builds six counters whose values are 10 to 60, against a cap of 5, so the sixth counter must
  // be dropped.
  for (int i = 1; i <= 6; ++i)
    body += u"<schema name=\"\\Printer.Counter" + platform::Utf8ToUtf16(std::to_string(i)) + u"\"><BIDI_INT>" +
            platform::Utf8ToUtf16(std::to_string(i * 10)) + u"</BIDI_INT></schema>";
  ASSERT_EQ(Parse(Notification(body), 5), 5u);
  for (DWORD i = 0; i < 5; ++i) {
    EXPECT_EQ(Text(Entry(i).schemaPath), u"\\Printer.Counter" + platform::Utf8ToUtf16(std::to_string(i + 1)));
    EXPECT_EQ(Entry(i).valueType, BIDI_INT);
    EXPECT_EQ(Entry(i).value.number, static_cast<LONG>((i + 1) * 10));
  }
  // The upper-case root is the same document.
  EXPECT_EQ(Parse(Notification(body, u"BIDI:NOTIFICATION"), 5), 5u);
  // With the default cap, all six counters come back. A root in mixed case is accepted just like
  // the lower-case and upper-case forms.
  EXPECT_EQ(Parse(Notification(body, u"Bidi:notification")), 6u);
}

TEST_F(BidiReaderTest, NotificationValueTypes) {
  struct Case {
    const char16_t* element;
    LONG type;
    LONG number;
    const char16_t* text;
  } cases[] = {
      {u"<BIDI_INT>-42</BIDI_INT>", BIDI_INT, -42, nullptr},
      {u"<BIDI_INT> 12abc</BIDI_INT>", BIDI_INT, 12, nullptr},
      {u"<BIDI_INT>99999999999</BIDI_INT>", BIDI_INT, 2147483647, nullptr},
      {u"<bidi_int>5</bidi_int>", BIDI_INT, 5, nullptr},
      {u"<BIDI_BOOL>TRUE</BIDI_BOOL>", BIDI_BOOL, 1, nullptr},
      {u"<BIDI_BOOL>trueish</BIDI_BOOL>", BIDI_BOOL, 1, nullptr},
      {u"<BIDI_BOOL>tru</BIDI_BOOL>", BIDI_BOOL, 0, nullptr},
      {u"<BIDI_BOOL>false</BIDI_BOOL>", BIDI_BOOL, 0, nullptr},
      {u"<BIDI_STRING>Tray 1</BIDI_STRING>", BIDI_STRING, 0, u"Tray 1"},
      {u"<BIDI_TEXT>用紙切れ</BIDI_TEXT>", BIDI_TEXT, 0, u"用紙切れ"},
      // The node name is compared over its own length.
      {u"<BIDI_>7</BIDI_>", BIDI_INT, 7, nullptr},
      {u"<BIDI_S>x</BIDI_S>", BIDI_STRING, 0, u"x"},
  };
  // Each element sits inside a schema entry named "\P". The expectations show how values are read:
  // " 12abc" reads as 12, 99999999999 is clamped to 2147483647, "trueish" counts as true, but
  // "tru" does not. Lower-case element names are also matched.
  for (const Case& c : cases) {
    SCOPED_TRACE(platform::Utf16ToUtf8(c.element));
    ASSERT_EQ(Parse(Notification(u"<schema name=\"\\P\">" + std::u16string(c.element) + u"</schema>")), 1u);
    EXPECT_EQ(Entry(0).valueType, c.type);
    if (c.text) {
      EXPECT_EQ(Text(Entry(0).value.text), c.text);
    } else {
      EXPECT_EQ(Entry(0).value.number, c.number);
    }
  }
}

// Only schema elements whose child is a recognised value yield an entry. The enum entry, the
// foreign element, the empty schema and the plain-text schema all write into the current slot
// without keeping it. Count therefore overwrites slot 0, and the nameless last entry inherits the
// path that the plain-text schema left in slot 1.
TEST_F(BidiReaderTest, NotificationEntryOfAnotherTypeIsReused) {
  ASSERT_EQ(Parse(Notification(u"<schema name=\"\\Printer.Enum\"><BIDI_ENUM>A</BIDI_ENUM></schema>"
                               u"<schema name=\"\\Printer.Count\"><BIDI_INT>3</BIDI_INT></schema>"
                               u"<other name=\"\\Ignored\"><BIDI_INT>4</BIDI_INT></other>"
                               u"<schema name=\"\\Printer.Empty\"/>"
                               u"<schema name=\"\\Printer.Text\">plain text</schema>"
                               u"<schema><BIDI_INT>5</BIDI_INT></schema>")),
            2u);
  EXPECT_EQ(Text(Entry(0).schemaPath), u"\\Printer.Count");
  EXPECT_EQ(Entry(0).value.number, 3);
  // Without a name the path is what the slot last held.
  EXPECT_EQ(Text(Entry(1).schemaPath), u"\\Printer.Text");
  EXPECT_EQ(Entry(1).value.number, 5);
}

// A path is the chain of property names joined by '.', with ':' before the value name, for example
// "\Printer.Configuration.Paper:Tray1". Contents of an unknown element are skipped, so Hidden does
// not count and three entries result.
TEST_F(BidiReaderTest, SchemaPathsFlagsAndValues) {
  ASSERT_EQ(Parse(Schema(u"<property name=\"Printer\">"
                         u"  <property name=\"Configuration\">"
                         u"    <property name=\"Paper\">"
                         u"      <value name=\"Tray1\" type=\"BIDI_STRING\" oid=\"1.3.6.1\" refreshInterval=\"5\""
                         u"             drvPrinterEvent=\"TRUE\" deviceIndex=\"yes\">Plain</value>"
                         u"    </property>"
                         u"    <indexedproperty name=\"Bins\">"
                         u"      <value name=\"Count\" TYPE=\"bidi_int\" value=\"12\" RefreshInterval=\"30\">99</value>"
                         u"    </indexedproperty>"
                         u"    <const name=\"Model\" type=\"BIDI_TEXT\">KV-5200T</const>"
                         u"  </property>"
                         u"  <unknown><value name=\"Hidden\"/></unknown>"
                         u"</property>")),
            3u);
  const BidiEntry& tray = Entry(0);
  EXPECT_EQ(Text(tray.schemaPath), u"\\Printer.Configuration.Paper:Tray1");
  EXPECT_EQ(Text(tray.oid), u"1.3.6.1");
  EXPECT_EQ(tray.refreshInterval, 20);
  EXPECT_EQ(tray.drvPrinterEvent, 1);
  // "yes" is not read as true, so deviceIndex stays 0, while drvPrinterEvent="TRUE" gives 1.
  EXPECT_EQ(tray.deviceIndex, 0);
  EXPECT_EQ(tray.valueType, BIDI_STRING);
  EXPECT_EQ(Text(tray.value.text), u"Plain");
  EXPECT_EQ(tray.indexed, 0);

  const BidiEntry& count = Entry(1);
  EXPECT_EQ(Text(count.schemaPath), u"\\Printer.Configuration.Bins:Count");
  // A value inside an indexedproperty is marked as indexed. The attribute names TYPE and
  // RefreshInterval, and the type text "bidi_int", are matched without regard to case.
  EXPECT_EQ(count.indexed, 1);
  EXPECT_EQ(count.valueType, BIDI_INT);
  EXPECT_EQ(count.value.number, 12);  // the attribute wins over the text
  EXPECT_EQ(count.refreshInterval, 30);

  const BidiEntry& model = Entry(2);
  EXPECT_EQ(Text(model.schemaPath), u"\\Printer.Configuration:Model");
  // A const element sets both constant flags and keeps its text as the value.
  EXPECT_EQ(model.constant, 1);
  EXPECT_EQ(model.constantValue, 1);
  EXPECT_EQ(Text(model.value.text), u"KV-5200T");
  EXPECT_EQ(model.refreshInterval, 0);  // only an attribute sets it
}

TEST_F(BidiReaderTest, SchemaBooleansAndTypes) {
  struct Case {
    const char16_t* attributes;
    const char16_t* text;
    LONG type;
    LONG number;
  } cases[] = {
      {u"type=\"BIDI_BOOL\"", u"t", BIDI_BOOL, 1},
      {u"type=\"BIDI_BOOL\"", u"True", BIDI_BOOL, 1},
      {u"type=\"BIDI_BOOL\"", u"TRUEX", BIDI_BOOL, 0},
      {u"type=\"BIDI_BOOL\"", u"false", BIDI_BOOL, 0},
      {u"type=\"BIDI_BOOL\" value=\"\"", u"false", BIDI_BOOL, 1},  // an empty text leads every word
      {u"type=\"BIDI_INT\"", u"", BIDI_INT, 0},
      {u"type=\"BIDI_FLOAT\"", u"1.5", BIDI_FLOAT, 0},
      {u"type=\"BIDI_INTEGER\"", u"4", BIDI_NULL, 0},
      {u"type=\"BIDI_IN\"", u"4", BIDI_NULL, 0},
      {u"", u"4", BIDI_NULL, 0},
  };
  // In a schema value, BOOL text counts as true when it is a leading part of "true", so "t" and
  // "True" are true while "TRUEX" is false. An empty value attribute replaces the text and, being
  // empty, leads "true" as well. An unknown type, even a near one like BIDI_IN, or no type at all
  // gives BIDI_NULL. This is unlike the notification element names, where a prefix is enough.
  for (const Case& c : cases) {
    SCOPED_TRACE(platform::Utf16ToUtf8(c.attributes) + " " + platform::Utf16ToUtf8(c.text));
    ASSERT_EQ(Parse(Schema(u"<value name=\"v\" " + std::u16string(c.attributes) + u">" + c.text + u"</value>")), 1u);
    EXPECT_EQ(Entry(0).valueType, c.type);
    EXPECT_EQ(Entry(0).value.number, c.number);
    EXPECT_EQ(Text(Entry(0).schemaPath), u"\\v");
  }
}

TEST_F(BidiReaderTest, InstalledElementsCarryTheirLookups) {
  ASSERT_EQ(Parse(Schema(u"<property name=\"Printer\"><property name=\"Options\">"
                         u"<installed name=\"Cutter\"><lookup>A</lookup><lookup>B</lookup><lookup>C</lookup>"
                         u"</installed></property></property>")),
            1u);
  // An installed element becomes a BOOL entry with deviceIndex 1. Its lookup children are copied
  // in order, and the unused fourth slot stays empty.
  EXPECT_EQ(Text(Entry(0).schemaPath), u"\\Printer.Options:Cutter");
  EXPECT_EQ(Entry(0).valueType, BIDI_BOOL);
  EXPECT_EQ(Entry(0).deviceIndex, 1);
  EXPECT_EQ(Text(Entry(0).lookups[0]), u"A");
  EXPECT_EQ(Text(Entry(0).lookups[1]), u"B");
  EXPECT_EQ(Text(Entry(0).lookups[2]), u"C");
  EXPECT_EQ(Text(Entry(0).lookups[3]), u"");

  // An empty lookup gives its "value" attributes; eight at the most.
  std::u16string lookups = u"<lookup value=\"1\" Value=\"2\" other=\"x\"/><lookup/>";
  // The first lookup contributes "1" and "2" from its two value attributes and ignores "other".
  // The bare lookup contributes nothing. Then 3 to 8 fill the remaining slots, and 9 is dropped
  // because the slots are full.
  for (int i = 3; i <= 9; ++i) lookups += u"<lookup>" + platform::Utf8ToUtf16(std::to_string(i)) + u"</lookup>";
  ASSERT_EQ(Parse(Schema(u"<installed name=\"Many\">" + lookups + u"</installed>")), 1u);
  for (int i = 0; i < kBidiLookupCount; ++i)
    EXPECT_EQ(Text(Entry(0).lookups[i]), platform::Utf8ToUtf16(std::to_string(i + 1)));
}

// The cap counts entries across nesting. With 3, reading stops inside A after "\A:v2". With 15,
// all ten entries inside A come back, followed by five top-level entries ending at "\v4".
TEST_F(BidiReaderTest, SchemaStopsAtTheMaximumInsideProperties) {
  std::u16string values;
  for (int i = 0; i < 10; ++i) values += u"<value name=\"v" + platform::Utf8ToUtf16(std::to_string(i)) + u"\"/>";
  EXPECT_EQ(Parse(Schema(u"<property name=\"A\">" + values + u"</property>" + values), 3), 3u);
  EXPECT_EQ(Text(Entry(2).schemaPath), u"\\A:v2");
  EXPECT_EQ(Parse(Schema(u"<property name=\"A\">" + values + u"</property>" + values), 15), 15u);
  EXPECT_EQ(Text(Entry(14).schemaPath), u"\\v4");
}

// Overlong texts are cut rather than rejected. The path keeps "\" plus the first 258 characters of
// the first name, so the second name and the value name never appear in it. The oid and the lookup
// keep 63 characters, and the value text keeps 259. The nameless installed element still counts as
// the second entry.
TEST_F(BidiReaderTest, LongTextsAreCutToTheirFields) {
  std::u16string longName(1000, u'n');
  std::u16string longText(1000, u't');
  ASSERT_EQ(
      Parse(Schema(u"<property name=\"" + longName + u"\"><property name=\"" + longName + u"\">" + u"<value name=\"" +
                   longName + u"\" oid=\"" + longText + u"\" type=\"BIDI_STRING\">" + longText +
                   u"</value><installed><lookup>" + longText + u"</lookup></installed></property></property>")),
      2u);
  const BidiEntry& entry = Entry(0);
  std::u16string path = Text(entry.schemaPath);
  EXPECT_EQ(path.size(), 259u);
  EXPECT_EQ(path, u"\\" + longName.substr(0, 258));
  EXPECT_EQ(Text(entry.oid), longText.substr(0, 63));
  EXPECT_EQ(Text(entry.value.text), longText.substr(0, 259));
  EXPECT_EQ(Text(Entry(1).lookups[0]), longText.substr(0, 63));
}

TEST_F(BidiReaderTest, DeepPropertiesAreNotFollowedForever) {
  auto nested = [](int depth) {
    std::u16string text;
    for (int i = 0; i < depth; ++i) text += u"<property name=\"p\">";
    text += u"<value name=\"v\" type=\"BIDI_INT\">1</value>";
    for (int i = 0; i < depth; ++i) text += u"</property>";
    return text;
  };
  // At 64 levels of properties the value is still read.
  EXPECT_EQ(Parse(Schema(nested(64))), 1u);
  EXPECT_EQ(Text(Entry(0).schemaPath).substr(0, 6), u"\\p.p.p");
  // At 65 levels the document is read, but the value lies beyond the depth that is followed, so
  // the count is 0 while an array is still returned.
  EXPECT_EQ(Parse(Schema(nested(65))), 0u);
  EXPECT_NE(entries_, nullptr);  // read, with nothing in reach
  EXPECT_EQ(Parse(Schema(nested(250))), 0u);
  EXPECT_EQ(Parse(Schema(nested(5000))), 0u);  // beyond what the parser nests
  EXPECT_EQ(entries_, nullptr);
}

// Each unreadable input is given a non-null sentinel first, to show that failure overwrites the
// output with null rather than leaving it alone. The inputs include an empty text, an unclosed
// tag, a wrong or unprefixed root, a text missing its first character, and a DOCTYPE with an
// entity.
TEST_F(BidiReaderTest, DocumentsThatCannotBeReadGiveNoEntries) {
  const std::u16string unreadable[] = {
      u"",
      u"<bidi:Notification",
      u"<other/>",
      u"<bidi:Schemas xmlns:bidi=\"urn:x\"/>",
      u"<Notification/>",
      Notification(u"<schema name=\"a\"><BIDI_INT>1</BIDI_INT></schema>").substr(1),
      u"<!DOCTYPE bidi:Schema [<!ENTITY a \"aaaaaaaaaa\">]>" + Schema(u"<value name=\"&a;\"/>"),
  };
  for (const std::u16string& text : unreadable) {
    SCOPED_TRACE(platform::Utf16ToUtf8(text.substr(0, 40)));
    entries_ = reinterpret_cast<BidiEntry*>(1);
    EXPECT_EQ(ParseBidiDocument(text.c_str(), 5, &entries_), 0u);
    EXPECT_EQ(entries_, nullptr);
  }
  // A null document, a cap of zero and a null output pointer each give zero.
  EXPECT_EQ(ParseBidiDocument(nullptr, 5, &entries_), 0u);
  EXPECT_EQ(entries_, nullptr);
  EXPECT_EQ(ParseBidiDocument(Schema(u"<value/>").c_str(), 0, &entries_), 0u);
  EXPECT_EQ(entries_, nullptr);
  EXPECT_EQ(ParseBidiDocument(Schema(u"<value/>").c_str(), 5, nullptr), 0u);

  // A document without values is read: the array comes back empty.
  EXPECT_EQ(Parse(Schema(u"<!-- nothing -->")), 0u);
  ASSERT_NE(entries_, nullptr);
  EXPECT_EQ(Entry(0).schemaPath[0], 0);
}

TEST(BidiReaderWithoutCom, ThreadWithoutComReadsNothing) {
  // A fresh thread has not called CoInitialize, so the fixture's COM setup does not apply there.
  // Parsing gives zero entries and a null array.
  std::thread([] {
    BidiEntry* entries = reinterpret_cast<BidiEntry*>(1);
    std::u16string text = Schema(u"<value name=\"v\"/>");
    EXPECT_EQ(ParseBidiDocument(text.c_str(), 5, &entries), 0u);
    EXPECT_EQ(entries, nullptr);
  }).join();
}

}  // namespace
