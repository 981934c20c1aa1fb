// PrivateXServer: an X server of the test's own (Xvfb) on a display number nobody uses.
//
// Display numbers are tried from a random start; Xvfb refuses a number whose lock file
// exists, and a number whose socket another server already holds (a server in another
// sandbox of the same machine can hold the socket without a lock file here) is given up
// too, so that the programs under test cannot reach another server. Xvfb runs with
// -noreset: it must not reset between the clients of a test. The server is stopped when
// the object goes away, and it dies with the test process if that ends first (the
// parent-death signal), so no test leaves a display behind. The environment's DISPLAY
// is neither read nor changed.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <random>
#include <stdexcept>
#include <string>

namespace quorvane::testing {

class PrivateXServer {
 public:
  explicit PrivateXServer(const std::string& screen = "1024x768x24") {
    std::random_device random;
    const int first = 100 + static_cast<int>(random() % 800);
    for (int attempt = 0; attempt < 20 && display_.empty(); ++attempt) TryDisplay(first + attempt, screen);
    if (display_.empty()) throw std::runtime_error("Xvfb did not start (is the xvfb package installed?)");
  }
  ~PrivateXServer() { Stop(); }
  PrivateXServer(const PrivateXServer&) = delete;
  PrivateXServer& operator=(const PrivateXServer&) = delete;

  const std::string& Display() const { return display_; }

 private:
  void TryDisplay(int number, const std::string& screen) {
    // Its complaints go to a file (a pipe closed later would kill it at its next one).
    char errorsPath[] = "/tmp/qv-xvfb-XXXXXX";
    const int errors = mkstemp(errorsPath);
    int ready[2];
    if (errors < 0 || pipe(ready) != 0) throw std::runtime_error("cannot make Xvfb's pipe or error file");
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      close(ready[0]);
      dup2(errors, STDERR_FILENO);
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      const std::string display = ":" + std::to_string(number);
      const std::string fd = std::to_string(ready[1]);
      execlp("Xvfb", "Xvfb", display.c_str(), "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten",
             "tcp", "-noreset", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(ready[1]);
    // The number comes as one line once the server accepts connections; nothing comes
    // when it gives up.
    std::string line;
    pollfd p{ready[0], POLLIN, 0};
    char c = 0;
    while (poll(&p, 1, 20000) == 1 && read(ready[0], &c, 1) == 1 && c != '\n') line += c;
    close(ready[0]);
    std::string complaints;
    char buffer[512];
    lseek(errors, 0, SEEK_SET);
    for (ssize_t n; (n = read(errors, buffer, sizeof buffer)) > 0;) complaints.append(buffer, static_cast<size_t>(n));
    close(errors);
    unlink(errorsPath);
    // A socket it could not take is held by another server, which clients would reach.
    if (line == std::to_string(number) && complaints.find("already running") == std::string::npos &&
        complaints.find("failed") == std::string::npos) {
      display_ = ":" + line;
      return;
    }
    Stop();
  }

  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

  pid_t pid_ = -1;
  std::string display_;
};

}  // namespace quorvane::testing
