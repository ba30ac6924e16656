#include "app/Application.h"
#include "app/OpenWith.h"
#include "app/WindowParts.h"
#include "core/Paths.h"
#include "engine/Conversion.h"
#include "engine/GhostscriptInstallations.h"
#include "engine/RenderWorker.h"
#include "platform/Display.h"
#include "platform/Folders.h"
#include "platform/SharedLibrary.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <csignal>
#include <memory>

namespace {

// The arguments after the program's name, every byte kept (a file name need not be UTF-8).
QStringList Arguments(int argc, char** argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << PathFromNative(QByteArray(argv[i]));
    return arguments;
}

// The command line the Qt library is given: the program's name alone, so that every argument is
// ours. Options the library would take for itself (-reverse, -style X, -platform X...)
// neither decide the mode nor vanish from the run. The library keeps a reference to both for the
// life of the program.
int g_libraryArgc = 1;
char g_programName[] = "pixolve";
char g_platformOption[] = "-platform";
char g_wayland[] = "wayland";
char* g_libraryArgv[] = {g_programName, nullptr, nullptr, nullptr};

// The window module: beside the program in the build folder, in the program's library folder when
// installed. It stays loaded for the life of the process (a command-line run with a window ends
// the process from inside it). Null, with why in problem, when it cannot be used.
const WindowParts* LoadWindowParts(QString& problem) {
    const QDir programFolder = QFileInfo(platform::ExecutablePath()).absoluteDir();
    const QString candidates[] = {
        programFolder.filePath(QString::fromLatin1(kWindowModuleName)),
        QDir::cleanPath(programFolder.filePath(QStringLiteral(RASTELLE_BIN_TO_LIBRARIES "/") +
                                               QString::fromLatin1(kWindowModuleName)))};
    static auto* module = new platform::SharedLibrary;
    for (const QString& path : candidates) {
        if (!QFileInfo::exists(path))
            continue;
        if (!module->Load(path)) {
            problem = module->ErrorText();
            return nullptr;
        }
        const auto entry = reinterpret_cast<const WindowParts* (*)()>(module->Symbol(kWindowPartsSymbol));
        const WindowParts* parts = entry ? entry() : nullptr;
        if (!parts || parts->version != WindowParts::kVersion) {
            problem = QStringLiteral("%1 belongs to another version of the program").arg(path);
            return nullptr;
        }
        return parts;
    }
    problem = QStringLiteral("%1 was not found").arg(candidates[1]);
    return nullptr;
}

// A command-line run that shows no window: its questions and the usage text go to standard error.
int RunWithoutWindow(const QStringList& arguments) {
    // The renderer loads Ghostscript while this process reads its settings and plans the output.
    ThisThreadsRenderWorker().StartEarly();
    QCoreApplication application(g_libraryArgc, g_libraryArgv);
    CRodaravEdovApp app(arguments);
    return app.Run();
}

} // namespace

int main(int argc, char** argv) {
    // A write past the file-size limit the program runs under (a quota, ulimit -f) fails with EFBIG
    // and is handled where it happens, instead of ending the program with SIGXFSZ.
    ::signal(SIGXFSZ, SIG_IGN);
    RegisterGhostscriptInstallations(); // the system's Ghostscript in the HKLM view, for every reader
    // Started as the renderer of another pixolve: nothing else happens in this process.
    if (int code = 0; RunAsRenderWorker(code))
        return code;
    QStringList arguments = Arguments(argc, argv);
    // Started by a file manager's "Open with": the arguments are files for the window's list, and
    // the program starts in window mode.
    QStringList filesToOpen;
    if (OpenWithAsked()) {
        filesToOpen = AbsolutePaths(arguments);
        arguments.clear();
    }
    const bool commandLine = !arguments.isEmpty();
    if (argc > 0 && argv[0])
        g_libraryArgv[0] = argv[0];
    // The library ends the process when it cannot open its display, so the display is tried first.
    // A platform chosen through QT_QPA_PLATFORM is the user's, in either mode.
    const platform::DisplayProbe display = platform::ProbeDisplay();
    const bool platformChosen = !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
    if (!platformChosen && display.server == platform::DisplayServer::None) {
        // Nobody could see a window: a conversion runs without one.
        if (commandLine)
            return RunWithoutWindow(arguments);
        SayOnStandardError(QStringLiteral("no display can be opened (%1), so the window cannot be shown.\n"
                                          "Convert on the command line instead, for example: "
                                          "pixolve -i document.pdf -o document.png")
                               .arg(display.problem));
        return 1;
    }
    // A window that runs already takes the files into its list, and this start ends before it has
    // loaded the window's libraries or touched the settings.
    if (!filesToOpen.isEmpty() && CRodaravEdovApp::HandOverToRunningWindow(filesToOpen))
        return 0;
    QString problem;
    const WindowParts* window = LoadWindowParts(problem);
    if (!window) {
        if (commandLine) {
            SayOnStandardError(
                QStringLiteral("the window cannot be shown (%1); converting without it.").arg(problem));
            return RunWithoutWindow(arguments);
        }
        SayOnStandardError(QStringLiteral("the window cannot be shown: %1.").arg(problem));
        return 1;
    }
    if (!platformChosen && display.server == platform::DisplayServer::Wayland) {
        // Only the Wayland compositor answers: the library's usual choice, X11, would not.
        g_libraryArgv[g_libraryArgc++] = g_platformOption;
        g_libraryArgv[g_libraryArgc++] = g_wayland;
    }
    const std::unique_ptr<QCoreApplication> application(
        window->createApplication(g_libraryArgc, g_libraryArgv));
    // Questions go on screen where there is one, otherwise to standard error with the safe answer.
    if (display.server != platform::DisplayServer::None)
        window->startScreenPrompter();
    int code = 0;
    {
        CRodaravEdovApp app(arguments, window);
        app.SetFilesToOpen(filesToOpen);
        code = app.Run();
    }
    window->finish();
    return code;
}
