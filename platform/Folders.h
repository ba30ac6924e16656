// The folders the program needs to know: its own, the user's, the system's.
#pragma once

#include <QByteArray>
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

// Makes folder (the system's bytes; relative to the working folder unless it starts with '/') with
// every missing folder above it. Returns 0, or the error (an errno; ENOTDIR where something that is
// not a folder is in the way) with the folder that could not be made in *failed when given.
int MakeFolders(const QByteArray& folder, QByteArray* failed = nullptr);

// The system's text for an error number, as strerror gives it.
QString ErrorText(int error);

} // namespace platform
