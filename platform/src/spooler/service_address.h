// Where the spooler service of the current store listens: a socket beside
// the store (<store>-service), in a folder that must be the user's alone to
// write, with its lock beside it (<store>-service.lock).
#pragma once
#include <sys/un.h>

#include <string>

#include "windows.h"

namespace platform::spooler::service {

struct ServiceAddress {
  ServiceAddress() = default;
  ServiceAddress(const ServiceAddress&) = delete;
  ServiceAddress& operator=(const ServiceAddress&) = delete;
  ~ServiceAddress();
  int folder = -1;  // the store's folder, open while the address is used
  sockaddr_un socket{};
  socklen_t length = 0;
  std::string socketName;  // in the folder
  std::string lockName;
};

// ERROR_ACCESS_DENIED when the folder is another user's or others may write
// it; ERROR_PATH_NOT_FOUND when it is missing.
DWORD OpenServiceAddress(ServiceAddress& address);

}  // namespace platform::spooler::service
