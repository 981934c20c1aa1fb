/*
 * Acts as a bare window manager over one XCB connection: the constructor claims redirection of the
 * root's child windows, and Pump waits on the connection's descriptor and passes each queued event
 * to Handle. Handle records a window through Manage at its first map request and then maps it,
 * carries configure requests out unchanged, and keeps size and shown state from notify events.
 * windows_ is the state Find, Windows and the tests read, and nothing in it changes except inside
 * Pump. Property and atom lookups are blocking request-reply pairs whose replies Own frees.
 */
#include "tests/e2e/WindowWatcher.h"

#include <poll.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace quorvane::testing {
namespace {

// XCB allocates its replies with malloc, so they are released with std::free; a null reply gives
// an empty pointer.
template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T>
Reply<T> Own(T* reply) {
  return Reply<T>(reply, &std::free);
}

// WM_NORMAL_HINTS: flags first, then the minimum size at 5-6 and the maximum at 7-8.
constexpr std::uint32_t kMinSizeFlag = 16;
// These are the ICCCM PMinSize and PMaxSize bits of the flags word.
constexpr std::uint32_t kMaxSizeFlag = 32;

}  // namespace

WindowWatcher::WindowWatcher(const std::string& display) {
  connection_ = xcb_connect(display.c_str(), nullptr);
  if (xcb_connection_has_error(connection_) != 0) throw std::runtime_error("cannot connect to display " + display);
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
  root_ = screen->root;
  screenWidth_ = screen->width_in_pixels;
  screenHeight_ = screen->height_in_pixels;
  // The server lets only one client select SUBSTRUCTURE_REDIRECT on a window, so an error on this
  // request means another window manager already holds it.
  const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  auto error = Own(xcb_request_check(
      connection_, xcb_change_window_attributes_checked(connection_, root_, XCB_CW_EVENT_MASK, &mask)));
  if (error) throw std::runtime_error("another window manager runs on display " + display);
}

WindowWatcher::~WindowWatcher() { xcb_disconnect(connection_); }

void WindowWatcher::Pump(std::chrono::milliseconds timeout) {
  xcb_flush(connection_);
  pollfd p{xcb_get_file_descriptor(connection_), POLLIN, 0};
  // The result is not checked: a timeout or an error just leads to draining whatever is queued,
  // without waiting again.
  poll(&p, 1, static_cast<int>(timeout.count()));
  while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
    Handle(event);
    std::free(event);
  }
  // Sends requests made while handling (map, configure) before returning, so the program is not
  // left waiting on them.
  xcb_flush(connection_);
}

void WindowWatcher::Handle(xcb_generic_event_t* event) {
  // The high bit marks events delivered through SendEvent; masking it treats them like the
  // server's own.
  switch (event->response_type & 0x7f) {
    case XCB_MAP_REQUEST: {
      const auto* e = reinterpret_cast<xcb_map_request_event_t*>(event);
      // Manage runs before the map request is carried out, so the properties and geometry it reads
      // are those set before mapping.
      Manage(e->window);
      xcb_map_window(connection_, e->window);
      break;
    }
    case XCB_CONFIGURE_REQUEST: {
      // Carried out as asked, value by value in the order of the mask's bits.
      const auto* e = reinterpret_cast<xcb_configure_request_event_t*>(event);
      std::vector<std::uint32_t> values;
      // The request's values must follow the mask's bits in increasing order, as this table lists
      // them; a mask of X and WIDTH gives {x, width}. A negative x or y passes as its
      // two's-complement 32-bit form.
      const std::pair<std::uint16_t, std::uint32_t> fields[] = {
          {XCB_CONFIG_WINDOW_X, static_cast<std::uint32_t>(e->x)},
          {XCB_CONFIG_WINDOW_Y, static_cast<std::uint32_t>(e->y)},
          {XCB_CONFIG_WINDOW_WIDTH, e->width},
          {XCB_CONFIG_WINDOW_HEIGHT, e->height},
          {XCB_CONFIG_WINDOW_BORDER_WIDTH, e->border_width},
          {XCB_CONFIG_WINDOW_SIBLING, e->sibling},
          {XCB_CONFIG_WINDOW_STACK_MODE, e->stack_mode}};
      for (const auto& [bit, value] : fields)
        if (e->value_mask & bit) values.push_back(value);
      xcb_configure_window(connection_, e->window, e->value_mask, values.data());
      break;
    }
    case XCB_CONFIGURE_NOTIFY: {
      const auto* e = reinterpret_cast<xcb_configure_notify_event_t*>(event);
      // Events for windows never mapped through a map request are ignored.
      if (WatchedWindow* w = Watched(e->window)) {
        w->width = e->width;
        w->height = e->height;
      }
      break;
    }
    case XCB_MAP_NOTIFY: {
      const auto* e = reinterpret_cast<xcb_map_notify_event_t*>(event);
      if (WatchedWindow* w = Watched(e->window)) w->mapped = true;
      break;
    }
    case XCB_UNMAP_NOTIFY: {
      const auto* e = reinterpret_cast<xcb_unmap_notify_event_t*>(event);
      if (WatchedWindow* w = Watched(e->window)) w->mapped = false;
      break;
    }
    case XCB_DESTROY_NOTIFY: {
      const auto* e = reinterpret_cast<xcb_destroy_notify_event_t*>(event);
      // A destroyed window stays in windows_, only marked unmapped, so Find can still return it.
      if (WatchedWindow* w = Watched(e->window)) w->mapped = false;
      break;
    }
    default: break;
  }
}

