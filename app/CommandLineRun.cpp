#include "app/CommandLineRun.h"

#include "app/CommandUsage.h"
#include "core/ActivityLog.h"
#include "core/CommandLine.h"
#include "core/Paths.h"
#include "engine/Conversion.h"
#include "engine/GhostscriptLocator.h"
#include "settings/ConversionSettings.h"

#include <QWidget>
#include <cstdio>
#include <cstdlib>

bool ConvertFromCommandLine(const ConversionJob& job, QWidget* owner, CActivityLog& log) {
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

int RunCommandLineMode(const QStringList& arguments, QWidget* owner, CActivityLog& log) {
    QStringList argv = arguments;
    int argc = int(argv.size());
    CommandLineOptions options;
    const bool parsed = ParseArgs(argc, argv, options);
    if (!parsed || options.bShowUsage) {
        CCommandUsage::Show(owner, UsageText());
        return kExitUsage;
    }
    if (owner) {
        // A window never shown is not minimised by showMinimized() on every window manager: it is
        // shown, then asked to be iconic.
        owner->show();
        owner->setWindowState(owner->windowState() | Qt::WindowMinimized);
    }
    if (options.szSourceFile.isEmpty())
        return kExitConverted;
    if (!FileExists(options.szSourceFile)) {
        CCommandUsage::Show(owner, SourceMissingText());
        return kExitSourceUnreadable;
    }
    if (!ConvertFromCommandLine(CommandLineJob(options, g_settings), owner, log))
        return kExitNotConverted;
    return kExitConverted;
}

void EndProcess(int code) {
    std::fflush(stdout);
    std::fflush(stderr);
    std::exit(code);
}
