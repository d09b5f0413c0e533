#include "TestDisplay.h"

#include <X11/Xlib.h>

namespace testDisplay
{
namespace
{
    Display* display = nullptr;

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
