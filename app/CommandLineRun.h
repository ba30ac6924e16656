// The command-line run: one file converted from the options, ending with an exit code.
#pragma once

#include <QString>
#include <QStringList>

class CActivityLog;
class QWidget;

// Converts source into destination (or the name the settings give when it is empty) and writes
// the result line to log. True only when the file was converted.
bool ConvertFromCommandLine(const QString& source, QWidget* owner, CActivityLog& log,
                            const QString& destination);

// Runs the command line argv (element 0 the program) and returns the exit code to end with.
// Shows the usage text for bad options and a help request.
int RunCommandLineMode(const QStringList& argv, QWidget* owner, CActivityLog& log);

// Ends the process with code after flushing the standard streams; nothing else is torn down.
[[noreturn]] void EndProcess(int code);
