// The whole road of a maintenance exchange: the maintenance library submits
// to the spooler stand-in, which despools through the language monitor
// (KVLANGMON) and the port monitor (QDLBPMS7) over loopback TCP to the
// printer stand-in, serving in a thread of the test; the answer comes back
// as "QDLBLMStatus".
#pragma once
#include <windows.h>
#include <winspool.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "fixture.h"  // the port monitor tests' store and port configurations
#include "output.h"
#include "server.h"
#include "session.h"
#include "settings/catalogue.h"

namespace road {

inline constexpr char16_t kPortMonitor[] = u"HALBERN KV Port";
inline constexpr char16_t kLanguageMonitor[] = u"KV Language Monitor";
inline constexpr char16_t kPrinterName[] = u"KV";
inline constexpr char16_t kPortName[] = u"KVLM1:";

// A printer stand-in of one model on free loopback ports, serving in a
// thread until halted.
class LivePrinter {
 public:
  LivePrinter(int model, kvprinter::PrinterState* state = nullptr, kvprinter::Fault fault = kvprinter::Fault::None) {
    char pattern[] = "/tmp/kv-maint-printer-XXXXXX";
    dir_ = ::mkdtemp(pattern);
    std::string error;
    const kvprinter::ModelInfo& info = kvprinter::all_models()[static_cast<size_t>(model)];
    printer_ = std::make_unique<kvprinter::Printer>(kvprinter::Printer{
        info, state ? *state : kvprinter::default_state(info), std::move(*kvprinter::Output::open(dir_, error))});
    kvprinter::ServerOptions options;
    options.dataPort = 0;
    options.fault = fault;
    server_ = std::make_unique<kvprinter::Server>(*printer_, options);
    opened = ::pipe(stop_) == 0 && server_->open(error);
    if (opened) thread_ = std::thread([this] { server_->run(stop_[0]); });
  }
  ~LivePrinter() {
    Halt();
    ::close(stop_[0]);
    ::close(stop_[1]);
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  void Halt() {
    if (!thread_.joinable()) return;
    (void)!::write(stop_[1], "x", 1);
    thread_.join();
  }
  int DataPort() const { return server_->data_port(); }
  int StatusPort() const { return server_->status_port(); }
  const std::filesystem::path& Dir() const { return dir_; }

  // The log lines of one record type ("request" lines carry the mnemonic
  // as their record).
  std::vector<kvprinter::JsonValue> Records(std::string_view type) const {
    std::vector<kvprinter::JsonValue> found;
    std::ifstream file(dir_ / kvprinter::kLogName);
    std::string text, error;
    while (std::getline(file, text)) {
      auto value = kvprinter::parse_json(text, error);
      if (value && Text(*value, "record") == type) found.push_back(std::move(*value));
    }
    return found;
  }
  // Waits until the printer has logged a record of the type: a job without
  // a reply may still be on its way when the exchange returns. False when
  // none came (a safety net against a hang, not a measure of anything).
  bool AwaitRecord(std::string_view type) const {
    for (int round = 0; round < 1000; ++round) {
      if (!Records(type).empty()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  static std::string Text(const kvprinter::JsonValue& object, std::string_view name) {
    for (const auto& [key, value] : object.members)
      if (key == name) return value.string;
    return {};
  }
  static const kvprinter::JsonValue* Member(const kvprinter::JsonValue& object, std::string_view name) {
    for (const auto& [key, value] : object.members)
      if (key == name) return &value;
    return nullptr;
  }

  bool opened = false;

 private:
  std::filesystem::path dir_;
  std::unique_ptr<kvprinter::Printer> printer_;
  std::unique_ptr<kvprinter::Server> server_;
  int stop_[2] = {-1, -1};
  std::thread thread_;
};

// A store with both monitors registered and one printer "KV" of a model on
// a port of QDLBPMS7 that reaches a live printer.
class RoadTest : public fixture::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    ASSERT_EQ(platform::spooler::RegisterPortMonitor(kPortMonitor, u"QDLBPMS7.dll"), 0u);
    ASSERT_EQ(platform::spooler::RegisterPortMonitor(kLanguageMonitor, u"KVLANGMON.dll"), 0u);
  }

  // The printer "KV" of the model, its driver naming the language monitor
  // (or none), on a port to 127.0.0.1:dataPort with the status connection.
  void AddPrinter(int model, int dataPort, int statusPort, bool languageMonitor = true) {
    PortConfig config = fixture::TcpConfig(u"127.0.0.1", static_cast<DWORD>(dataPort));
    config.statusPort = static_cast<DWORD>(statusPort);
    fixture::AddPrinterOnPort(kPrinterName, kv::kModels[model].driverName, kPortName, config,
                              languageMonitor ? std::u16string_view(kLanguageMonitor) : std::u16string_view());
  }

  // A printer "name" of the model on "FILE:", where jobs stay in the store.
  // The model's driver is installed when missing, and kept as it is else.
  void AddFilePrinter(int model, const std::u16string& name, DWORD status = 0) {
    platform::spooler::DriverRecord driver;
    if (platform::spooler::FindDriverRecord(kv::kModels[model].driverName, driver) != ERROR_SUCCESS) {
      driver.name = kv::kModels[model].driverName;
      driver.driverPath = u"QDLBPDG7.dll";
      ASSERT_EQ(platform::spooler::WriteDriverRecord(driver), 0u);
    }
    platform::spooler::PrinterRecord printer;
    printer.name = name;
    printer.driverName = driver.name;
    printer.portName = u"FILE:";
    printer.status = status;
    ASSERT_EQ(platform::spooler::AddPrinterRecord(printer), 0u);
  }

  // The stored reply, or nothing.
  std::string StoredReply() {
    HANDLE printer = nullptr;
    std::u16string name = kPrinterName;
    if (!OpenPrinterW(name.data(), &printer, nullptr)) return {};
    std::string value(4096, '\0');
    DWORD type = 0, size = 0;
    WCHAR valueName[] = u"QDLBLMStatus";
    DWORD error = GetPrinterDataW(printer, valueName, &type, reinterpret_cast<BYTE*>(value.data()),
                                  static_cast<DWORD>(value.size()), &size);
    ClosePrinter(printer);
    if (error != ERROR_SUCCESS) return {};
    EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
    value.resize(size);
    return value;
  }

  void StoreReply(const std::string& bytes) {
    HANDLE printer = nullptr;
    std::u16string name = kPrinterName;
    PRINTER_DEFAULTSW defaults = {nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(name.data(), &printer, &defaults));
    WCHAR valueName[] = u"QDLBLMStatus";
    EXPECT_EQ(SetPrinterDataW(printer, valueName, REG_BINARY,
                              reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data())),
                              static_cast<DWORD>(bytes.size())),
              0u);
    ClosePrinter(printer);
  }

  std::string DebugLog() {
    std::ifstream file(folder_ + "/debug.log");
    return std::string(std::istreambuf_iterator<char>(file), {});
  }
};

}  // namespace road
