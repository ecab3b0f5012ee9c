// Arbitrary printer replies through the maintenance library's readers: the
// first byte picks the model, the second the command, the rest is the
// reply as "QDLBLMStatus" would hold it (at most the command's length,
// zero-filled behind). Every reader and display conversion must take it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "commands.h"
#include "program_install.h"

using namespace kv::maintenance;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const int model = data[0] % 5 - (data[0] % 5 == 4 ? 5 : 0);  // 0-3, and -1 now and then
  const auto command = static_cast<Command>(data[1] % (static_cast<int>(Command::US) + 1));
  Reply reply{};
  reply.length = ReplyLength(command, model);
  if (reply.length == 0) reply.length = static_cast<DWORD>(std::min<size_t>(size - 2, sizeof reply.bytes));
  std::memcpy(reply.bytes, data + 2, std::min<size_t>(size - 2, reply.length));

  JudgeReply(command, model, reply);
  ReadStatusReply(model, reply);
  ReadCardReply(reply);
  ReadSensorReply(reply);
  const DistanceReply distances = ReadDistanceReply(reply);
  HeadBelowWarning(distances);
  DistanceText(distances.head);
  ReadHeadCheckReply(reply);
  ReadRibbonReply(reply);
  ReadCutterReply(model, reply);
  if (reply.length >= 11) InstallModeReady(reply.bytes);

  const std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);
  StripZeros(text);
  VersionText(text);
  TemperatureText(text);
  ThousandsText(text);
  MillimetresText(text);
  PercentText(text);
  return 0;
}
