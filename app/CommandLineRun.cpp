/*
 * Runs one conversion from a command line and turns its outcome into an exit code.
 * RunCommandLineMode parses the arguments, shows the usage text for bad options or a help request,
 * checks that the source exists and then hands the job to ConvertFromCommandLine.
 * ConvertFromCommandLine checks for Ghostscript first and reports any failure on standard error.
 * EndProcess ends the process at once, after leaving this thread's render worker to end with it.
 */
#include "app/CommandLineRun.h"

#include "core/ActivityLog.h"
#include "core/CommandLine.h"
#include "core/Paths.h"
#include "engine/Conversion.h"
#include "engine/GhostscriptLocator.h"
#include "engine/RenderWorker.h"
#include "settings/ConversionSettings.h"

#include <cstdio>
#include <cstdlib>

bool ConvertFromCommandLine(const ConversionJob& job, QObject* owner, CActivityLog& log) {
    if (!EnsureGhostscript(owner)) {
        SayOnStandardError(QStringLiteral("no Ghostscript library was found; nothing was converted."));
        return false;
    }
    if (job.source.isEmpty())
        return false;
    const ConversionResult result = ConvertOne(job, owner, log);
    if (result.outcome != ConversionResult::Converted)
        SayOnStandardError(QStringLiteral("%1 was not converted: %2")
                               .arg(ShownPath(PathFromNative(job.source)), result.reason));
    return result.outcome == ConversionResult::Converted;
}

void WriteUsage(QObject*, const QString& text) {
    QString plain = text;
    // Windows line ends become single newlines, so standard error gets one line end per line.
    const QByteArray bytes = plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

int RunCommandLineMode(const QStringList& arguments, CActivityLog& log, const CommandLineWindow& window) {
    QObject* const owner = window.owner;
    QStringList argv = arguments;
    int argc = int(argv.size());
    CommandLineOptions options;
    const bool parsed = ParseArgs(argc, argv, options);
    if (!parsed || options.bShowUsage) {
        window.showUsage(owner, UsageText());
        return kExitUsage;
    }
    // The window is shown minimised only once the options have parsed, and before any conversion
    // starts.
    if (window.showMinimised)
        window.showMinimised(owner);
    // With no source given there is nothing to convert, and the run counts as converted.
    if (options.szSourceFile.isEmpty())
        return kExitConverted;
    if (!FileExists(options.szSourceFile)) {
        window.showUsage(owner, SourceMissingText());
        return kExitSourceUnreadable;
    }
    // The job is built from the parsed options together with the global settings.
    if (!ConvertFromCommandLine(CommandLineJob(options, g_settings), owner, log))
        return kExitNotConverted;
    return kExitConverted;
}

void EndProcess(int code) {
    ThisThreadsRenderWorker().LeaveToEndWithProcess();
    // Both streams are flushed explicitly before std::exit ends the process.
    std::fflush(stdout);
    std::fflush(stderr);
    std::exit(code);
}
