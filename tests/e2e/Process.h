// Running the built programs from a test: a command line in a chosen working
// directory with a clean configuration environment, its exit code and its output;
// waited for, or watched while it runs.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace quorvane::testing {

struct ProcessResult {
  int code = -1;
  std::string out;
  std::string err;
};

inline std::string ShellQuote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += (c == '\'') ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

inline std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A fresh directory removed with everything in it when the object goes away.
class ScratchDir {
 public:
  explicit ScratchDir(const std::string& prefix = "qv-e2e") {
    std::random_device rd;
    path_ = std::filesystem::temp_directory_path() / (prefix + "-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(path_);
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& Path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// The shell command that runs ARGS in WORKDIR with its output in OUTFILE and ERRFILE.
// Configuration looked up in the usual places comes only from WORKDIR: QUORVANE_CONFIG
// is unset and HOME and XDG_CONFIG_HOME point inside it. DISPLAY and WAYLAND_DISPLAY
// are unset too, so that no test opens a window on the desktop of whoever runs the
// tests; DISPLAYNAME, when given, is the display the program may use.
inline std::string ProgramCommand(const std::vector<std::string>& args, const std::filesystem::path& workDir,
                                  const std::filesystem::path& outFile, const std::filesystem::path& errFile,
                                  const std::string& displayName = "") {
  std::string cmd = "cd " + ShellQuote(workDir.string()) +
                    " && exec env -u QUORVANE_CONFIG -u DISPLAY -u WAYLAND_DISPLAY HOME=" +
                    ShellQuote((workDir / ".home").string()) + " XDG_CONFIG_HOME=" +
                    ShellQuote((workDir / ".xdg").string());
  if (!displayName.empty()) cmd += " DISPLAY=" + ShellQuote(displayName);
  for (const auto& a : args) cmd += " " + ShellQuote(a);
  cmd += " >" + ShellQuote(outFile.string()) + " 2>" + ShellQuote(errFile.string()) + " </dev/null";
  return cmd;
}

// Runs ARGS in WORKDIR (see ProgramCommand) and waits for it.
inline ProcessResult RunProgram(const std::vector<std::string>& args, const std::filesystem::path& workDir) {
  const auto outFile = workDir / ".stdout";
  const auto errFile = workDir / ".stderr";
  const int status = std::system(ProgramCommand(args, workDir, outFile, errFile).c_str());
  ProcessResult r;
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = ReadFile(outFile);
  r.err = ReadFile(errFile);
  std::filesystem::remove(outFile);
  std::filesystem::remove(errFile);
  return r;
}

// ARGS started in WORKDIR on the display DISPLAYNAME (see ProgramCommand), running while
// the test watches it. Killed when the object goes away while it still runs.
class BackgroundProgram {
 public:
  BackgroundProgram(const std::vector<std::string>& args, const std::filesystem::path& workDir,
                    const std::string& displayName)
      : outFile_(workDir / ".stdout"), errFile_(workDir / ".stderr") {
    const std::string cmd = ProgramCommand(args, workDir, outFile_, errFile_, displayName);
    pid_ = fork();
    if (pid_ == 0) {
      execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~BackgroundProgram() {
    if (Running()) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  BackgroundProgram(const BackgroundProgram&) = delete;
  BackgroundProgram& operator=(const BackgroundProgram&) = delete;

  // Whether it still runs; reaps it and keeps its result when it has ended.
  bool Running() {
    if (ended_ || pid_ <= 0) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) != pid_) return true;
    ended_ = true;
    result_.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result_.out = ReadFile(outFile_);
    result_.err = ReadFile(errFile_);
    return false;
  }
  // REQUIRES: !Running().
  const ProcessResult& Result() const { return result_; }

 private:
  std::filesystem::path outFile_, errFile_;
  pid_t pid_ = -1;
  bool ended_ = false;
  ProcessResult result_;
};

// Runs ARGS (a program path and its arguments) with stderr read as it comes; calls
// ACT(pid) once, when stderr has shown ACTAT. CODE is the exit code, or -1 when the
// process ended by a signal; SIGNALLED says whether ACT was called.
struct SignalledResult {
  ProcessResult result;
  bool signalled = false;
};
inline SignalledResult RunAndAct(const std::vector<std::string>& args, const std::filesystem::path& workDir,
                                 const std::string& actAt, const std::function<void(pid_t)>& act) {
  SignalledResult r;
  const std::string outFile = (workDir / ".stdout").string();
  int errPipe[2];
  if (pipe(errPipe) != 0) return r;
  const pid_t child = fork();
  if (child < 0) return r;
  if (child == 0) {
    dup2(errPipe[1], STDERR_FILENO);
    const int outFd = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(outFd, STDOUT_FILENO);
    close(errPipe[0]);
    if (chdir(workDir.c_str()) != 0) _exit(127);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(errPipe[1]);
  char buffer[256];
  for (ssize_t n; (n = read(errPipe[0], buffer, sizeof buffer)) > 0;) {
    r.result.err.append(buffer, static_cast<size_t>(n));
    if (!r.signalled && r.result.err.find(actAt) != std::string::npos) {
      act(child);
      r.signalled = true;
    }
  }
  close(errPipe[0]);
  int status = 0;
  waitpid(child, &status, 0);
  r.result.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.result.out = ReadFile(outFile);
  std::filesystem::remove(outFile);
  return r;
}

// RunAndAct that sends SIGNAL once stderr has shown SIGNALAT.
inline SignalledResult RunAndSignal(const std::vector<std::string>& args, const std::filesystem::path& workDir,
                                    const std::string& signalAt, int signal) {
  return RunAndAct(args, workDir, signalAt, [signal](pid_t child) { kill(child, signal); });
}

}  // namespace quorvane::testing
