#!/bin/sh
# Used for the pictures the editor tests keep (CORVANE_TEST_PICTURES); run the server with -noreset,
# or the atoms vanish when xprop disconnects:
#   xvfb-run -a -s "-screen 0 1920x1200x24 -noreset" with-window-atoms.sh corvane_plugin_tests
# Interns the window-manager atoms a JUCE window needs on a bare Xvfb display.
for a in WM_PROTOCOLS WM_TAKE_FOCUS WM_DELETE_WINDOW _NET_WM_PING WM_CHANGE_STATE WM_STATE _NET_WM_WINDOW_TYPE _NET_WM_STATE _NET_WM_STATE_HIDDEN _NET_WM_WINDOW_TYPE_NORMAL _NET_WM_WINDOW_TYPE_DIALOG _NET_WM_STATE_SKIP_TASKBAR _NET_WM_STATE_ABOVE _NET_WM_WINDOW_TYPE_POPUP_MENU _MOTIF_WM_HINTS _NET_WM_ICON _NET_WM_NAME _NET_FRAME_EXTENTS _NET_WM_STATE_FULLSCREEN _NET_WM_WINDOW_TYPE_COMBO _NET_SUPPORTED _NET_WM_STATE_MAXIMIZED_VERT _NET_WM_STATE_MAXIMIZED_HORZ; do
  xprop -root -f X_ATOM_$a 32a -set X_ATOM_$a "$a" 2>/dev/null
done
exec "$@"
