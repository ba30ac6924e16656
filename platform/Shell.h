// Starting other programs: the desktop's handler for URLs and folders, and plain command lines.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace platform {

// Splits a command line into program and arguments: blanks and tabs separate words, "..." groups
// (an empty pair is an empty word), "" inside quotes is one quote, every other character stands
// for itself. No shell is involved, so nothing is expanded or substituted.
QStringList SplitCommandLine(const QString& commandLine);

// Starts program (searched on PATH when it has no '/') with the arguments, without a shell and
// without waiting for it. True when the program was started.
bool StartProcess(const QString& program, const QStringList& arguments);

// Opens a URL or a folder with the desktop's handler (xdg-open). True when the handler reported
// success, or was still busy after a few seconds (then it is left to finish on its own). It waits
// for the handler: for threads that may wait, not for a window's.
bool ShellOpen(const QString& target);

// Opens a URL or a folder with the desktop's handler (xdg-open) and returns at once: false when
// the handler cannot be started. The handler's verdict comes when it ends, which may be long after
// (some handlers wait for the program they started): done then runs on the application's main
// thread, with true when the handler reported success and false when it failed or could not be
// started. done does not run once the application object has gone.
bool ShellOpenAsync(const QString& target, std::function<void(bool opened)> done);

} // namespace platform
