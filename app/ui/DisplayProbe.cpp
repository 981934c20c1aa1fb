/*
 * Probes for a display before the toolkit starts. X is tried first, through an xcb connection that
 * is kept in gHeldConnection rather than closed. Wayland is tried next, by connecting to its
 * socket and looking for the toolkit's Wayland platform plugin. ReleaseDisplayProbe closes the
 * held connection and does nothing when none is held.
 */
#include "app/ui/DisplayProbe.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QLibraryInfo>
#include <cstdlib>
#include <cstring>
#include <string>
#include <xcb/xcb.h>

namespace quorvane::ui {
namespace {

xcb_connection_t* gHeldConnection = nullptr;

bool XDisplayReachable() {
  const char* name = std::getenv("DISPLAY");
  if (name == nullptr || *name == '\0') return false;
  // A repeated probe first drops the connection of the previous one, so at most one connection is
  // ever held.
  ReleaseDisplayProbe();
  xcb_connection_t* connection = xcb_connect(name, nullptr);
  if (xcb_connection_has_error(connection) != 0) {
    xcb_disconnect(connection);  // frees a connection that failed
    return false;
  }
  gHeldConnection = connection;
  return true;
}

// WAYLAND_DISPLAY is a socket name in XDG_RUNTIME_DIR, or an absolute path.
bool WaylandDisplayReachable() {
  const char* name = std::getenv("WAYLAND_DISPLAY");
  if (name == nullptr || *name == '\0') return false;
  std::string path = name;
  if (path.front() != '/') {
    const char* runtimeDir = std::getenv("XDG_RUNTIME_DIR");
    if (runtimeDir == nullptr || *runtimeDir == '\0') return false;
    path = std::string(runtimeDir) + "/" + path;
  }
  sockaddr_un address{};
  // sun_path must hold the path and its terminating zero; a path too long to address counts as
  // unreachable.
  if (path.size() >= sizeof(address.sun_path)) return false;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // The socket is closed straight away; the connection only shows that something is listening.
  const bool ok = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
  close(fd);
  if (!ok) return false;
  // A listening socket is not enough: without a libqwayland* file in the toolkit's platforms
  // folder, the toolkit could not use it.
  const QDir platforms(QLibraryInfo::path(QLibraryInfo::PluginsPath) + "/platforms");
  return !platforms.entryList({"libqwayland*"}, QDir::Files).isEmpty();
}

}  // namespace

bool DisplayAvailable() { return XDisplayReachable() || WaylandDisplayReachable(); }

void ReleaseDisplayProbe() {
  if (gHeldConnection == nullptr) return;
  xcb_disconnect(gHeldConnection);
  gHeldConnection = nullptr;
}

}  // namespace quorvane::ui
