// The command-line run: one file converted from the options, ending with an exit code.
#pragma once

#include "engine/ConversionJob.h"

#include <QString>
#include <QStringList>

class CActivityLog;
class QWidget;

// Converts the job's source into its destination (or the name its settings give when it is empty)
// and writes the result line to log; says why on standard error when it was not converted. True
// only when the file was converted.
bool ConvertFromCommandLine(const ConversionJob& job, QWidget* owner, CActivityLog& log);

// Runs the command line argv (element 0 the program) and returns the exit code to end with.
// Shows the usage text for bad options and a help request.
int RunCommandLineMode(const QStringList& argv, QWidget* owner, CActivityLog& log);

// Ends the process with code after flushing the standard streams; nothing else is torn down.
[[noreturn]] void EndProcess(int code);