void WindowWatcher::Manage(xcb_window_t window) {
  // A repeated map request keeps the record of the first one.
  if (Watched(window) != nullptr) return;  // mapped again after being hidden
  WatchedWindow w;
  w.id = window;
  w.title = TextProperty(window, Atom("_NET_WM_NAME"));
  if (w.title.empty()) w.title = TextProperty(window, XCB_ATOM_WM_NAME);
  const std::string wmClass = TextProperty(window, XCB_ATOM_WM_CLASS);  // "instance\0class\0"
  // c_str() stops at the first NUL: for "marrowind\0Marrowind\0" (20 bytes) the instance is 9
  // bytes and the class starts at byte 10 and ends at the trailing NUL. Without any NUL the class
  // stays empty.
  w.instanceName = wmClass.c_str();
  if (w.instanceName.size() < wmClass.size()) w.className = wmClass.c_str() + w.instanceName.size() + 1;
  if (auto geometry = Own(xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr))) {
    w.mapX = geometry->x;
    w.mapY = geometry->y;
    w.mapWidth = w.width = geometry->width;
    w.mapHeight = w.height = geometry->height;
  }
  const auto hints = CardinalProperty(window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS);
  // Indices 5-6 and 7-8 are the minimum and maximum widths and heights; a 470x51 window is fixed
  // only when both pairs read 470 and 51.
  if (hints.size() >= 9 && (hints[0] & kMinSizeFlag) && (hints[0] & kMaxSizeFlag))
    w.fixedSize = hints[5] == hints[7] && hints[6] == hints[8] && static_cast<int>(hints[5]) == w.mapWidth &&
                  static_cast<int>(hints[6]) == w.mapHeight;
  const auto states = CardinalProperty(window, Atom("_NET_WM_STATE"), XCB_ATOM_ATOM);
  w.staysOnTop = std::find(states.begin(), states.end(), Atom("_NET_WM_STATE_ABOVE")) != states.end();
  const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
  xcb_change_window_attributes(connection_, window, XCB_CW_EVENT_MASK, &mask);
  // Pointers from Find or Watched stay valid only until a later push, which may reallocate the
  // vector.
  windows_.push_back(std::move(w));
}

WatchedWindow* WindowWatcher::Watched(xcb_window_t window) {
  for (WatchedWindow& w : windows_)
    if (w.id == window) return &w;
  return nullptr;
}

const WatchedWindow* WindowWatcher::Find(const std::string& title) const {
  for (const WatchedWindow& w : windows_)
    if (w.title == title) return &w;
  return nullptr;
}

void WindowWatcher::Close(xcb_window_t window) {
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = window;
  message.type = Atom("WM_PROTOCOLS");
  message.data.data32[0] = Atom("WM_DELETE_WINDOW");
  message.data.data32[1] = XCB_CURRENT_TIME;
  // An event mask of zero delivers the message to the client that created the window.
  xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
  xcb_flush(connection_);
}

QImage WindowWatcher::Grab(xcb_window_t window) {
  auto geometry = Own(xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr));
  if (!geometry) return {};
  // The plane mask of all ones reads every bit plane of the window's current area.
  auto image = Own(xcb_get_image_reply(
      connection_,
      xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, geometry->width, geometry->height, ~0u),
      nullptr));
  // A 24-bit screen keeps each pixel in 32 bits, blue first: Qt's RGB32 on a little-
  // endian machine.
  if (!image || image->depth != 24) return {};
  const int bytes = xcb_get_image_data_length(image.get());
  // The bytes are checked to cover width x height x 4 before being wrapped; copy() is needed
  // because the wrapped memory is freed with the reply.
  if (bytes < geometry->width * geometry->height * 4) return {};
  return QImage(xcb_get_image_data(image.get()), geometry->width, geometry->height, geometry->width * 4,
                QImage::Format_RGB32)
      .copy();
}

xcb_atom_t WindowWatcher::Atom(const char* name) {
  auto reply = Own(xcb_intern_atom_reply(
      connection_, xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
  // only_if_exists is 0, so a name not yet known to the server is created rather than returning
  // NONE.
  return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

std::string WindowWatcher::TextProperty(xcb_window_t window, xcb_atom_t property) {
  auto reply = Own(xcb_get_property_reply(
      connection_, xcb_get_property(connection_, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr));
  // Only byte-format values are taken; the length of 1024 four-byte units caps a text at 4096
  // bytes.
  if (!reply || reply->format != 8) return {};
  return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                     static_cast<size_t>(xcb_get_property_value_length(reply.get())));
}

std::vector<std::uint32_t> WindowWatcher::CardinalProperty(xcb_window_t window, xcb_atom_t property, xcb_atom_t type) {
  auto reply = Own(
      xcb_get_property_reply(connection_, xcb_get_property(connection_, 0, window, property, type, 0, 64), nullptr));
  if (!reply || reply->format != 32) return {};
  const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
  // The value length is in bytes, so dividing by 4 gives the number of 32-bit items, at most 64.
  return std::vector<std::uint32_t>(values, values + xcb_get_property_value_length(reply.get()) / 4);
}

}  // namespace quorvane::testing
