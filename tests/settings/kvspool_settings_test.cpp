// kvspool's settings command, run as a program against the test's store.
#include <stdio.h>
#include <sys/wait.h>

#include <filesystem>

#include "settings/spec_record.h"
#include "settings_fixture.h"

namespace settings_test {
namespace {

class KvspoolSettings : public SpoolerTest {
 protected:
  void SetUp() override {
    // GTEST_SKIP() leaves SetUp before the base fixture's setup runs. A missing program therefore
    // marks each test as skipped rather than failed.
    if (!std::filesystem::exists(KVSPOOL_PATH)) GTEST_SKIP() << "kvspool is not built: " << KVSPOOL_PATH;
    SpoolerTest::SetUp();
  }
  // The store setting is in the environment, which the program inherits.
  std::string Run(const std::string& printer, int& exitCode) {
    // The test closes its own store connection before each run of the program.
    platform::spooler::CloseStoreConnection();
    // The printer name is single-quoted for the shell, so a name with a space such as "KV5200 24"
    // stays one argument. 2>&1 adds the program's error text to the captured output.
    std::string command = std::string(KVSPOOL_PATH) + " settings '" + printer + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    std::string output;
    char chunk[4096];
    // Reads until fread returns 0, appending only as many bytes as each call returned.
    for (size_t read; (read = fread(chunk, 1, sizeof chunk, pipe)) > 0;) output.append(chunk, read);
    int status = pclose(pipe);
    // A program that did not exit normally, for example one ended by a signal, reports -1, which
    // no test expects.
    exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return output;
  }
};

TEST_F(KvspoolSettings, ShowsFieldsOfTheModelsLayoutHexAndTheRecord) {
  const struct {
    int model;
    const char* printer;
    const char* layout;
    const char* specLine;  // an offset of the image and a field of the model's layout
  } cases[] = {
      {kv::kModelKV8800T, "KV8800", "printer spec (layout A/D)", "    742  gapSensorOffset                548\n"},
      {kv::kModelKV5200T24, "KV5200 24", "printer spec (layout B)", "    816  gapSensorOffset                2020\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.printer);
    // The default DEVMODE is set before storing. The PrinterSettings tests show that a load falls
    // back to defaults when the printer's default DEVMODE is not the driver's, so without this the
    // program would not show these settings.
    kv::SettingsImage image = Defaults(c.model);
    // Slot 4 gets a name so that it joins the label list. Its identifier, 264, is also selected in
    // the devmode and used for the record below.
    kv::LabelRecord& slot = image.device.userLabels[4];
    slot.name[0] = u'L';
    slot.labelId = 264;
    slot.width = 400;
    slot.length = 300;
    image.devmode.labelId = 264;
    image.devmode.copies = 3;
    SetDefaultDevmode(kPrinterNames[c.model], &image.devmode, kv::kDriverDevmodeSize);
    ASSERT_TRUE(kv::StoreDeviceSettings(image, OpenModel(c.model)));

    int exitCode = -1;
    std::string output = Run(c.printer, exitCode);
    EXPECT_EQ(exitCode, 0) << output;
    EXPECT_NE(output.find(c.layout), std::string::npos) << output;
    EXPECT_NE(output.find(c.specLine), std::string::npos) << output;
    EXPECT_NE(output.find("user label slot 4 \"L\""), std::string::npos) << output;
    // 6460 is the whole image: the 508-byte devmode plus the 5952-byte device part.
    EXPECT_NE(output.find("image (6460 bytes)"), std::string::npos);
    BYTE record[kv::kMaxSpecRecordSize];
    // The expected text is built from BuildSpecRecord's own bytes and size. The program must
    // therefore print exactly this record, raw, with its byte count.
    DWORD size = kv::BuildSpecRecord(image, 264, kv::SpecCommand::PRS, record, sizeof record);
    std::string expected = "\"PRS\" record of label 264 (" + std::to_string(size) +
                           " bytes, sent between STX and ETX)\n" +
                           std::string(reinterpret_cast<char*>(record), size) + "\n";
    EXPECT_NE(output.find(expected), std::string::npos) << output;
  }
}

TEST_F(KvspoolSettings, UnknownPrinterFails) {
  int exitCode = -1;
  std::string output = Run("No such printer", exitCode);
  EXPECT_EQ(exitCode, 1);
  EXPECT_NE(output.find("error 1801"), std::string::npos) << output;
}

}  // namespace
}  // namespace settings_test
