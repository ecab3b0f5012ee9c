// Arbitrary configuration commands: every XcvDataPort command (and names
// that are none) with input and output buffers of arbitrary size and content
// (often starting from a well-formed form, so that the fuzzer reaches the
// commands' insides), on contexts with and without administer access. After
// every input the port list must still be sound: valid, distinct names, the
// same ports in memory and in the registry, every one of them deletable.
#include <fuzzer/FuzzedDataProvider.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "config_forms.h"
#include "platform/settings.h"
#include "platform/spooler_monitors.h"
#include "platform/spooler_store.h"
#include "platform/text.h"
#include "port_monitor.h"
#include "port_name.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID);
extern "C" LPMONITOR2 WINAPI InitializePrintMonitor2(PMONITORINIT, PHANDLE);

namespace {

// Each subkey of this key is a stored port; StoredPorts lowercases the subkey names, so they are
// compared with the listed names without regard to case.
constexpr char16_t kPortsKey[] = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\HALBERN KV Port\\Ports";

// Commands, near misses, and one the fuzzer spells itself. "IPAddress" is
// left out: it asks the name service about the fuzzed host.
const char16_t* const kCommands[] = {u"AddPort",     u"DeletePort",    u"ConfigPort",      u"GetConfigInfo",
                                     u"MonitorUI",   u"CleanupPort",   u"HostAddress",     u"SNMPCommunity",
                                     u"SNMPDeviceIndex", u"SNMPEnabled", u"addport",       u""};
// The list holds "P" and "p", which differ only in case, names with a backslash or a colon, and
// one of 63 characters.
const char16_t* const kNames[] = {u"P", u"p", u"Port 1", u"a\\b", u"x:y",
                                  u"123456789012345678901234567890123456789012345678901234567890123"};

// Set once by LLVMFuzzerInitialize, and shared by every input after that.
LPMONITOR2 table = nullptr;
HANDLE monitor = nullptr;

void Abort(const char* what) {
  std::fprintf(stderr, "port list damaged: %s\n", what);
  std::abort();
}

template <typename Form>
std::vector<BYTE> Bytes(const Form& form) {
  auto* bytes = reinterpret_cast<const BYTE*>(&form);
  return std::vector<BYTE>(bytes, bytes + sizeof form);
}

// A well-formed start for the input, or nothing.
std::vector<BYTE> Template(FuzzedDataProvider& data, std::u16string_view name) {
  // Four choices: one of three forms with the name and version filled in, or an empty input. The
  // caller has already cut the name to PORT_NAME_FIELD characters.
  switch (data.ConsumeIntegralInRange<int>(0, 3)) {
    case 0: {
      PortConfigEnvelope envelope = {};
      std::copy(name.begin(), name.end(), envelope.portName);
      envelope.version = 1;
      envelope.size = sizeof envelope;
      // Half the time the kind is TCP/IP; otherwise it is any 32-bit value.
      envelope.config.kind = data.ConsumeBool() ? PORT_KIND_TCPIP : data.ConsumeIntegral<DWORD>();
      return Bytes(envelope);
    }
    case 1: {
      PortDataV1 form = {};
      std::copy(name.begin(), name.end(), form.portName);
      form.version = 1;
      form.size = sizeof form;
      return Bytes(form);
    }
    case 2: {
      DeletePortData deletion = {};
      std::copy(name.begin(), name.end(), deletion.portName);
      deletion.version = 1;
      return Bytes(deletion);
    }
    default: return {};
  }
}

// Half the time the size is one of these fixed values, several of which come in pairs one apart;
// otherwise it is any size from 0 to 2048.
size_t Size(FuzzedDataProvider& data) {
  constexpr size_t kSizes[] = {0, 4, 26, 28, 235, 236, 975, 976, 1000, 1383, 1384, 1500};
  return data.ConsumeBool() ? kSizes[data.ConsumeIntegralInRange<size_t>(0, std::size(kSizes) - 1)]
                            : data.ConsumeIntegralInRange<size_t>(0, 2048);
}

void RunCommand(FuzzedDataProvider& data, const std::vector<HANDLE>& contexts) {
  // This is declared at function scope, so the pointer from c_str() stays valid until the call at
  // the end.
  std::u16string fuzzedName;
  const char16_t* command = kCommands[data.ConsumeIntegralInRange<size_t>(0, std::size(kCommands) - 1)];
  if (!*command) {
    fuzzedName = platform::Utf8ToUtf16(data.ConsumeRandomLengthString(20));
    command = fuzzedName.c_str();
  }
  std::u16string name = data.ConsumeBool() ? kNames[data.ConsumeIntegralInRange<size_t>(0, std::size(kNames) - 1)]
                                           : platform::Utf8ToUtf16(data.ConsumeRandomLengthString(70));
  std::vector<BYTE> input = Template(data, name.substr(0, PORT_NAME_FIELD));
  // Resizing cuts the template short or pads it with zeros, so a form can arrive truncated or too
  // long.
  input.resize(Size(data));
  // Up to eight random bytes are overwritten. The loop is skipped on an empty input, where
  // input.size() - 1 would wrap around.
  for (int changes = data.ConsumeIntegralInRange<int>(0, 8); changes > 0 && !input.empty(); --changes) {
    size_t at = data.ConsumeIntegralInRange<size_t>(0, input.size() - 1);
    input[at] = data.ConsumeIntegral<BYTE>();
  }
  // Exactly as large as stated: any access beyond is caught.
  std::vector<BYTE> output(Size(data));
  DWORD needed = 0;
  // The chosen context may be the fake handle at the front of the list, which was never opened.
  HANDLE context = contexts[data.ConsumeIntegralInRange<size_t>(0, contexts.size() - 1)];
  // The result is ignored. Only the port-list checks in CheckAndEmpty judge the command.
  table->pfnXcvDataPort(context, command, input.empty() ? nullptr : input.data(), static_cast<DWORD>(input.size()),
                        output.empty() ? nullptr : output.data(), static_cast<DWORD>(output.size()),
                        data.ConsumeBool() ? &needed : nullptr);
}

std::vector<std::u16string> ListedPorts() {
  DWORD needed = 0, count = 0;
  // The first call only asks for the needed size. If that size is zero, the count is not trusted,
  // and the loop below runs zero times.
  table->pfnEnumPorts(monitor, nullptr, 1, nullptr, 0, &needed, &count);
  std::vector<BYTE> buffer(needed);
  if (needed && !table->pfnEnumPorts(monitor, nullptr, 1, buffer.data(), needed, &needed, &count))
    Abort("EnumPorts");
  std::vector<std::u16string> names;
  for (DWORD i = 0; i < (needed ? count : 0); ++i)
    names.emplace_back(reinterpret_cast<PORT_INFO_1W*>(buffer.data())[i].pName);
  return names;
}

std::set<std::u16string> StoredPorts() {
  using namespace platform::spooler;
  std::set<std::u16string> names;
  RegistryKey ports;
  // With no Ports key there are no stored ports, which matches an empty list.
  if (OpenRegistryKey(RegistryRoot(), kPortsKey, ports) != ERROR_SUCCESS) return names;
  std::u16string name;
  for (DWORD index = 0; EnumRegistryKey(ports, index, name) == ERROR_SUCCESS; ++index) names.insert(platform::WideToLower(name));
  return names;
}

// Checks the list against the registry, then deletes every port.
void CheckAndEmpty(HANDLE admin) {
  std::set<std::u16string> listed;
  for (const auto& name : ListedPorts()) {
    if (!IsValidPortName(name.c_str())) Abort("invalid name");
    // Duplicates are found by the lowercased name, so "P" and "p" together count as listed twice.
    if (!listed.insert(platform::WideToLower(name)).second) Abort("name listed twice");
  }
  if (std::set<std::u16string> stored = StoredPorts(); listed != stored) {
    // Each name is printed as hex UTF-16 units, since a fuzzed name can hold any units.
    auto print = [](const char* where, const std::u16string& name) {
      std::fprintf(stderr, "%s:", where);
      for (char16_t unit : name) std::fprintf(stderr, " %04X", static_cast<unsigned>(unit));
      std::fprintf(stderr, "\n");
    };
    for (const auto& name : listed) print("listed", name);
    for (const auto& name : stored) print("stored", name);
    Abort("memory and registry differ");
  }
  // Every port is deleted through the administer context. Emptying the list makes each input start
  // with no ports.
  for (const auto& name : ListedPorts()) {
    DeletePortData deletion = {};
    std::copy(name.begin(), name.end(), deletion.portName);
    deletion.version = 1;
    if (table->pfnXcvDataPort(admin, u"DeletePort", reinterpret_cast<PBYTE>(&deletion), sizeof deletion, nullptr, 0,
                              nullptr) != ERROR_SUCCESS)
      Abort("a listed port cannot be deleted");
  }
  if (!ListedPorts().empty() || !StoredPorts().empty()) Abort("ports left after deleting them all");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // A folder in shared memory is tried first, with one under /tmp as the fallback.
  char folder[] = "/dev/shm/kv-xcv-fuzz-XXXXXX";
  char fallback[] = "/tmp/kv-xcv-fuzz-XXXXXX";
  const char* made = mkdtemp(folder);
  if (!made) made = mkdtemp(fallback);
  platform::SetSpoolerStorePath(std::string(made) + "/spooler.db");
  // The debug log path and the store path are set before DllMain and InitializePrintMonitor2 run.
  setenv("KV_DEBUG_LOG", (std::string(made) + "/debug.log").c_str(), 1);
  DllMain(nullptr, DLL_PROCESS_ATTACH, nullptr);
  static MONITORINIT init;
  if (platform::spooler::MonitorInitFor(u"HALBERN KV Port", init) != ERROR_SUCCESS) std::abort();
  table = InitializePrintMonitor2(&init, &monitor);
  if (!table) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  FuzzedDataProvider data(bytes, size);
  HANDLE admin = nullptr;
  // A null object opens a server context with administer access, which CheckAndEmpty needs to
  // delete ports.
  table->pfnXcvOpenPort(monitor, nullptr, SERVER_ACCESS_ADMINISTER, &admin);
  // The address of monitor stands for a handle that is no context. It is never closed.
  std::vector<HANDLE> contexts = {admin, reinterpret_cast<HANDLE>(&monitor)};  // the second is no context
  // Up to three more contexts are opened, with fuzzed object names and access masks. Only the ones
  // that open are kept.
  for (int opened = data.ConsumeIntegralInRange<int>(0, 3); opened > 0; --opened) {
    HANDLE context = nullptr;
    std::u16string object = platform::Utf8ToUtf16(data.ConsumeRandomLengthString(300));
    if (data.ConsumeBool()) object = kNames[data.ConsumeIntegralInRange<size_t>(0, std::size(kNames) - 1)];
    if (table->pfnXcvOpenPort(monitor, object.c_str(), data.ConsumeIntegral<ACCESS_MASK>(), &context))
      contexts.push_back(context);
  }
  // One to eight commands run, stopping early once the fuzzer's data runs out.
  for (int commands = data.ConsumeIntegralInRange<int>(1, 8); commands > 0 && data.remaining_bytes(); --commands)
    RunCommand(data, contexts);
  CheckAndEmpty(admin);
  // Every real context must close; a failure aborts the run.
  for (HANDLE context : contexts)
    if (context != reinterpret_cast<HANDLE>(&monitor) && !table->pfnXcvClosePort(context)) Abort("context lost");
  return 0;
}
