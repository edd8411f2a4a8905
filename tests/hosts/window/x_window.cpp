// SPDX-License-Identifier: GPL-2.0-or-later
// x_window: what a test needs to know of, or do to, the window with the given
// title on the X display of $DISPLAY, without a window manager in between.
//
//   x_window geometry TITLE    prints "X Y WIDTH HEIGHT" of the window on the screen
//   x_window screen            prints "WIDTH HEIGHT" of the screen
//   x_window alt-enter TITLE   presses and releases Alt+Enter in the window
//   x_window close TITLE       asks the window to close, as a window manager's
//                              close button does (a WM_DELETE_WINDOW message)

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <cstring>
#include <iostream>
#include <string>

namespace {

Window FindByTitle(Display* display, Window window, const std::string& title) {
  char* name = nullptr;
  if (XFetchName(display, window, &name) != 0 && name != nullptr) {
    const bool found = title == name;
    XFree(name);
    if (found) return window;
  }
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (XQueryTree(display, window, &root, &parent, &children, &count) == 0) return 0;
  Window found = 0;
  for (unsigned i = 0; i < count && found == 0; ++i)
    found = FindByTitle(display, children[i], title);
  if (children != nullptr) XFree(children);
  return found;
}

void SendKey(Display* display, Window window, KeySym key, unsigned state, bool press) {
  XEvent event;
  std::memset(&event, 0, sizeof event);
  event.xkey.type = press ? KeyPress : KeyRelease;
  event.xkey.display = display;
  event.xkey.window = window;
  event.xkey.root = DefaultRootWindow(display);
  event.xkey.time = CurrentTime;
  event.xkey.same_screen = True;
  event.xkey.state = state;
  event.xkey.keycode = XKeysymToKeycode(display, key);
  XSendEvent(display, window, True, press ? KeyPressMask : KeyReleaseMask, &event);
}

void AskToClose(Display* display, Window window) {
  XEvent event;
  std::memset(&event, 0, sizeof event);
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc >= 2 ? argv[1] : "";
  if (!(command == "screen" && argc == 2) &&
      !((command == "geometry" || command == "alt-enter" || command == "close") && argc == 3)) {
    std::cerr << "usage: x_window geometry TITLE | screen | alt-enter TITLE | close TITLE\n";
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::cerr << "x_window: cannot open the display\n";
    return 1;
  }
  const Window root = DefaultRootWindow(display);
  int code = 0;
  if (command == "screen") {
    XWindowAttributes attributes;
    XGetWindowAttributes(display, root, &attributes);
    std::cout << attributes.width << ' ' << attributes.height << '\n';
  } else if (const Window window = FindByTitle(display, root, argv[2]); window == 0) {
    std::cerr << "x_window: no window titled '" << argv[2] << "'\n";
    code = 1;
  } else if (command == "geometry") {
    XWindowAttributes attributes;
    XGetWindowAttributes(display, window, &attributes);
    int x = 0;
    int y = 0;
    Window child = 0;
    XTranslateCoordinates(display, window, root, 0, 0, &x, &y, &child);
    std::cout << x << ' ' << y << ' ' << attributes.width << ' ' << attributes.height << '\n';
  } else if (command == "close") {
    AskToClose(display, window);
    XFlush(display);
  } else {
    SendKey(display, window, XK_Alt_L, 0, true);
    SendKey(display, window, XK_Return, Mod1Mask, true);
    SendKey(display, window, XK_Return, Mod1Mask, false);
    SendKey(display, window, XK_Alt_L, Mod1Mask, false);
    XFlush(display);
  }
  XCloseDisplay(display);
  return code;
}
