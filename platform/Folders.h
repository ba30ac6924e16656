// The folders the program needs to know: its own, the user's, the system's.
#pragma once

#include <QString>

namespace platform {

// Full path of the running executable (from /proc/self/exe); empty if it cannot be read.
QString ExecutablePath();
// The user's home folder: $HOME, or without it the home folder of the user database when that
// folder exists; empty when there is none.
QString HomeFolder();
// The user's documents folder, without a trailing separator: the desktop's documents folder of
// the home folder; without a home folder, the system's temporary folder.
QString DocumentsFolder();
// The user's own folder for temporary and cache files ($XDG_CACHE_HOME, default ~/.cache),
// with a trailing separator; empty when neither the variable nor a home folder is known.
QString UserTempFolder();
// The folder of system-wide configuration: $RASTELLE_SYSTEM_DIR when set, otherwise /etc.
QString SystemConfigFolder();
// The user's session folder for runtime files ($XDG_RUNTIME_DIR); falls back to UserTempFolder().
QString RuntimeFolder();
// True when a display server can be reached (DISPLAY or WAYLAND_DISPLAY is set).
bool DisplayAvailable();

} // namespace platform
