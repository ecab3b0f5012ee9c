// A real LPD for the port monitor tests: LPRng's lpd from Debian's package
// (lprng), run by the test in the foreground on 127.0.0.1:515 with a
// configuration, printcap and permissions of its own. One queue holds the
// jobs it receives (":ah:"), so their data files stay in its spool folder.
#pragma once
#include <sys/types.h>

#include <string>

namespace lprng {

// Why lpd cannot run here (not root, lpd or unshare missing); empty when it can.
std::string Unavailable();

// Debian's lpd reads only /etc/lprng/lpd.conf: it runs in a mount namespace
// of its own where the test's lpd.conf is bound over that file, and in a PID
// namespace of its own, so that stopping it ends every process it forked.
class Server {
 public:
  explicit Server(const std::string& queue);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Listening on 127.0.0.1:515; otherwise Problem() says what went wrong.
  bool Running() const { return running_; }
  const std::string& Problem() const { return problem_; }
  // Where the queue keeps the data file of a received job: dfA<job><host>,
  // the job number with at least three digits.
  std::string DataFile(unsigned job, const std::string& host) const;
  // What lpd wrote to its standard error, for failure messages.
  std::string Log() const;
  void Stop();

 private:
  bool Start(const std::string& queue);
  std::string folder_;
  std::string spool_;
  pid_t pid_ = -1;
  bool running_ = false;
  std::string problem_;
};

}  // namespace lprng
