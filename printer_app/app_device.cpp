// The LPR device: the job's stream kept in memory until the job ends, then
// sent by the port monitor's LPR transport with its exact size.
#include "app_device.h"

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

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
  std::string where;                // "host:port/queue", for messages
  std::vector<unsigned char> data;  // the job's stream so far
};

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
  auto* lpr = new LprDevice{host, port, queue, std::string(host) + ":" + std::to_string(port) + "/" + queue, {}};
  papplDeviceSetData(device, lpr);
  return true;
}

// Bytes not delivered by the end of a job (a job that failed to start) go
// with the device.
void Close(pappl_device_t* device) { delete static_cast<LprDevice*>(papplDeviceGetData(device)); }

ssize_t Write(pappl_device_t* device, const void* buffer, size_t bytes) {
  auto& data = static_cast<LprDevice*>(papplDeviceGetData(device))->data;
  const auto* begin = static_cast<const unsigned char*>(buffer);
  data.insert(data.end(), begin, begin + bytes);
  return static_cast<ssize_t>(bytes);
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

bool DeliverLprJob(pappl_job_t* job, pappl_device_t* device, std::string& error) {
  papplDeviceFlush(device);
  LprDevice& lpr = *static_cast<LprDevice*>(papplDeviceGetData(device));
  LprAttempt attempt = LprAttempt::TryAgain;
  std::string why;
  while (!lpr.data.empty() && !papplJobIsCanceled(job)) {
    attempt = SendLprJob(lpr.host, lpr.port, lpr.queue, static_cast<unsigned>(papplJobGetID(job)) % 1000, lpr.data,
                         why);
    if (attempt != LprAttempt::TryAgain) break;
    papplJobSetMessage(job, "Waiting for the LPD at %s: %s.", lpr.where.c_str(), why.c_str());
    papplLogJob(job, PAPPL_LOGLEVEL_WARN, "Waiting for the LPD at %s: %s.", lpr.where.c_str(), why.c_str());
    std::this_thread::sleep_for(kRetryPause);
  }
  lpr.data.clear();
  // The waiting message is not left on a job that got through.
  if (attempt == LprAttempt::Delivered && !why.empty())
    papplJobSetMessage(job, "Delivered to the LPD at %s.", lpr.where.c_str());
  if (attempt != LprAttempt::Refused) return true;
  error = "The job did not reach the LPD at " + lpr.where + ": " + why + ".";
  return false;
}

}  // namespace kv::app
