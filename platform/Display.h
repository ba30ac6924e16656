// Whether a display server can be reached. The GUI library ends the process when it cannot open
// the display it is pointed at, so this is asked before any application object exists.
#pragma once

#include <QString>

namespace platform {

enum class DisplayServer { None, X11, Wayland };

struct DisplayProbe {
    // The server that answered; X11 when both do.
    DisplayServer server = DisplayServer::None;
    // When none answered: which display was tried and what failed, for the user.
    QString problem;
};

// Connects to the X server that DISPLAY names (through libxcb, loaded while the program runs, so
// that nothing is needed where no display is ever used) and to the Wayland socket that
// WAYLAND_DISPLAY names (in XDG_RUNTIME_DIR unless it is a full path), and disconnects again.
DisplayProbe ProbeDisplay();

} // namespace platform
