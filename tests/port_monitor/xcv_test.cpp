// The monitor's configuration interface called as the spooler calls it:
// XcvOpenPort, XcvDataPort with every command, XcvClosePort. Every input and
// output buffer is exactly as large as stated, so a read or write beyond it
// is caught.
#include <algorithm>
#include <vector>

#include "forms.h"
#include "monitor_fixture.h"

namespace {

using Bytes = std::vector<BYTE>;
using fixture::Deletion;
using fixture::Envelope;
using fixture::Text;

// A version-1 form with every field set, so the conversion into a config can be checked field by
// field.
PortDataV1 Form(std::u16string_view name, std::u16string_view host, DWORD portNumber) {
  PortDataV1 form = {};
  fixture::CopyText(form.portName, PORT_NAME_FIELD, name);
  form.version = 1;
  form.protocol = PORT_DATA_PROTOCOL_RAW;
  // The tests expect this size to be 976.
  form.size = sizeof form;
  fixture::CopyText(form.hostAddress, 49, host);
  fixture::CopyText(form.snmpCommunity, 33, u"public");
  fixture::CopyText(form.queueName, 33, u"lp");
  fixture::CopyText(form.ipAddressText, 16, host);
  form.portNumber = portNumber;
  form.snmpEnabled = 1;
  form.snmpDeviceIndex = 3;
  // 11 + 12 + 13 = 36, the sum the converted config must keep.
  form.extraValue1 = 11;
  form.extraValue2 = 12;
  form.extraValue3 = 13;
  return form;
}

// `size` bytes holding the start of `form` (zero beyond it).
template <typename Form>
Bytes Input(const Form& form, size_t size) {
  // Shorter than the form cuts it, longer pads with zeros, so a size test checks the input length
  // alone.
  Bytes bytes(size, 0);
  std::memcpy(bytes.data(), &form, std::min(size, sizeof form));
  return bytes;
}

class XcvTest : public fixture::MonitorTest {
 protected:
  void SetUp() override {
    MonitorTest::SetUp();
    ASSERT_NE(Load(), nullptr);
    // No object name: the context of the monitor itself, with the right to change ports.
    admin_ = OpenXcv(u"", SERVER_ACCESS_ADMINISTER);
  }

  HANDLE OpenXcv(const std::u16string& object, ACCESS_MASK access) {
    HANDLE xcv = nullptr;
    // An empty name is passed as null, not as an empty string.
    EXPECT_TRUE(table_->pfnXcvOpenPort(monitor_, object.empty() ? nullptr : object.c_str(), access, &xcv))
        << GetLastError();
    return xcv;
  }

  DWORD Data(HANDLE xcv, const char16_t* command, Bytes input, DWORD outputSize, Bytes* output = nullptr,
             DWORD* needed = nullptr) {
    // Filled with 0xAB so bytes the monitor never wrote can be told apart.
    Bytes out(outputSize, 0xAB);
    // A caller's buffer is used as the starting content only when its size matches the requested
    // output size.
    if (output && output->size() == outputSize) out = *output;
    // Empty input or output goes in as null, so the zero-size cases pass no buffer at all.
    DWORD status = table_->pfnXcvDataPort(xcv, command, input.empty() ? nullptr : input.data(),
                                          static_cast<DWORD>(input.size()), out.empty() ? nullptr : out.data(),
                                          outputSize, needed);
    if (output) *output = out;
    return status;
  }

  DWORD Add(std::u16string_view name, const PortConfig& config) {
    // Always a whole envelope, sizeof(PortConfigEnvelope) bytes.
    return Data(admin_, u"AddPort", Input(Envelope(name, config), sizeof(PortConfigEnvelope)), 0);
  }

  std::vector<std::u16string> Ports() {
    DWORD needed = 0, count = 0;
    // The first call only sizes the buffer.
    table_->pfnEnumPorts(monitor_, nullptr, 1, nullptr, 0, &needed, &count);
    Bytes buffer(needed + 1);
    EXPECT_TRUE(table_->pfnEnumPorts(monitor_, nullptr, 1, buffer.data(), needed, &needed, &count));
    std::vector<std::u16string> names;
    for (DWORD i = 0; i < count; ++i) names.emplace_back(reinterpret_cast<PORT_INFO_1W*>(buffer.data())[i].pName);
    return names;
  }

