#include "record.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

namespace standins {

// One write per line with O_APPEND, so lines of several processes do not mix.
void Record(const std::string& jsonObject) {
  const char* path = std::getenv("KV_STANDIN_RECORD");
  if (!path || !*path) return;
  int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (fd < 0) return;
  std::string line = jsonObject + "\n";
  ssize_t written = write(fd, line.data(), line.size());
  (void)written;
  close(fd);
}

}  // namespace standins
