#pragma once

// The display the editor tests put windows on. A bare virtual display (Xvfb, as the test command
// runs) has no window manager, and so none of the atoms a window manager would have made, which
// the framework's windows need; preparing the display makes them and keeps a connection open,
// so the display keeps them until the test program ends.
namespace testDisplay
{

// Called once, before the framework first talks to the display: prepares it, and lets the
// errors a shared display brings pass as a host would. False when there is no display.
bool prepare();

// Whether windows can be put on the display.
bool available();

} // namespace testDisplay
