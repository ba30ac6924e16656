// The command-line run: one file converted from the options, ending with an exit code.
#pragma once

#include "engine/ConversionJob.h"

#include <QString>
#include <QStringList>

class CActivityLog;
class QObject;

// Converts the job's source into its destination (or the name its settings give when it is empty)
// and writes the result line to log; says why on standard error when it was not converted. True
// only when the file was converted.
bool ConvertFromCommandLine(const ConversionJob& job, QObject* owner, CActivityLog& log);

// Writes text to standard error: the usage text of a run without a window.
void WriteUsage(QObject* owner, const QString& text);

// The window of a command-line run that has one; the default is a run without a window.
struct CommandLineWindow {
    QObject* owner = nullptr; // the main window, owner of every question
    // Shows the usage text (or why nothing was converted) to the user.
    void (*showUsage)(QObject* owner, const QString& text) = WriteUsage;
    // Shows the main window minimised, once the options are understood.
    void (*showMinimised)(QObject* owner) = nullptr;
};

// Runs the command line argv (element 0 the program) and returns the exit code to end with.
// Shows the usage text for bad options and a help request.
int RunCommandLineMode(const QStringList& argv, CActivityLog& log, const CommandLineWindow& window = {});

// Ends the process with code after flushing the standard streams; nothing else is torn down.
[[noreturn]] void EndProcess(int code);
