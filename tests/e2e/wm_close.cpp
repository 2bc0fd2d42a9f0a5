// Asks a window to close the way a window manager does when the user clicks
// the close button of its frame: a WM_DELETE_WINDOW client message of
// WM_PROTOCOLS sent to the window itself (the program decides; nothing is
// destroyed or killed from outside).
//
//   wm_close WINDOW [TIMEOUT_MS]
//
// WINDOW is the window's id, decimal or 0x-hex, as xdotool prints it. Then it
// waits up to TIMEOUT_MS (default 10000) for the program to act on it: the
// window unmapped or destroyed, or gone. Prints the milliseconds from the
// sending to that, and exits 0; exits 1 when it did not come in time, 2 on
// a usage or display error.
#include <poll.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "WmDelete.h"

namespace {

bool Viewable(xcb_connection_t* c, xcb_window_t w) {
  xcb_get_window_attributes_reply_t* r =
      xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
  if (!r) return false;
  const bool shown = r->map_state != XCB_MAP_STATE_UNMAPPED;
  std::free(r);
  return shown;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: wm_close WINDOW [TIMEOUT_MS]\n");
    return 2;
  }
  char* end = nullptr;
  const unsigned long id = std::strtoul(argv[1], &end, 0);
  if (!end || *end || id == 0) {
    std::fprintf(stderr, "wm_close: not a window id: %s\n", argv[1]);
    return 2;
  }
  const long timeoutMs = argc == 3 ? std::strtol(argv[2], nullptr, 10) : 10000;
  const auto window = static_cast<xcb_window_t>(id);

  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c)) {
    std::fprintf(stderr, "wm_close: cannot open the display\n");
    return 2;
  }
  // Told of the window's unmapping and destruction from here on.
  const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
  xcb_change_window_attributes(c, window, XCB_CW_EVENT_MASK, &mask);
  if (!Viewable(c, window)) {
    std::fprintf(stderr, "wm_close: window %s is not shown\n", argv[1]);
    return 2;
  }

  wm::SendDelete(c, window);
  const auto sent = std::chrono::steady_clock::now();
  auto elapsedMs = [&] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent)
        .count();
  };

  bool acted = false;
  while (!acted && elapsedMs() < timeoutMs) {
    while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
      const uint8_t type = e->response_type & 0x7f;
      if (type == XCB_UNMAP_NOTIFY || type == XCB_DESTROY_NOTIFY) acted = true;
      std::free(e);
    }
    if (acted || xcb_connection_has_error(c)) break;
    pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
    poll(&fd, 1, 5);
  }
  const long ms = static_cast<long>(elapsedMs());
  xcb_disconnect(c);
  if (!acted) return 1;
  std::printf("%ld\n", ms);
  return 0;
}
