// One LPR delivery by the port monitor's transport (kept apart from the
// server's headers: the socket declarations of both cannot meet).
#pragma once
#include <cstdint>
#include <string>

namespace kv::app {

enum class LprAttempt { Delivered, Refused, TryAgain };

// Connects to the LPD at host:port from a reserved source port (from any
// port when the process may not take one), announces `size` as the exact
// size of job `jobNumber` of `queue`, sends that many bytes of the file `fd`
// from its start with the terminating zero byte and reads the
// acknowledgement. Refused: the LPD did not acknowledge
// the data; TryAgain with `why`: the host, the connection or the LPD's
// answers to the preamble failed.
LprAttempt SendLprJob(const std::string& host, int port, const std::string& queue, unsigned jobNumber, int fd,
                      uint64_t size, std::string& why);

}  // namespace kv::app
