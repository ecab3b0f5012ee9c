// kvspoolsvc: the spooler service of the store named by the environment
// (KV_SPOOL_STORE). Started by the spooler's clients when none answers; it
// leaves at once, its service going on in a session of its own.
#include <unistd.h>

#include "platform/spooler_monitors.h"

int main() {
  pid_t child = fork();
  if (child < 0) return 1;
  if (child > 0) _exit(0);
  setsid();
  // Descriptors its starter left open (sockets, pipes) are not the service's.
  close_range(3, ~0u, 0);
  return platform::spooler::RunSpoolerService();
}
