// Clients of the spooler service: a process that finds no service for its
// store starts one (its program, beside the platform's library), and asks
// it for the work the spooler does in the background.
#include "service_client.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "../module.h"
#include "monitors.h"
#include "platform/spooler_monitors.h"
#include "service_address.h"

extern char** environ;

namespace platform::spooler {
namespace service {
namespace {

using Clock = std::chrono::steady_clock;

// How long a started service may take to answer.
constexpr auto kStartLimit = std::chrono::seconds(10);

int ConnectOnce(const ServiceAddress& address) {
  int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (socket < 0) return -1;
  int result;
  do result = connect(socket, reinterpret_cast<const sockaddr*>(&address.socket), address.length);
  while (result != 0 && errno == EINTR);
  if (result == 0) return socket;
  close(socket);
  return -1;
}

// Starts the service program. It leaves at once, its service going on in a
// session of its own, so nobody waits for it and a terminal's signals do not
// reach it.
bool SpawnService() {
  std::string program = PlatformFolder() + "/../bin/kvspoolsvc";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (int standard : {0, 1, 2}) posix_spawn_file_actions_addopen(&actions, standard, "/dev/null", O_RDWR, 0);
  char* arguments[] = {program.data(), nullptr};
  pid_t child = -1;
  int failed = posix_spawn(&child, program.c_str(), &actions, nullptr, arguments, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed) return false;
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

DWORD Connect(int& socket, bool start) {
  ServiceAddress address;
  if (DWORD error = OpenServiceAddress(address)) return error == ERROR_PATH_NOT_FOUND ? ERROR_SERVICE_NOT_ACTIVE : error;
  socket = ConnectOnce(address);
  if (socket >= 0) return ERROR_SUCCESS;
  if (!start || !SpawnService()) return ERROR_SERVICE_NOT_ACTIVE;
  for (auto deadline = Clock::now() + kStartLimit; Clock::now() < deadline;) {
    socket = ConnectOnce(address);
    if (socket >= 0) return ERROR_SUCCESS;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return ERROR_SERVICE_NOT_ACTIVE;
}

DWORD Exchange(int socket, Request request, const MessageWriter& payload, std::vector<BYTE>& reply) {
  uint16_t type = 0;
  if (!SendMessage(socket, static_cast<uint16_t>(request), payload) || !ReceiveMessage(socket, type, reply) ||
      type != (static_cast<uint16_t>(request) | kReplyFlag))
    return ERROR_SERVICE_NOT_ACTIVE;
  return ERROR_SUCCESS;
}

DWORD Call(Request request, const MessageWriter& payload, std::vector<BYTE>& reply) {
  int socket = -1;
  if (DWORD error = Connect(socket, true)) return error;
  DWORD error = Exchange(socket, request, payload, reply);
  close(socket);
  return error;
}

}  // namespace service

namespace {

// Whether the service has the job to send: queued or being sent.
DWORD JobPending(DWORD jobId, bool& pending) {
  std::vector<BYTE> reply;
  if (DWORD error = service::Call(service::Request::Work, service::MessageWriter().Number(jobId), reply))
    return error;
  service::MessageReader read(reply);
  DWORD error = read.Number();
  pending = read.Number() != 0;
  if (!read.Complete()) return ERROR_SERVICE_NOT_ACTIVE;
  return error;
}

}  // namespace

void NotifySpoolerService() {
  bool pending = false;
  JobPending(0, pending);
}

DWORD RetryJob(DWORD jobId) {
  std::vector<BYTE> reply;
  if (DWORD error = service::Call(service::Request::Retry, service::MessageWriter().Number(jobId), reply))
    return error;
  service::MessageReader read(reply);
  DWORD error = read.Number();
  return read.Complete() ? error : ERROR_SERVICE_NOT_ACTIVE;
}

JobFate AwaitJobFate(DWORD jobId, DWORD timeoutMs, std::string& detail) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // The service first: a job it is about to take over still reads as its
    // dead sender left it.
    bool pending = false;
    DWORD error = JobPending(jobId, pending);
    JobFate fate = FateOfJob(jobId, detail);
    if (error) {
      if (fate == JobFate::Waiting)
        detail += "; the spooler service cannot be reached (" + SpoolerErrorText(error) + ")";
      return fate;
    }
    if (!pending) return fate;
    if (std::chrono::steady_clock::now() >= deadline) {
      detail = "it goes on in the queue (kvspool show-job " + std::to_string(jobId) + "): " + detail;
      return JobFate::Waiting;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

DWORD StartSpoolerService() {
  int socket = -1;
  if (DWORD error = service::Connect(socket, true)) return error;
  close(socket);
  return ERROR_SUCCESS;
}

DWORD QuerySpoolerService(SpoolerServiceState& state) {
  int socket = -1;
  if (DWORD error = service::Connect(socket, false)) return error;
  std::vector<BYTE> reply;
  DWORD error = service::Exchange(socket, service::Request::Status, {}, reply);
  close(socket);
  if (error) return error;
  service::MessageReader read(reply);
  state.processId = read.Number();
  state.jobsPending = read.Number();
  return read.Complete() ? ERROR_SUCCESS : ERROR_SERVICE_NOT_ACTIVE;
}

DWORD StopSpoolerService() {
  int socket = -1;
  if (service::Connect(socket, false) != ERROR_SUCCESS) return ERROR_SUCCESS;
  std::vector<BYTE> reply;
  DWORD error = service::Exchange(socket, service::Request::Stop, {}, reply);
  // The service closes the connection as it ends.
  for (BYTE byte; error == ERROR_SUCCESS;) {
    ssize_t got = recv(socket, &byte, 1, 0);
    if (got == 0 || (got < 0 && errno != EINTR)) break;
  }
  close(socket);
  return error;
}

}  // namespace platform::spooler
