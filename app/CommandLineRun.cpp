#include "CommandLineRun.h"

#include "ActivityLog.h"
#include "CommandLine.h"
#include "CommandUsage.h"
#include "Conversion.h"
#include "GhostscriptLocator.h"
#include "Paths.h"

#include <QWidget>
#include <cstdio>
#include <cstdlib>

bool ConvertFromCommandLine(const QString& source, QWidget* owner, CActivityLog& log,
                            const QString& destination) {
    if (!EnsureGhostscript(owner)) {
        SayOnStandardError(QStringLiteral("no Ghostscript library was found; nothing was converted."));
        return false;
    }
    if (source.isEmpty())
        return false;
    QString output = destination;
    OutputReplacement replacement;
    QString why;
    if (!PrepareOutputPath(output, source, owner, &replacement, &why)) {
        SayOnStandardError(QStringLiteral("%1 was not converted: %2").arg(source, why));
        return false;
    }
    const int format = FormatFromExtension(output);
    bool converted = false;
    if (format > 0)
        converted = ConvertFile(output, source, format, &replacement, &why);
    else
        why = QStringLiteral("the output's extension names no known format");
    if (!converted)
        SayOnStandardError(QStringLiteral("%1 was not converted: %2").arg(source, why));
    log.Write(ResultLine(source, output, converted));
    return converted;
}

int RunCommandLineMode(const QStringList& arguments, QWidget* owner, CActivityLog& log) {
    bCommandLineMode = true;
    QStringList argv = arguments;
    int argc = int(argv.size());
    const bool parsed = ParseArgs(argc, argv, g_commandLineOptions);
    if (!parsed || g_commandLineOptions.bShowUsage) {
        CCommandUsage::Show(owner, UsageText());
        return kExitUsage;
    }
    if (owner) {
        // A window never shown is not minimised by showMinimized() on every window manager: it is
        // shown, then asked to be iconic.
        owner->show();
        owner->setWindowState(owner->windowState() | Qt::WindowMinimized);
    }
    if (g_commandLineOptions.szSourceFile.isEmpty())
        return kExitConverted;
    if (!FileExists(g_commandLineOptions.szSourceFile)) {
        CCommandUsage::Show(owner, SourceMissingText());
        return kExitSourceUnreadable;
    }
    if (!ConvertFromCommandLine(g_commandLineOptions.szSourceFile, owner, log,
                                g_commandLineOptions.szDestFile))
        return kExitNotConverted;
    return kExitConverted;
}

void EndProcess(int code) {
    std::fflush(stdout);
    std::fflush(stderr);
    std::exit(code);
}
