// The LPR device: the job's stream kept in a temporary file until the job
// ends, then sent by the port monitor's LPR transport with its exact size.
#include "app_lpr_device.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "lpr_send.h"

namespace kv::app {
namespace {

constexpr int kLpdPort = 515;
constexpr size_t kQueueBytes = 32;  // as much as the port monitor's queue field holds
constexpr auto kRetryPause = std::chrono::seconds(1);

struct LprDevice {
  std::string host;
  int port;
  std::string queue;
  std::string where;  // "host:port/queue", for messages
  // The job's stream so far, in an unnamed temporary file: a job of many
  // labels would not fit in memory.
  int spool;
  uint64_t size;
};

// A file of its own that goes when it is closed; -1 when none can be made.
int UnnamedFile() {
  const char* folder = std::getenv("TMPDIR");
  std::string pattern = std::string(folder && *folder ? folder : "/tmp") + "/kvprinterapp-lpr-XXXXXX";
  const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd >= 0) ::unlink(pattern.c_str());
  return fd;
}

// A queue name the receive-job line and the control file carry as it is:
// printable ASCII, no spaces.
bool QueueNameAllowed(const char* queue) {
  const size_t length = std::strlen(queue);
  if (length == 0 || length > kQueueBytes) return false;
  for (const char* c = queue; *c; ++c)
    if (*c <= 0x20 || *c >= 0x7F) return false;
  return true;
}

bool Open(pappl_device_t* device, const char* uri, const char*) {
  char scheme[32], user[256], host[256], resource[1024];
  int port = 0;
  if (httpSeparateURI(HTTP_URI_CODING_ALL, uri, scheme, sizeof scheme, user, sizeof user, host, sizeof host, &port,
                      resource, sizeof resource) < HTTP_URI_STATUS_OK ||
      !host[0]) {
    papplDeviceError(device, "Bad LPR device URI \"%s\" (lpr://host[:port]/queue).", uri);
    return false;
  }
  const char* queue = resource[0] == '/' ? resource + 1 : resource;
  if (!QueueNameAllowed(queue)) {
    papplDeviceError(device, "Bad LPD queue name \"%s\": 1 to %zu characters, no spaces or control characters.",
                     queue, kQueueBytes);
    return false;
  }
  if (port <= 0) port = kLpdPort;
  const int spool = UnnamedFile();
  if (spool < 0) {
    papplDeviceError(device, "No temporary file for the LPD's jobs: %s.", std::strerror(errno));
    return false;
  }
  auto* lpr = new LprDevice{host, port, queue, std::string(host) + ":" + std::to_string(port) + "/" + queue, spool, 0};
  papplDeviceSetData(device, lpr);
  return true;
}

// Bytes not delivered by the end of a job (a job that failed to start) go
// with the device.
void Close(pappl_device_t* device) {
  auto* lpr = static_cast<LprDevice*>(papplDeviceGetData(device));
  ::close(lpr->spool);
  delete lpr;
}

ssize_t Write(pappl_device_t* device, const void* buffer, size_t bytes) {
  auto& lpr = *static_cast<LprDevice*>(papplDeviceGetData(device));
  const auto* data = static_cast<const char*>(buffer);
  for (size_t done = 0; done < bytes;) {
    const ssize_t n = ::pwrite(lpr.spool, data + done, bytes - done, static_cast<off_t>(lpr.size + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      papplDeviceError(device, "Cannot keep the job for the LPD: %s.", std::strerror(errno));
      return -1;
    }
    done += static_cast<size_t>(n);
  }
  lpr.size += bytes;
  return static_cast<ssize_t>(bytes);
}

// Ready for the next job. A file that cannot be cut is overwritten from its
// start by the next job.
void Empty(LprDevice& lpr) {
  [[maybe_unused]] const int cut = ::ftruncate(lpr.spool, 0);
  lpr.size = 0;
}

}  // namespace

void AddLprScheme() {
  // The library adds its own schemes when it is first asked about one; a
  // scheme added before that would be the only one.
  papplDeviceIsSupported("socket://localhost");
  papplDeviceAddScheme(kLprScheme, PAPPL_DEVTYPE_CUSTOM_NETWORK, nullptr, Open, Close, nullptr, Write, nullptr,
                       nullptr);
}

bool IsLprDevice(const char* deviceUri) {
  const size_t length = std::strlen(kLprScheme);
  return deviceUri && std::strncmp(deviceUri, kLprScheme, length) == 0 && deviceUri[length] == ':';
}

bool DeliverLprJob(pappl_job_t* job, pappl_device_t* device, bool whole, std::string& error) {
  papplDeviceFlush(device);
  LprDevice& lpr = *static_cast<LprDevice*>(papplDeviceGetData(device));
  if (!whole) {
    Empty(lpr);
    error = "The job could not be kept for the LPD at " + lpr.where + ".";
    return false;
  }
  LprAttempt attempt = LprAttempt::TryAgain;
  std::string why;
  while (lpr.size > 0 && !papplJobIsCanceled(job)) {
    attempt = SendLprJob(lpr.host, lpr.port, lpr.queue, static_cast<unsigned>(papplJobGetID(job)) % 1000, lpr.spool,
                         lpr.size, why);
    if (attempt != LprAttempt::TryAgain) break;
    papplJobSetMessage(job, "Waiting for the LPD at %s: %s.", lpr.where.c_str(), why.c_str());
    papplLogJob(job, PAPPL_LOGLEVEL_WARN, "Waiting for the LPD at %s: %s.", lpr.where.c_str(), why.c_str());
    std::this_thread::sleep_for(kRetryPause);
  }
  Empty(lpr);
  // The waiting message is not left on a job that got through.
  if (attempt == LprAttempt::Delivered && !why.empty())
    papplJobSetMessage(job, "Delivered to the LPD at %s.", lpr.where.c_str());
  if (attempt != LprAttempt::Refused) return true;
  error = "The job did not reach the LPD at " + lpr.where + ": " + why + ".";
  return false;
}

}  // namespace kv::app
