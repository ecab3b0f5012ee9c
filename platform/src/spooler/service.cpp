// The spooler service: one process per store holds the port monitors and
// language monitors, despools every printer's jobs on threads of its own
// (one sender per port, as the spooler serialises a port's documents), and
// answers its clients on an owner-only local socket beside the store.
//
// It finds its work by scanning the store: when a client says there is
// some, every few seconds, and at its start, when it also takes over the
// jobs whose sender died (a job that had not handed all its bytes to the
// port is sent again; one that had stays in error for the user to decide,
// as the printer may have printed it).
//
// Lock order: `lock` alone; it is never held while a monitor or the store is
// called, so a slow port never holds up the others or the clients.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <list>
#include <map>
#include <thread>

#include "monitors.h"
#include "platform/settings.h"
#include "platform/spooler_monitors.h"
#include "platform/text.h"
#include "service_address.h"
#include "service_protocol.h"

namespace platform::spooler {
namespace {

using namespace service;
using Clock = std::chrono::steady_clock;

constexpr auto kScanInterval = std::chrono::seconds(2);
constexpr auto kIdleLimit = std::chrono::seconds(60);  // without clients and work, the service ends
constexpr auto kStopLimit = std::chrono::seconds(30);  // for the documents in progress when asked to end
constexpr size_t kMaxConnections = 64;
constexpr auto kLockWait = std::chrono::seconds(30);  // for a service that is ending to let go

struct WorkItem {
  DWORD jobId = 0;
  ClaimPurpose purpose = ClaimPurpose::Despool;
  std::shared_ptr<ClaimedJob> claimed;  // taken already (a retry)
};

struct PortSender {
  std::u16string port;
  std::list<WorkItem> queue;
  std::thread thread;
};

struct XcvEntry {
  LoadedMonitor* monitor;
  HANDLE xcv;
};

struct Connection {
  int socket = -1;
  std::thread thread;
  bool done = false;
  bool keepOpen = false;  // the one that asked the service to end: closed by the end itself
};

std::mutex lock;
std::condition_variable changed;
std::list<PortSender> senders;
std::map<DWORD, int> pending;  // jobs queued or being sent, and how many times
std::list<Connection> connections;
bool stopping = false;
size_t sendersRunning = 0;
Clock::time_point lastActivity;
std::map<DWORD, XcvEntry> xcvHandles;
DWORD nextXcvId = 1;
int wakeWrite = -1;  // wakes the main loop

void Wake() {
  char byte = 1;
  [[maybe_unused]] ssize_t ignored = write(wakeWrite, &byte, 1);
}

DWORD Send(const WorkItem& item) {
  if (item.claimed) return SendClaimedJob(*item.claimed);
  ClaimedJob claimed;
  if (DWORD error = ClaimForSending(item.jobId, item.purpose, claimed)) return error;
  return SendClaimedJob(claimed);
}

void RunSender(PortSender& sender) {
  std::unique_lock guard(lock);
  for (;;) {
    changed.wait(guard, [&] { return stopping || !sender.queue.empty(); });
    if (stopping) break;
    WorkItem item = std::move(sender.queue.front());
    sender.queue.pop_front();
    guard.unlock();
    Send(item);
    item.claimed.reset();
    guard.lock();
    if (--pending[item.jobId] == 0) pending.erase(item.jobId);
    lastActivity = Clock::now();
  }
  --sendersRunning;
  changed.notify_all();
}

// Queues the job on its port's sender (started on first use). Under `lock`.
void Enqueue(const std::u16string& port, WorkItem item) {
  auto sender = std::ranges::find_if(senders, [&](const PortSender& s) { return WideEqualsIgnoreCase(s.port, port); });
  if (sender == senders.end()) {
    sender = senders.emplace(senders.end());
    sender->port = port;
    ++sendersRunning;
    sender->thread = std::thread(RunSender, std::ref(*sender));
  }
  ++pending[item.jobId];
  sender->queue.push_back(std::move(item));
  lastActivity = Clock::now();
  changed.notify_all();
}

// Why a job found in the store is to be sent now, if it is.
bool PurposeOf(const JobRecord& job, ClaimPurpose& purpose) {
  if (job.status & JOB_STATUS_SPOOLING) return false;  // incomplete: never sent
  if (job.abandoned) {
    // Its sender died: sent again unless all of it had reached the port.
    purpose = ClaimPurpose::Retry;
    return !(job.status & JOB_STATUS_COMPLETE);
  }
  if (job.status & (JOB_STATUS_PRINTING | JOB_STATUS_PAUSED | JOB_STATUS_DELETING | JOB_STATUS_DELETED)) return false;
  if (job.status & JOB_STATUS_RESTART) {
    purpose = ClaimPurpose::Retry;
    return true;
  }
  purpose = ClaimPurpose::Despool;
  return !(job.status & (JOB_STATUS_ERROR | JOB_STATUS_PRINTED));
}

// Queues every job that is to be sent and is not queued yet, on ports a
// monitor has.
void Scan() {
  std::vector<JobRecord> jobs;
  std::vector<PrinterRecord> printers;
  std::vector<PortRow> ports;
  if (ListJobRecords(0, jobs) || ListPrinterRecords(printers) || ListPortRows(1, ports)) return;
  std::lock_guard guard(lock);
  if (stopping) return;
  for (const auto& job : jobs) {
    ClaimPurpose purpose;
    if (!PurposeOf(job, purpose) || pending.contains(job.id)) continue;
    auto printer = std::ranges::find_if(printers, [&](const PrinterRecord& p) { return p.id == job.printerId; });
    if (printer == printers.end() || (printer->status & PRINTER_STATUS_PAUSED)) continue;
    if (std::ranges::none_of(ports, [&](const PortRow& row) { return WideEqualsIgnoreCase(row.name, printer->portName); }))
      continue;
    Enqueue(printer->portName, {job.id, purpose, nullptr});
  }
}

// ---- requests -------------------------------------------------------------------

DWORD Retry(DWORD jobId) {
  auto claimed = std::make_shared<ClaimedJob>();
  if (DWORD error = ClaimForSending(jobId, ClaimPurpose::Retry, *claimed)) return error;
  PrinterRecord printer;
  if (DWORD error = ReadPrinterRecord(claimed->job.printerId, printer)) return error;
  std::lock_guard guard(lock);
  if (stopping) return ERROR_SERVICE_NOT_ACTIVE;  // the claim ends unused: the job reads as before
  Enqueue(printer.portName, {jobId, ClaimPurpose::Retry, std::move(claimed)});
  return ERROR_SUCCESS;
}

void EnumPorts(MessageReader& read, MessageWriter& reply) {
  DWORD level = read.Number();
  std::vector<PortRow> rows;
  DWORD error = ListPortRows(level, rows);
  reply.Number(error).Number(error ? 0 : static_cast<uint32_t>(rows.size()));
  if (error) return;
  for (const auto& row : rows) reply.Text(row.name).Text(row.monitorName).Text(row.description).Number(row.type);
}

void XcvOpen(MessageReader& read, MessageWriter& reply, std::vector<DWORD>& mine) {
  ACCESS_MASK access = read.Number();
  std::u16string name = read.Text();
  if (!read.Complete()) return;
  LoadedMonitor* monitor = nullptr;
  HANDLE xcv = nullptr;
  DWORD error = ServeXcvOpen(name, access, monitor, xcv);
  DWORD id = 0;
  if (error == ERROR_SUCCESS) {
    std::lock_guard guard(lock);
    id = nextXcvId++;
    xcvHandles[id] = {monitor, xcv};
    mine.push_back(id);
  }
  reply.Number(error).Number(id);
}

bool FindXcv(DWORD id, const std::vector<DWORD>& mine, XcvEntry& entry) {
  if (std::ranges::find(mine, id) == mine.end()) return false;  // only a connection's own handles
  std::lock_guard guard(lock);
  auto found = xcvHandles.find(id);
  if (found == xcvHandles.end()) return false;
  entry = found->second;
  return true;
}

void XcvData(MessageReader& read, MessageWriter& reply, const std::vector<DWORD>& mine) {
  DWORD id = read.Number(), outputSize = read.Number();
  std::u16string dataName = read.Text();
  std::vector<BYTE> input = read.Block();
  if (!read.Complete() || outputSize > kMaxPayload / 2) return;
  XcvEntry entry{};
  if (!FindXcv(id, mine, entry)) {
    reply.Number(ERROR_INVALID_HANDLE).Number(0).Number(0).Block({});
    return;
  }
  std::vector<BYTE> output(outputSize);
  DWORD needed = 0;
  DWORD status = entry.monitor->table->pfnXcvDataPort(entry.xcv, dataName.c_str(), input.data(),
                                                      static_cast<DWORD>(input.size()), output.data(), outputSize,
                                                      &needed);
  reply.Number(ERROR_SUCCESS).Number(status).Number(needed).Block(output);
}

void CloseXcvEntry(DWORD id, std::vector<DWORD>& mine) {
  XcvEntry entry{};
  if (!FindXcv(id, mine, entry)) return;
  {
    std::lock_guard guard(lock);
    xcvHandles.erase(id);
  }
  std::erase(mine, id);
  entry.monitor->table->pfnXcvClosePort(entry.xcv);
}

// Answers one request; false for a request that is not well formed, which
// ends the connection.
bool Answer(Request request, std::span<const BYTE> payload, MessageWriter& reply, std::vector<DWORD>& mine,
            bool& stop) {
  MessageReader read(payload);
  switch (request) {
    case Request::Work: {
      DWORD jobId = read.Number();
      if (!read.Complete()) return false;
      // A client following a job it knows to be queued asks often: only
      // news (a job, a pause) is worth a look at the whole store.
      bool known = false;
      {
        std::lock_guard guard(lock);
        known = jobId && pending.contains(jobId);
      }
      if (!known) Scan();
      std::lock_guard guard(lock);
      reply.Number(ERROR_SUCCESS).Number(jobId && pending.contains(jobId) ? 1 : 0);
      return true;
    }
    case Request::Retry: {
      DWORD jobId = read.Number();
      if (!read.Complete()) return false;
      reply.Number(Retry(jobId));
      return true;
    }
    case Request::EnumPorts: EnumPorts(read, reply); return read.Complete();
    case Request::XcvOpen: XcvOpen(read, reply, mine); return read.Complete();
    case Request::XcvData: XcvData(read, reply, mine); return read.Complete() && !reply.Bytes().empty();
    case Request::XcvClose: {
      DWORD id = read.Number();
      if (!read.Complete()) return false;
      CloseXcvEntry(id, mine);
      reply.Number(ERROR_SUCCESS);
      return true;
    }
    case Request::Status: {
      if (!read.Complete()) return false;
      std::lock_guard guard(lock);
      reply.Number(static_cast<uint32_t>(getpid())).Number(static_cast<uint32_t>(pending.size()));
      return true;
    }
    case Request::Stop:
      if (!read.Complete()) return false;
      stop = true;
      reply.Number(ERROR_SUCCESS);
      return true;
  }
  return false;
}

void Serve(Connection& connection) {
  std::vector<DWORD> mine;  // Xcv handles opened on this connection
  uint16_t type = 0;
  std::vector<BYTE> payload;
  bool stop = false;
  while (!stop && ReceiveMessage(connection.socket, type, payload)) {
    if (type == 0 || type > kLastRequest) break;
    MessageWriter reply;
    if (!Answer(static_cast<Request>(type), payload, reply, mine, stop)) break;
    if (!SendMessage(connection.socket, type | kReplyFlag, reply)) break;
  }
  while (!mine.empty()) CloseXcvEntry(mine.back(), mine);
  std::lock_guard guard(lock);
  if (stop) {
    connection.keepOpen = true;
    stopping = true;
    changed.notify_all();
    Wake();
  } else {
    shutdown(connection.socket, SHUT_RDWR);
  }
  connection.done = true;
  lastActivity = Clock::now();
}

// Only the store's owner may talk to its spooler.
bool PeerIsOwner(int socket) {
  ucred peer{};
  socklen_t size = sizeof peer;
  return getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == geteuid();
}

void Accept(int listener) {
  int socket = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  if (socket < 0) return;
  std::lock_guard guard(lock);
  std::erase_if(connections, [](Connection& c) {
    if (!c.done || c.keepOpen) return false;
    c.thread.join();
    close(c.socket);
    return true;
  });
  if (stopping || connections.size() >= kMaxConnections || !PeerIsOwner(socket)) {
    close(socket);
    return;
  }
  Connection& connection = connections.emplace_back();
  connection.socket = socket;
  connection.thread = std::thread(Serve, std::ref(connection));
}

bool StoreIsGone(const std::string& store, const struct stat& initial) {
  struct stat now {};
  return stat(store.c_str(), &now) != 0 || now.st_ino != initial.st_ino || now.st_dev != initial.st_dev;
}

// Whether the service ends on its own: asked to, its store gone, or idle.
bool ShouldEnd(const std::string& store, const struct stat& initial) {
  if (StoreIsGone(store, initial)) return true;
  std::lock_guard guard(lock);
  if (stopping) return true;
  bool busy = !pending.empty() || std::ranges::any_of(connections, [](const Connection& c) { return !c.done; });
  return !busy && Clock::now() - lastActivity > kIdleLimit;
}

// Ends the connections and the senders; false when a document did not end
// in time (the process then ends without them).
bool Shutdown() {
  std::unique_lock guard(lock);
  stopping = true;
  changed.notify_all();
  for (auto& connection : connections)
    if (!connection.keepOpen) shutdown(connection.socket, SHUT_RDWR);
  if (!changed.wait_for(guard, kStopLimit, [] { return sendersRunning == 0; })) return false;
  guard.unlock();
  for (auto& sender : senders) sender.thread.join();
  for (auto& connection : connections) {
    connection.thread.join();
    if (!connection.keepOpen) close(connection.socket);
  }
  return true;
}

// Holds the service's lock beside the store; a service that is ending is
// waited for a while, another one that runs is left running.
int TakeServiceLock(const ServiceAddress& address) {
  int file = openat(address.folder, address.lockName.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (file < 0) return -1;
  for (auto deadline = Clock::now() + kLockWait; Clock::now() < deadline;) {
    if (flock(file, LOCK_EX | LOCK_NB) == 0) return file;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  close(file);
  return -1;
}

}  // namespace

int RunSpoolerService() {
  umask(077);
  ServiceAddress address;
  if (OpenServiceAddress(address) != ERROR_SUCCESS) return 1;
  // The service never creates a store: it serves the one its clients use.
  const std::string store = SpoolerStorePath();
  struct stat initial {};
  if (stat(store.c_str(), &initial) != 0) return 1;
  int held = TakeServiceLock(address);
  if (held < 0) return 0;  // another service runs for the store
  int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  unlinkat(address.folder, address.socketName.c_str(), 0);  // left by a service that died
  int wake[2] = {-1, -1};
  if (listener < 0 || bind(listener, reinterpret_cast<const sockaddr*>(&address.socket), address.length) != 0 ||
      fchmodat(address.folder, address.socketName.c_str(), 0600, 0) != 0 || listen(listener, 16) != 0 || pipe2(wake, O_CLOEXEC) != 0) {
    if (listener >= 0) close(listener);
    close(held);
    return 1;
  }
  wakeWrite = wake[1];
  lastActivity = Clock::now();
  Scan();  // jobs that waited, and those whose sender died
  auto lastScan = Clock::now();
  while (!ShouldEnd(store, initial)) {
    pollfd waits[2] = {{listener, POLLIN, 0}, {wake[0], POLLIN, 0}};
    if (poll(waits, 2, 1000) > 0) {
      if (waits[0].revents & POLLIN) Accept(listener);
      char drained[16];
      if (waits[1].revents & POLLIN) [[maybe_unused]] ssize_t ignored = read(wake[0], drained, sizeof drained);
    }
    if (Clock::now() - lastScan >= kScanInterval) {
      Scan();
      lastScan = Clock::now();
    }
  }
  // No new client finds this service once it starts to end.
  unlinkat(address.folder, address.socketName.c_str(), 0);
  close(listener);
  if (!Shutdown()) _exit(0);  // the jobs still held are taken over by the next service
  UnloadPortMonitors();
  CloseStoreConnection();
  close(wake[0]);
  close(wake[1]);
  close(held);
  return 0;
}

}  // namespace platform::spooler
