// One LPR delivery by the port monitor's transport (kept apart from the
// server's headers: the socket declarations of both cannot meet).
#pragma once
#include <span>
#include <string>

namespace kv::app {

enum class LprAttempt { Delivered, Refused, TryAgain };

// Connects to the LPD at host:port from a reserved source port (from any
// port when the process may not take one), announces the exact size of
// `data` as job `jobNumber` of `queue`, sends it with its terminating zero
// byte and reads the acknowledgement. Refused: the LPD did not acknowledge
// the data; TryAgain with `why`: the host, the connection or the LPD's
// answers to the preamble failed.
LprAttempt SendLprJob(const std::string& host, int port, const std::string& queue, unsigned jobNumber,
                      std::span<const unsigned char> data, std::string& why);

}  // namespace kv::app
