// Starting other programs: the desktop's handler for URLs and folders, and plain command lines.
#pragma once

#include <QString>
#include <QStringList>

namespace platform {

// Splits a command line into program and arguments by shell-like quoting rules ("..." groups,
// "" inside quotes is a quote); no shell is involved.
QStringList SplitCommandLine(const QString& commandLine);

// Starts program (searched on PATH when it has no '/') with the arguments, without a shell and
// without waiting for it. True when the program was started.
bool StartProcess(const QString& program, const QStringList& arguments);

// Opens a URL or a folder with the desktop's handler (xdg-open). True when the handler reported
// success, or was still busy after a few seconds (then it is left to finish on its own).
bool ShellOpen(const QString& target);

} // namespace platform
