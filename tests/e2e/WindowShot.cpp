// qv_window_shot: takes a picture of the program's window during its run.
//
//   qv_window_shot OUT.png DELAY_MS COMMAND [ARG...]
//
// On the display named by DISPLAY (an X server with no window manager, e.g. under
// xvfb-run), starts COMMAND, waits for its window "Marrowind", waits DELAY_MS more
// and saves what the window shows as OUT.png; then waits for COMMAND to end and exits
// with its exit code. Used by tools/window-screenshot for the README.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/e2e/WindowWatcher.h"

using namespace quorvane::testing;

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: qv_window_shot OUT.png DELAY_MS COMMAND [ARG...]\n");
    return 2;
  }
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr) {
    std::fprintf(stderr, "qv_window_shot: DISPLAY is not set\n");
    return 2;
  }
  WindowWatcher watcher(display);
  const pid_t child = fork();
  if (child == 0) {
    execvp(argv[3], argv + 3);
    _exit(127);
  }
  const auto delay = std::chrono::milliseconds(std::atoi(argv[2]));
  int status = 0;
  bool ended = false;
  auto running = [&] {
    if (!ended && waitpid(child, &status, WNOHANG) == child) ended = true;
    return !ended;
  };
  xcb_window_t window = 0;
  while (running() && window == 0) {
    watcher.Pump(std::chrono::milliseconds(10));
    if (const WatchedWindow* w = watcher.Find("Marrowind")) window = w->id;
  }
  const auto shotAt = std::chrono::steady_clock::now() + delay;
  while (running() && std::chrono::steady_clock::now() < shotAt) watcher.Pump(std::chrono::milliseconds(10));
  if (window == 0 || !running()) {
    std::fprintf(stderr, "qv_window_shot: the program ended before the picture\n");
  } else if (!watcher.Grab(window).save(argv[1])) {
    std::fprintf(stderr, "qv_window_shot: cannot save %s\n", argv[1]);
  }
  while (running()) watcher.Pump(std::chrono::milliseconds(10));
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
