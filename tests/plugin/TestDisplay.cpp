#include "TestDisplay.h"

#include <X11/Xlib.h>

#include <cstdio>

namespace testDisplay
{
namespace
{
    Display* display = nullptr;
    XErrorHandler defaultHandler = nullptr;

    // The framework asks which window has the keyboard focus and then asks about that window.
    // With no window manager, the focus can sit on a window of another test program on the same
    // display, which may close it in between: the second question then fails with BadWindow.
    // A host, like the framework's own applications, lets such an error pass; Xlib's default
    // handler ends the program. So a vanished window passes here, with a line on stderr, and
    // every other error still ends the program.
    int onXError (Display* d, XErrorEvent* error)
    {
        if (error->error_code == BadWindow)
        {
            std::fprintf (stderr, "X: window 0x%lx was gone (request %d); carrying on\n", error->resourceid,
                          (int) error->request_code);
            return 0;
        }
        return defaultHandler (d, error);
    }

    // The window-manager atoms the framework looks up, without making them, when it puts a
    // window on the desktop, gives it the focus or shows a dialog.
    constexpr const char* kWindowAtoms[] = {
        "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE", "WM_STATE",
        "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN", "_NET_WM_WINDOW_TYPE_NORMAL",
        "_NET_WM_WINDOW_TYPE_DIALOG", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_ABOVE",
        "_NET_WM_WINDOW_TYPE_POPUP_MENU", "_MOTIF_WM_HINTS", "_NET_WM_ICON", "_NET_WM_NAME", "_NET_FRAME_EXTENTS",
        "_NET_WM_STATE_FULLSCREEN", "_NET_WM_WINDOW_TYPE_COMBO", "_NET_SUPPORTED", "_NET_WM_STATE_MAXIMIZED_VERT",
        "_NET_WM_STATE_MAXIMIZED_HORZ",
    };
} // namespace

bool prepare()
{
    if (defaultHandler == nullptr)
        defaultHandler = XSetErrorHandler (onXError);
    if (display == nullptr)
        display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return false;
    for (const char* name : kWindowAtoms)
        XInternAtom (display, name, False);
    XSync (display, False);
    return true;
}

bool available()
{
    return display != nullptr;
}

} // namespace testDisplay
