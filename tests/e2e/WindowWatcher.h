// WindowWatcher: a minimal window manager on a test's private X server, which sees
// every top-level window a program maps, as the program left it just before mapping.
//
// It asks the server to redirect the mapping and configuring of top-level windows to
// it (as a window manager does); each redirected map is noted with the window's title,
// window class, size, position, size hints and states, and then carried out, so the
// program goes on as it would on a desktop. Size and position requests are carried out
// as asked and tracked. Close sends the window manager's close message, as a person
// closing the window does. Single-threaded: nothing happens between calls to Pump.
#pragma once

#include <xcb/xcb.h>

#include <QImage>
#include <chrono>
#include <string>
#include <vector>

namespace quorvane::testing {

struct WatchedWindow {
  xcb_window_t id = 0;
  std::string title;                 // _NET_WM_NAME, else WM_NAME
  std::string instanceName, className;  // the two parts of WM_CLASS
  int mapX = 0, mapY = 0, mapWidth = 0, mapHeight = 0;  // when it was first mapped
  int width = 0, height = 0;         // now
  bool fixedSize = false;            // its size hints give one minimum and maximum, equal to the size
  bool staysOnTop = false;           // _NET_WM_STATE holds _NET_WM_STATE_ABOVE
  bool mapped = false;               // shown now
};

class WindowWatcher {
 public:
  explicit WindowWatcher(const std::string& display);
  ~WindowWatcher();
  WindowWatcher(const WindowWatcher&) = delete;
  WindowWatcher& operator=(const WindowWatcher&) = delete;

  // Handles the server's events, waiting at most TIMEOUT for the first one.
  void Pump(std::chrono::milliseconds timeout);

  int ScreenWidth() const { return screenWidth_; }
  int ScreenHeight() const { return screenHeight_; }
  // Every top-level window mapped so far, in the order of their first mapping.
  const std::vector<WatchedWindow>& Windows() const { return windows_; }
  // The first window mapped with TITLE, or null.
  const WatchedWindow* Find(const std::string& title) const;

  // Asks the program to close WINDOW (WM_DELETE_WINDOW).
  void Close(xcb_window_t window);
  // What WINDOW shows now.
  QImage Grab(xcb_window_t window);

 private:
  void Handle(xcb_generic_event_t* event);
  void Manage(xcb_window_t window);
  WatchedWindow* Watched(xcb_window_t window);
  xcb_atom_t Atom(const char* name);
  std::string TextProperty(xcb_window_t window, xcb_atom_t property);
  std::vector<std::uint32_t> CardinalProperty(xcb_window_t window, xcb_atom_t property, xcb_atom_t type);

  xcb_connection_t* connection_ = nullptr;
  xcb_window_t root_ = 0;
  int screenWidth_ = 0, screenHeight_ = 0;
  std::vector<WatchedWindow> windows_;
};

}  // namespace quorvane::testing
