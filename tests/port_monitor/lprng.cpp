// LPRng's lpd, started and stopped by a test.
#include "lprng.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace lprng {
namespace {

// Every one of these paths is fixed, and Unavailable() checks each of them before any Server is
// built.
constexpr char kLpd[] = "/usr/sbin/lpd";
constexpr char kUnshare[] = "/usr/bin/unshare";
constexpr char kSystemConf[] = "/etc/lprng/lpd.conf";
constexpr auto kStartLimit = std::chrono::seconds(10);
constexpr auto kStopLimit = std::chrono::seconds(5);

// Truncates the file and writes the whole text. It returns true only if the flushed stream is
// still good, so a file that failed to open also gives false.
bool WriteFile(const std::string& path, const std::string& text) {
  std::ofstream file(path, std::ios::trunc);
  file << text;
  return static_cast<bool>(file.flush());
}

// Whether something accepts connections on 127.0.0.1:515.
bool Listening() {
  // Each call makes a fresh blocking connect and closes the socket right after, so a listener
  // counts only if it accepts now.
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons(515);
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool connected = connect(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0;
  close(fd);
  return connected;
}

// Waits for a child without blocking longer than the limit.
bool Reaped(pid_t pid, std::chrono::milliseconds limit) {
  // Polls every 10 ms with WNOHANG. The do loop checks at least once, even with a zero limit. On
  // false the child is still running and unreaped, and the caller must deal with it.
  auto end = std::chrono::steady_clock::now() + limit;
  do {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  } while (std::chrono::steady_clock::now() < end);
  return false;
}

}  // namespace

std::string Unavailable() {
  // Root is checked first, then the two files, then unshare's execute bit. Only the first failing
  // check is reported.
  if (geteuid() != 0) return "the real LPD needs root (port 515, source ports 721-731, a mount namespace)";
  for (const char* path : {kLpd, kSystemConf})
    if (access(path, F_OK) != 0) return std::string(path) + " is missing: LPRng's lpd (Debian package lprng) is not installed";
  if (access(kUnshare, X_OK) != 0) return std::string(kUnshare) + " is missing";
  return {};
}

// Running() reports what Start returned. When Start fails, problem_ says why, and the destructor's
// Stop still ends whatever was started and removes the folder.
Server::Server(const std::string& queue) { running_ = Start(queue); }

Server::~Server() { Stop(); }

bool Server::Start(const std::string& queue) {
  // Refuses a port that is already taken, so that Listening(), which is the only sign of readiness
  // below, cannot mistake another server for this lpd.
  if (Listening()) {
    problem_ = "something already listens on 127.0.0.1:515";
    return false;
  }
  passwd* daemon = getpwnam("daemon");  // the user lpd works as
  // mkdtemp replaces the six Xs in place, so pattern becomes the new folder's path.
  char pattern[] = "/tmp/kv-lprng-XXXXXX";
  if (!daemon || !mkdtemp(pattern)) {
    problem_ = "no user \"daemon\" or no temporary folder";
    return false;
  }
  folder_ = pattern;
  spool_ = folder_ + "/" + queue;
  // The folder stays readable by all for the configuration files. The spool is private to the
  // daemon user, who gets it through chown.
  chmod(folder_.c_str(), 0755);
  mkdir(spool_.c_str(), 0700);
  // The configuration binds lpd to loopback, points its printcap, permissions and lock file into
  // the folder, and turns the UNIX socket off.
  if (chown(spool_.c_str(), daemon->pw_uid, daemon->pw_gid) != 0 ||
      !WriteFile(folder_ + "/lpd.conf", "lpd_listen_port=127.0.0.1%515\n"
                                        "printcap_path=" + folder_ + "/printcap\n"
                                        "lpd_printcap_path=" + folder_ + "/printcap\n"
                                        "perms_path=" + folder_ + "/lpd.perms\n"
                                        "lockfile=" + folder_ + "/lpd.lock\n"
                                        "unix_socket_path=off\n") ||
      !WriteFile(folder_ + "/printcap", queue + ":sd=" + spool_ + ":ah:mx=0\n") ||
      !WriteFile(folder_ + "/lpd.perms", "DEFAULT ACCEPT\n")) {
    problem_ = "cannot write the configuration in " + folder_;
    return false;
  }

  std::string conf = folder_ + "/lpd.conf", log = folder_ + "/lpd.log";
  // The shell receives lpd.conf as $0. Inside the new mount namespace it binds that file over the
  // system's file, then execs lpd in the foreground, so the namespace's first process becomes lpd
  // itself.
  std::string script = std::string("mount --bind \"$0\" ") + kSystemConf + " && exec " + kLpd + " -F";
  const char* argv[] = {kUnshare, "--mount", "--pid", "--fork", "--kill-child=SIGKILL", "--", "/bin/sh", "-c",
                        script.c_str(), conf.c_str(), nullptr};
  // The parent's pid is taken before fork so the child can tell whether its parent died before
  // prctl took effect. In that case the child exits instead of running on.
  pid_t parent = getpid();
  pid_ = fork();
  if (pid_ == 0) {
    // Should the test die, lpd and everything it forked die with it.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);
    // Standard input comes from /dev/null, and standard output and error go to lpd.log, which
    // Log() reads. Any failure exits with 127, which Start then reports as lpd ending at start.
    int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int none = open("/dev/null", O_RDONLY);
    if (out < 0 || none < 0 || dup2(none, STDIN_FILENO) < 0 || dup2(out, STDOUT_FILENO) < 0 ||
        dup2(out, STDERR_FILENO) < 0)
      _exit(127);
    execv(kUnshare, const_cast<char* const*>(argv));
    _exit(127);
  }
  if (pid_ < 0) {
    problem_ = "fork failed";
    return false;
  }
  // A child that has already exited is reaped and pid_ is cleared, so Stop neither kills nor waits
  // for it. On timeout pid_ is kept, and the destructor's Stop ends the process.
  auto end = std::chrono::steady_clock::now() + kStartLimit;
  while (!Listening()) {
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;
      problem_ = "lpd ended at start: " + Log();
      return false;
    }
    if (std::chrono::steady_clock::now() > end) {
      problem_ = "lpd did not listen on 127.0.0.1:515 within 10 s: " + Log();
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

std::string Server::DataFile(unsigned job, const std::string& host) const {
  char name[32];
  // The number gets three digits at least: job 7 gives dfA007 and job 1234 gives dfA1234. The host
  // follows directly, as in dfA007PC1.
  std::snprintf(name, sizeof name, "dfA%03u", job);
  return spool_ + "/" + name + host;
}

std::string Server::Log() const {
  std::ifstream file(folder_ + "/lpd.log", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void Server::Stop() {
  // Running() turns false first, even when nothing was ever started.
  running_ = false;
  if (pid_ > 0) {
    // lpd is the first process of its PID namespace: when it ends, the
    // kernel ends the others, and unshare, which waits for it, ends too.
    std::ifstream children("/proc/" + std::to_string(pid_) + "/task/" + std::to_string(pid_) + "/children");
    for (pid_t child; children >> child;) kill(child, SIGKILL);
    // If unshare has not been reaped within kStopLimit, it is killed as well and then waited for
    // without any limit.
    if (!Reaped(pid_, kStopLimit)) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
  }
  // Removing the folder also removes the spool and its data files, so DataFile paths no longer
  // exist after Stop. Any error is ignored.
  if (!folder_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
    folder_.clear();
  }
}

}  // namespace lprng
