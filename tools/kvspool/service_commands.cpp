// The spooler service of the store: started, stopped, asked how it is.
#include <cstdio>

#include "commands.h"
#include "platform/spooler_monitors.h"

namespace kvspool {
namespace {

using namespace platform::spooler;

// The single positional argument picks the action. Matching is exact and case-sensitive.
int Service(const Arguments& arguments) {
  const std::string& action = arguments.positional[0];
  if (action == "start") {
    if (DWORD error = StartSpoolerService()) return FailWith("service start", error);
    SpoolerServiceState state;
    // After a successful start the service is queried again, only to print its process id.
    if (DWORD error = QuerySpoolerService(state)) return FailWith("service start", error);
    std::printf("the spooler service runs (process %u)\n", state.processId);
    return kOk;
  }
  if (action == "stop") {
    if (DWORD error = StopSpoolerService()) return FailWith("service stop", error);
    std::printf("the spooler service is stopped\n");
    return kOk;
  }
  if (action == "status") {
    SpoolerServiceState state;
    DWORD error = QuerySpoolerService(state);
    // A stopped service is an expected status, not a failure. It returns kWaiting, which the help
    // text gives as exit code 3.
    if (error == ERROR_SERVICE_NOT_ACTIVE) {
      std::printf("the spooler service is not running (a client that needs it starts it)\n");
      return kWaiting;
    }
    if (error) return FailWith("service status", error);
    std::printf("the spooler service runs (process %u), %u job%s to send\n", state.processId, state.jobsPending,
                state.jobsPending == 1 ? "" : "s");
    return kOk;
  }
  // Any other word, such as "restart", fails here.
  return Fail("service takes start, stop or status, not \"" + action + "\"");
}

// Registers the one "service" command with its usage and help text.
constexpr Command kCommands[] = {
    {"service", "start|stop|status",
     "start, stop or show the spooler service of the store; status exits 3 when it is not running", "", 1, 1,
     Service},
};

}  // namespace

std::span<const Command> ServiceCommands() { return kCommands; }

}  // namespace kvspool
