// close_window: asks the window with the given title to close, as a window
// manager's close button does (a WM_DELETE_WINDOW message), on the X display
// of $DISPLAY.
//
//   close_window TITLE

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstring>
#include <iostream>
#include <string>

namespace {

// Searches depth first, a window before its children, and returns the first whose title matches
// exactly, or 0. It has to go below the top level because many window managers put a program's
// window inside a frame of their own.
Window FindByTitle(Display* display, Window window, const std::string& title) {
  char* name = nullptr;
  if (XFetchName(display, window, &name) != 0 && name != nullptr) {
    const bool found = title == name;
    // Xlib allocated the name, so it is freed here on both paths, after the comparison.
    XFree(name);
    if (found) return window;
  }
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  // A failed query counts as nothing found, and the caller goes on to the next sibling.
  if (XQueryTree(display, window, &root, &parent, &children, &count) == 0) return 0;
  Window found = 0;
  // The loop ends at the first match instead of returning, so that the child list is still freed.
  for (unsigned i = 0; i < count && found == 0; ++i)
    found = FindByTitle(display, children[i], title);
  if (children != nullptr) XFree(children);
  return found;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: close_window TITLE\n";
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::cerr << "close_window: cannot open the display\n";
    return 1;
  }
  const Window window = FindByTitle(display, DefaultRootWindow(display), argv[1]);
  if (window == 0) {
    std::cerr << "close_window: no window titled '" << argv[1] << "'\n";
    XCloseDisplay(display);
    return 1;
  }
  XEvent event;
  std::memset(&event, 0, sizeof event);
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  // Format 32 means the data is read as longs, the l array filled below.
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the X server sends the event to the client that created the window.
  XSendEvent(display, window, False, NoEventMask, &event);
  XFlush(display);
  XCloseDisplay(display);
  // Success means that the request was sent, not that the window has closed.
  return 0;
}