  Bytes Stored(const std::u16string& port) { return fixture::StoredProperty(port); }

  static Bytes BytesOf(const PortConfig& config) {
    // The raw bytes of a config, to compare with what the store holds.
    auto* bytes = reinterpret_cast<const BYTE*>(&config);
    return Bytes(bytes, bytes + sizeof config);
  }

  HANDLE admin_ = nullptr;
};

TEST_F(XcvTest, AddPortTakesBothFormsAndRefusesBadInput) {
  PortConfig config = fixture::TcpConfig(u"10.0.0.9", 9100);
  // Both are built from a valid form and break one field each.
  PortDataV1 badVersion = Form(u"V", u"10.0.0.1", 9100), badSize = badVersion;
  badVersion.version = 2;
  badSize.size = 975;
  // A high surrogate with no low one after it.
  const std::u16string loneSurrogate = {u'a', static_cast<char16_t>(0xD800), u'b'};
  PortConfigEnvelope unterminated = Envelope(u"", config);
  // Every character of the name field set, so no terminator is left in it.
  std::fill(std::begin(unterminated.portName), std::end(unterminated.portName), u'x');
  struct Case {
    const char* what;
    Bytes input;
    DWORD status, needed;
  };
  // needed shows which layout the input was taken as: 1384 for an envelope, 976 for a form. Inputs
  // of 976 to 1383 bytes are read as a form, longer ones as an envelope; a form of the wrong
  // version reports 1384, and an empty name reports ERROR_INSUFFICIENT_BUFFER rather than
  // ERROR_INVALID_PARAMETER.
  const Case cases[] = {
      {"envelope", Input(Envelope(u"Envelope", config), 1384), 0, 1384},
      {"envelope in a larger buffer", Input(Envelope(u"Larger", config), 1500), 0, 1384},
      {"form", Input(Form(u"Form", u"10.0.0.2", 9101), 976), 0, 976},
      {"form in 1383 bytes", Input(Form(u"Form 1383", u"10.0.0.3", 9102), 1383), 0, 976},
      {"form of version 2", Input(badVersion, 976), ERROR_INVALID_PARAMETER, 1384},
      {"form whose size field is 975", Input(badSize, 976), ERROR_INVALID_PARAMETER, 976},
      {"975 bytes", Input(Form(u"Short", u"10.0.0.4", 1), 975), ERROR_INVALID_PARAMETER, 1384},
      {"no input", {}, ERROR_INVALID_PARAMETER, 1384},
      {"empty name", Input(Envelope(u"", config), 1384), ERROR_INSUFFICIENT_BUFFER, 1384},
      {"unterminated name", Input(unterminated, 1384), ERROR_INVALID_PARAMETER, 1384},
      {"name with a backslash", Input(Envelope(u"a\\b", config), 1384), ERROR_INVALID_PARAMETER, 1384},
      {"name with half a surrogate pair", Input(Envelope(loneSurrogate, config), 1384), ERROR_INVALID_PARAMETER, 1384},
      {"name with a noncharacter", Input(Envelope(u"a\uFFFFb", config), 1384), ERROR_INVALID_PARAMETER, 1384},
      {"name with a surrogate pair", Input(Envelope(u"\U00020BB7野家", config), 1384), 0, 1384},
      {"name in use, other case", Input(Envelope(u"ENVELOPE", config), 1384), ERROR_ALREADY_EXISTS, 1384},
  };
  for (const Case& c : cases) {
    DWORD needed = 0;
    // No output buffer: AddPort answers only with its status and needed.
    EXPECT_EQ(Data(admin_, u"AddPort", c.input, 0, nullptr, &needed), c.status) << c.what;
    EXPECT_EQ(needed, c.needed) << c.what;
  }
  // In memory the ports keep the order they were added in, and refused inputs leave none behind.
  const std::vector<std::u16string> expected = {u"Envelope", u"Larger", u"Form", u"Form 1383", u"\U00020BB7野家"};
  EXPECT_EQ(Ports(), expected);
  EXPECT_EQ(Stored(u"Envelope"), BytesOf(config));

  // The form becomes a TCP/IP port without status connection or any of the
  // fields the form does not carry.
  PortConfig converted = {};
  // The form's stored config must be exactly one PortConfig long.
  Bytes stored = Stored(u"Form");
  ASSERT_EQ(stored.size(), sizeof converted);
  std::memcpy(&converted, stored.data(), sizeof converted);
  EXPECT_EQ(converted.kind, static_cast<DWORD>(PORT_KIND_TCPIP));
  EXPECT_EQ(converted.protocol, static_cast<DWORD>(PORT_PROTOCOL_RAW));
  EXPECT_EQ(converted.portNumber, 9101u);
  EXPECT_EQ(converted.statusPort, 0u);
  EXPECT_EQ(converted.waitTimeout, 0u);
  EXPECT_EQ(Text(converted.hostAddress, 49), u"10.0.0.2");
  EXPECT_EQ(Text(converted.ipAddressText, 16), u"10.0.0.2");
  EXPECT_EQ(Text(converted.queueName, 32), u"lp");
  EXPECT_EQ(Text(converted.snmpCommunity, 33), u"public");
  EXPECT_EQ(converted.snmpEnabled, 1u);
  EXPECT_EQ(converted.snmpDeviceIndex, 3u);
  EXPECT_EQ(converted.extraValue1 + converted.extraValue2 + converted.extraValue3, 36u);
  // Fields the form does not carry stay zero.
  EXPECT_EQ(converted.subnetMask[0] + converted.gateway[0] + converted.machineNumber + converted.throughputReport, 0u);

  // What was added is what the next load finds (in the registry's order).
  Unload();
  ASSERT_NE(Load(), nullptr);
  // After a reload the order is the registry's, which differs from the order of adding.
  const std::vector<std::u16string> reloaded = {u"Envelope", u"Form", u"Form 1383", u"Larger", u"\U00020BB7野家"};
  EXPECT_EQ(Ports(), reloaded);
}

TEST_F(XcvTest, FormTextsLongerThanTheirDestinationAreCut) {
  PortDataV1 form = Form(u"Long", u"", 9100);
  // Each text field is filled to its end with no terminator.
  std::fill(std::begin(form.hostAddress), std::end(form.hostAddress), u'h');  // no terminator
  std::fill(std::begin(form.queueName), std::end(form.queueName), u'q');
  std::fill(std::begin(form.snmpCommunity), std::end(form.snmpCommunity), u'c');
  std::fill(std::begin(form.ipAddressText), std::end(form.ipAddressText), u'1');
  form.protocol = PORT_DATA_PROTOCOL_LPR;
  ASSERT_EQ(Data(admin_, u"AddPort", Input(form, 976), 0), 0u);
  PortConfig config = {};
  Bytes stored = Stored(u"Long");
  ASSERT_EQ(stored.size(), sizeof config);
  std::memcpy(&config, stored.data(), sizeof config);
  EXPECT_EQ(config.protocol, static_cast<DWORD>(PORT_PROTOCOL_LPR));
  // Each text keeps as many characters as its destination holds with one left for the terminator:
  // 48 of 49, 31 of 32, 32 of 33, 15 of 16.
  EXPECT_EQ(Text(config.hostAddress, 49), std::u16string(48, u'h'));
  EXPECT_EQ(Text(config.queueName, 32), std::u16string(31, u'q'));
  EXPECT_EQ(Text(config.snmpCommunity, 33), std::u16string(32, u'c'));
  EXPECT_EQ(Text(config.ipAddressText, 16), std::u16string(15, u'1'));
}

TEST_F(XcvTest, ChangingCommandsNeedAdministerAccess) {
  ASSERT_EQ(Add(u"Kept", fixture::TcpConfig(u"10.0.0.1", 9100)), 0u);
  Bytes before = Stored(u"Kept");
  // A context opened with enumerate access only.
  HANDLE user = OpenXcv(u"Kept", SERVER_ACCESS_ENUMERATE);
  DeletePortData deletion = Deletion(u"Kept");
  struct Case {
    const char16_t* command;
    Bytes input;
  };
  const Case cases[] = {
      {u"AddPort", Input(Envelope(u"New", fixture::TcpConfig(u"10.0.0.2", 9100)), 1384)},
      {u"ConfigPort", Input(Envelope(u"Kept", fixture::TcpConfig(u"10.0.0.3", 9100)), 1384)},
      {u"DeletePort", Input(deletion, 236)},
  };
  // Each changing command is refused with access denied before its input is used.
  for (const Case& c : cases) EXPECT_EQ(Data(user, c.command, c.input, 0), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(Ports(), std::vector<std::u16string>{u"Kept"});
  // The store is untouched by the refused commands.
  EXPECT_EQ(Stored(u"Kept"), before);
  // Reading needs no particular right.
  EXPECT_EQ(Data(user, u"GetConfigInfo", {}, 1384), 0u);
  EXPECT_TRUE(table_->pfnXcvClosePort(user));
}

TEST_F(XcvTest, CommandNamesAreExact) {
  // Case, a trailing space, an empty name and an unknown name are all refused.
  for (const char16_t* name : {u"addport", u"ADDPORT", u"AddPort ", u"Monitorui", u"", u"XcvData"}) {
    DWORD needed = 77;
    EXPECT_EQ(Data(admin_, name, Input(Envelope(u"P", fixture::TcpConfig(u"10.0.0.1", 1)), 1384), 64, nullptr,
                   &needed),
              static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    // needed keeps its 77: an unknown command writes nothing back.
    EXPECT_EQ(needed, 77u) << "an unknown command answers nothing";
  }
  // A null command is refused in the same way.
  EXPECT_EQ(table_->pfnXcvDataPort(admin_, nullptr, nullptr, 0, nullptr, 0, nullptr),
            static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_TRUE(Ports().empty());
}

TEST_F(XcvTest, GetConfigInfoAnswersTheEnvelopeOrTheForm) {
  PortConfig config = fixture::TcpConfig(u"192.168.0.5", 9100);
  config.statusPort = 9101;
  // Bytes the form does not carry, filled so the envelope round trip shows them kept.
  std::memset(config.startupScratch, 0x5A, sizeof config.startupScratch);
  config.extraValue2 = 0x12345678;
  ASSERT_EQ(Add(u"Query", config), 0u);
  PortConfig file = {};
  file.kind = PORT_KIND_FILE;
  ASSERT_EQ(Add(u"File", file), 0u);
  // Opened with a lowercase name and no access rights; reading needs neither.
  HANDLE query = OpenXcv(u"query", 0);  // found ignoring case
  HANDLE fileXcv = OpenXcv(u"File", 0);

  Bytes envelope;
  DWORD needed = 0;
  ASSERT_EQ(Data(query, u"GetConfigInfo", {}, 1384, &envelope, &needed), 0u);
  EXPECT_EQ(needed, 1384u);
  PortConfigEnvelope answer;
  std::memcpy(&answer, envelope.data(), sizeof answer);
  // The name comes from the context as opened, "query", not from the stored port.
  EXPECT_EQ(Text(answer.portName, PORT_NAME_FIELD), u"query");  // the context's object name
  EXPECT_EQ(answer.version, 1u);
  EXPECT_EQ(answer.signature, 0x8940u);
  EXPECT_EQ(answer.size, 1384u);
  // The config follows a 140-byte header; the rest of the 1384 bytes is the stored config, byte
  // for byte.
  EXPECT_EQ(Bytes(envelope.begin() + 140, envelope.end()), BytesOf(config));

  // 1000 bytes: the 976-byte form with the size field 1000; the port name
  // and the reserved bytes keep what was there, the rest stays untouched.
  Bytes form(1000, 0xCD);
  // 1000 bytes is too small for an envelope but holds a form, so a form is written with its size
  // field set to the 1000 given.
  ASSERT_EQ(Data(query, u"GetConfigInfo", {}, 1000, &form, &needed), 0u);
  PortDataV1 answered;
  std::memcpy(&answered, form.data(), sizeof answered);
  EXPECT_EQ(answered.version, 1u);
  EXPECT_EQ(answered.size, 1000u);
  EXPECT_EQ(answered.protocol, static_cast<DWORD>(PORT_DATA_PROTOCOL_RAW));
  EXPECT_EQ(answered.portNumber, 9100u);
  EXPECT_EQ(answered.snmpDeviceIndex, 1u);
  EXPECT_EQ(answered.extraValue2, 0x12345678u);
  EXPECT_EQ(Text(answered.hostAddress, 49), u"192.168.0.5");
  EXPECT_EQ(Text(answered.snmpCommunity, 33), u"vardel");
  // Offsets 0 to 127 (the port name), 410 to 951 (reserved) and 976 onward keep their 0xCD.
  EXPECT_TRUE(std::all_of(form.begin(), form.begin() + 128, [](BYTE b) { return b == 0xCD; }));
  EXPECT_TRUE(std::all_of(form.begin() + 410, form.begin() + 952, [](BYTE b) { return b == 0xCD; }));
  EXPECT_TRUE(std::all_of(form.begin() + 976, form.end(), [](BYTE b) { return b == 0xCD; }));

  struct Case {
    const char* what;
    HANDLE xcv;
    DWORD outputSize, status;
  };
  // Below 976 bytes nothing fits; a FILE port has no form, only an envelope, and the monitor's own
  // context names no port.
  const Case cases[] = {
      {"975 bytes", query, 975, ERROR_INSUFFICIENT_BUFFER},
      {"no output", query, 0, ERROR_INSUFFICIENT_BUFFER},
      {"the form of a FILE port", fileXcv, 976, ERROR_INVALID_PARAMETER},
      {"the envelope of a FILE port", fileXcv, 1384, ERROR_SUCCESS},
      {"the monitor itself", admin_, 1384, ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    needed = 0;
    EXPECT_EQ(Data(c.xcv, u"GetConfigInfo", {}, c.outputSize, nullptr, &needed), c.status) << c.what;
    // needed is 1384 in every case, including those that fail.
    EXPECT_EQ(needed, 1384u) << c.what;
  }
}

TEST_F(XcvTest, WhilePrintingTheConfigCannotBeReadOrChanged) {
  PortConfig null = {};
  // An all-zero config: a port that prints without a printer connection.
  ASSERT_EQ(Add(u"Busy", null), 0u);
  HANDLE busy = OpenXcv(u"Busy", SERVER_ACCESS_ADMINISTER);
  HANDLE port = Open(u"Busy");
  ASSERT_TRUE(StartDoc(port));
  PortConfig changed = fixture::TcpConfig(u"10.0.0.7", 9100);
  // While a document is open, reading and both forms of ConfigPort are refused, each with its own
  // status.
  EXPECT_EQ(Data(busy, u"GetConfigInfo", {}, 1384), static_cast<DWORD>(ERROR_PRINT_MONITOR_IN_USE));
  EXPECT_EQ(Data(busy, u"ConfigPort", Input(Form(u"Busy", u"10.0.0.7", 9100), 976), 0), static_cast<DWORD>(ERROR_BUSY));
  EXPECT_EQ(Data(busy, u"ConfigPort", Input(Envelope(u"Busy", changed), 1384), 0),
            static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // The refused change did not reach the store.
  EXPECT_EQ(Stored(u"Busy"), BytesOf(null));
  ASSERT_TRUE(table_->pfnEndDocPort(port));

  // Between documents the open port takes the change.
  EXPECT_EQ(Data(busy, u"ConfigPort", Input(Envelope(u"Busy", changed), 1384), 0), 0u);
  EXPECT_EQ(Stored(u"Busy"), BytesOf(changed));
  // The form names the port in other case and is still applied.
  ASSERT_EQ(Data(busy, u"ConfigPort", Input(Form(u"BUSY", u"10.0.0.8", 9200), 976), 0), 0u);
  Bytes envelope;
  ASSERT_EQ(Data(busy, u"GetConfigInfo", {}, 1384, &envelope), 0u);
  // What GetConfigInfo answers matches what the store holds.
  EXPECT_EQ(Bytes(envelope.begin() + 140, envelope.end()), Stored(u"Busy"));
  PortConfig stored;
  std::memcpy(&stored, envelope.data() + 140, sizeof stored);
  EXPECT_EQ(stored.portNumber, 9200u);
  EXPECT_EQ(stored.waitTimeout, 0u) << "the form does not carry it";
  EXPECT_TRUE(table_->pfnClosePort(port));
}

TEST_F(XcvTest, ConfigPortRefusesWhatItCannotTake) {
  ASSERT_EQ(Add(u"Target", fixture::TcpConfig(u"10.0.0.1", 9100)), 0u);
  Bytes before = Stored(u"Target");
  // Both are built from a valid form and break one field each.
  PortDataV1 badSize = Form(u"Target", u"10.0.0.2", 1), badVersion = badSize;
  badSize.size = 900;
  badVersion.version = 7;
  struct Case {
    const char* what;
    Bytes input;
  };
  // Every case must fail with ERROR_INVALID_PARAMETER and leave the store as it was.
  const Case cases[] = {
      {"unknown port", Input(Envelope(u"Other", fixture::TcpConfig(u"10.0.0.2", 1)), 1384)},
      {"unknown port in the form", Input(Form(u"Other", u"10.0.0.2", 1), 976)},
      {"form with a size field below 976", Input(badSize, 976)},
      {"form of version 7", Input(badVersion, 1000)},
      {"975 bytes", Input(Form(u"Target", u"10.0.0.2", 1), 975)},
      {"no input", {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Data(admin_, u"ConfigPort", c.input, 0), static_cast<DWORD>(ERROR_INVALID_PARAMETER)) << c.what;
  EXPECT_EQ(Stored(u"Target"), before);
}

TEST_F(XcvTest, DeletePort) {
  ASSERT_EQ(Add(u"Gone", fixture::TcpConfig(u"10.0.0.1", 9100)), 0u);
  ASSERT_EQ(Add(u"Open", fixture::TcpConfig(u"10.0.0.2", 9100)), 0u);
  HANDLE open = Open(u"Open");
  // The address of monitor_ is not a context handle.
  HANDLE notAContext = reinterpret_cast<HANDLE>(&monitor_);
  struct Case {
    const char* what;
    HANDLE xcv;
    Bytes input;
    DWORD status;
  };
  // The cases run in order: "deleted port" relies on the case before it having deleted "Gone".
  const Case cases[] = {
      {"235 bytes", admin_, Input(Deletion(u"Gone"), 235), ERROR_INVALID_DATA},
      {"no input", admin_, {}, ERROR_INVALID_DATA},
      {"no context", notAContext, Input(Deletion(u"Gone"), 236), ERROR_INVALID_DATA},
      {"unknown port", admin_, Input(Deletion(u"Nowhere"), 236), ERROR_INVALID_PARAMETER},
      {"open port", admin_, Input(Deletion(u"Open"), 236), ERROR_PRINT_MONITOR_IN_USE},
      {"closed port, other case", admin_, Input(Deletion(u"GONE"), 236), ERROR_SUCCESS},
      {"deleted port", admin_, Input(Deletion(u"Gone"), 236), ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) EXPECT_EQ(Data(c.xcv, u"DeletePort", c.input, 0), c.status) << c.what;
  EXPECT_EQ(Ports(), std::vector<std::u16string>{u"Open"});
  // The store entry goes with the port.
  EXPECT_TRUE(Stored(u"Gone").empty());
  EXPECT_TRUE(table_->pfnClosePort(open));
  // Once its handle is closed the port can be deleted.
  EXPECT_EQ(Data(admin_, u"DeletePort", Input(Deletion(u"Open"), 236), 0), 0u);
  EXPECT_TRUE(Ports().empty());
  Unload();
  ASSERT_NE(Load(), nullptr);
  // The deletions hold after a reload.
  EXPECT_TRUE(Ports().empty());
}

TEST_F(XcvTest, InformationalCommands) {
  PortConfig config = fixture::TcpConfig(u"127.0.0.1", 9100);
  config.snmpEnabled = 1;
  config.snmpDeviceIndex = 4;
  ASSERT_EQ(Add(u"Info", config), 0u);
  ASSERT_EQ(Add(u"Nowhere", fixture::TcpConfig(u"no-such-printer.invalid", 9100)), 0u);
  HANDLE info = OpenXcv(u"Info", 0);
  HANDLE nowhere = OpenXcv(u"Nowhere", 0);
  // Opening succeeds; commands that need a port refuse this context later.
  HANDLE missing = OpenXcv(u"Missing", 0);  // a context need not name a port
  auto text = [](std::u16string_view value) {
    // UTF-16 text with its terminator, as the text commands answer it.
    Bytes bytes((value.size() + 1) * 2, 0);
    std::memcpy(bytes.data(), value.data(), value.size() * 2);
    return bytes;
  };
  // A DWORD's four bytes, in memory order.
  auto number = [](DWORD value) { return Bytes(reinterpret_cast<BYTE*>(&value), reinterpret_cast<BYTE*>(&value) + 4); };
  struct Case {
    const char16_t* command;
    HANDLE xcv;
    DWORD outputSize, status, needed;
    Bytes answer;  // the start of the output on success
  };
  // needed stays 99 where the command does not set it; IPAddress writes no output and resolves the
  // host, failing with ERROR_INVALID_ADDRESS for a name that cannot resolve.
  const Case cases[] = {
      {u"MonitorUI", missing, 26, ERROR_INSUFFICIENT_BUFFER, 28, {}},
      {u"MonitorUI", missing, 28, 0, 28, text(u"QDLBPMU7.dll")},
      {u"CleanupPort", missing, 0, 0, 99, {}},
      {u"HostAddress", info, 0, ERROR_INSUFFICIENT_BUFFER, 20, {}},
      {u"HostAddress", info, 19, ERROR_INSUFFICIENT_BUFFER, 20, {}},
      {u"HostAddress", info, 20, 0, 20, text(u"127.0.0.1")},
      {u"HostAddress", missing, 64, ERROR_INVALID_PARAMETER, 99, {}},
      {u"IPAddress", info, 0, 0, 0, {}},
      {u"IPAddress", nowhere, 0, ERROR_INVALID_ADDRESS, 0, {}},
      {u"IPAddress", missing, 0, ERROR_INVALID_PARAMETER, 0, {}},
      {u"SNMPCommunity", info, 13, ERROR_INSUFFICIENT_BUFFER, 14, {}},
      {u"SNMPCommunity", info, 14, 0, 14, text(u"vardel")},
      {u"SNMPDeviceIndex", info, 3, ERROR_INSUFFICIENT_BUFFER, 4, {}},
      {u"SNMPDeviceIndex", info, 4, 0, 4, number(4)},
      {u"SNMPEnabled", info, 0, ERROR_INSUFFICIENT_BUFFER, 4, {}},
      {u"SNMPEnabled", info, 8, 0, 4, number(1)},
      {u"SNMPEnabled", admin_, 8, ERROR_INVALID_PARAMETER, 99, {}},
  };
  for (const Case& c : cases) {
    std::string what = platform::Utf16ToUtf8(c.command) + " with " + std::to_string(c.outputSize) + " bytes";
    // 99 shows whether a command set needed.
    DWORD needed = 99;
    Bytes output;
    // With no input, each command answers from the context's port.
    EXPECT_EQ(Data(c.xcv, c.command, {}, c.outputSize, &output, &needed), c.status) << what;
    EXPECT_EQ(needed, c.needed) << what;
    if (!c.answer.empty()) {
      EXPECT_EQ(Bytes(output.begin(), output.begin() + c.answer.size()), c.answer) << what;
    }
  }
  // Without a needed-size result the commands still answer.
  EXPECT_EQ(table_->pfnXcvDataPort(info, u"HostAddress", nullptr, 0, nullptr, 0, nullptr),
            static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

TEST_F(XcvTest, ContextsLiveFromOpenToClose) {
  // A 257-character object name is the longest accepted.
  HANDLE longest = OpenXcv(std::u16string(257, u'n'), 0);
  EXPECT_NE(longest, nullptr);
  // Preset to 1 so the check below proves a refused open sets it to null.
  HANDLE refused = reinterpret_cast<HANDLE>(1);
  std::u16string tooLong(258, u'n');
  SetLastError(0);
  EXPECT_FALSE(table_->pfnXcvOpenPort(monitor_, tooLong.c_str(), 0, &refused));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(refused, nullptr);

  EXPECT_TRUE(table_->pfnXcvClosePort(longest));
  SetLastError(0);
  // A second close of the same context fails.
  EXPECT_FALSE(table_->pfnXcvClosePort(longest));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // A closed context is no context: the changing commands refuse it.
  EXPECT_EQ(Data(longest, u"AddPort", Input(Envelope(u"P", fixture::TcpConfig(u"10.0.0.1", 1)), 1384), 0),
            static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // MonitorUI still answers through the closed context.
  EXPECT_EQ(Data(longest, u"MonitorUI", {}, 28), 0u);
  // The monitor's own context closes as well; no port was ever added through these contexts.
  EXPECT_TRUE(table_->pfnXcvClosePort(admin_));
  EXPECT_TRUE(Ports().empty());
}

}  // namespace
