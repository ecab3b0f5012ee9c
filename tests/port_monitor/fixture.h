// What the port monitor tests share: a fresh spooler store per test, port
// configurations, and ports written to the monitor's registry as the
// configuration interface would write them.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "platform/settings.h"
#include "platform/spooler_monitors.h"
#include "platform/spooler_store.h"
#include "platform/text.h"
#include "port_config.h"

namespace fixture {

inline constexpr char16_t kMonitorName[] = u"HALBERN KV Port";
inline const std::u16string kPortsKey =
    u"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\HALBERN KV Port\\Ports";

inline void CopyText(WCHAR* field, size_t units, std::u16string_view text) {
  std::memset(field, 0, units * sizeof(WCHAR));
  std::memcpy(field, text.data(), std::min(text.size(), units - 1) * sizeof(WCHAR));
}

// A TCP/IP port as the dialog creates one (no status connection).
inline PortConfig TcpConfig(std::u16string_view host, DWORD portNumber) {
  PortConfig config = {};
  config.kind = PORT_KIND_TCPIP;
  config.waitTimeout = 10000;
  DWORD timeouts[5] = {0, 0, 5000, 0, 5000};
  std::memcpy(config.timeoutSet, timeouts, sizeof timeouts);
  config.portNumber = portNumber;
  config.snmpDeviceIndex = 1;
  CopyText(config.snmpCommunity, 33, u"vardel");
  CopyText(config.hostAddress, 49, host);
  CopyText(config.subnetMask, 127, u"255.255.0.0");
  return config;
}

inline PortConfig LprConfig(std::u16string_view host, std::u16string_view queue, bool byteCount) {
  PortConfig config = TcpConfig(host, 0);
  config.protocol = PORT_PROTOCOL_LPR;
  config.lprByteCount = byteCount ? 1 : 0;
  CopyText(config.queueName, 32, queue);
  return config;
}

inline void WritePortValue(std::u16string_view name, const void* data, size_t size) {
  using namespace platform::spooler;
  RegistryKey key;
  ASSERT_EQ(CreateRegistryKey(RegistryRoot(), kPortsKey + u"\\" + std::u16string(name), key), 0u);
  ASSERT_EQ(SetRegistryValue(key, u"Property", REG_BINARY, {static_cast<const BYTE*>(data), size}), 0u);
}

inline void WritePort(std::u16string_view name, const PortConfig& config) {
  WritePortValue(name, &config, sizeof config);
}

// A printer of the store on a port of the monitor with that configuration,
// its driver record named driverName (QDLBPDG7 and QDLBPDU7, with the
// language monitor languageMonitor when it is not empty).
inline void AddPrinterOnPort(std::u16string_view printerName, std::u16string_view driverName,
                             std::u16string_view portName, const PortConfig& config,
                             std::u16string_view languageMonitor = {}) {
  platform::spooler::DriverRecord driver;
  driver.name = driverName;
  driver.driverPath = u"QDLBPDG7.dll";
  driver.configFile = u"QDLBPDU7.dll";
  driver.monitorName = languageMonitor;
  ASSERT_EQ(platform::spooler::WriteDriverRecord(driver), 0u);
  WritePort(portName, config);
  platform::spooler::PrinterRecord printer;
  printer.name = printerName;
  printer.driverName = driver.name;
  printer.portName = portName;
  ASSERT_EQ(platform::spooler::AddPrinterRecord(printer), 0u);
}

// Every test works on a store of its own in a fresh folder, and a spooler
// service of its own, started when the test first needs it.
class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/kv-portmon-XXXXXX";
    folder_ = mkdtemp(pattern);
    platform::SetSpoolerStorePath(folder_ + "/spooler.db");
    platform::spooler::CloseStoreConnection();
    platform::SetWindowsVersion("7");
    platform::SetCurrentUser("ab", true);
    setenv("KV_COMPUTER_NAME", "PC1", 1);
    setenv("KV_DEBUG_LOG", (folder_ + "/debug.log").c_str(), 1);
  }
  void TearDown() override {
    // The store's spooler service ends with the test.
    EXPECT_EQ(platform::spooler::StopSpoolerService(), 0u);
    platform::spooler::UnloadPortMonitors();
    platform::spooler::CloseStoreConnection();
    std::filesystem::remove_all(folder_);
  }
  std::string folder_;
};

}  // namespace fixture
