#include "about/HtmlHelp.h"
#include "app/Application.h"
#include "core/Paths.h"
#include "engine/GhostscriptInstallations.h"
#include "engine/RenderWorker.h"
#include "platform/Display.h"
#include "platform/GuiPrompter.h"

#include <QApplication>
#include <QCoreApplication>
#include <csignal>
#include <cstdio>
#include <memory>

namespace {

// The arguments after the program's name, every byte kept (a file name need not be UTF-8).
QStringList Arguments(int argc, char** argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << PathFromNative(QByteArray(argv[i]));
    return arguments;
}

// The command line the GUI library is given: the program's name alone, so that every argument is
// ours. Options the library would take for itself (-reverse, -style X, -platform X...)
// neither decide the mode nor vanish from the run. The library keeps a reference to both for the
// life of the program.
int g_libraryArgc = 1;
char g_programName[] = "pixolve";
char g_platformOption[] = "-platform";
char g_wayland[] = "wayland";
char* g_libraryArgv[] = {g_programName, nullptr, nullptr, nullptr};

} // namespace

int main(int argc, char** argv) {
    // A write past the file-size limit the program runs under (a quota, ulimit -f) fails with EFBIG
    // and is handled where it happens, instead of ending the program with SIGXFSZ.
    ::signal(SIGXFSZ, SIG_IGN);
    RegisterGhostscriptInstallations(); // the system's Ghostscript in the HKLM view, for every reader
    // Started as the renderer of another pixolve: nothing else happens in this process.
    if (int code = 0; RunAsRenderWorker(code))
        return code;
    const QStringList arguments = Arguments(argc, argv);
    const bool commandLine = !arguments.isEmpty();
    if (argc > 0 && argv[0])
        g_libraryArgv[0] = argv[0];
    // The library ends the process when it cannot open its display, so the display is tried first.
    // A platform chosen through QT_QPA_PLATFORM is the user's, in either mode.
    const platform::DisplayProbe display = platform::ProbeDisplay();
    const bool platformChosen = !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
    if (!platformChosen && display.server == platform::DisplayServer::None) {
        if (commandLine) {
            // Nobody could see a window: the conversion runs without one, its questions and the
            // usage text go to standard error.
            QCoreApplication application(g_libraryArgc, g_libraryArgv);
            CRodaravEdovApp app(arguments, true);
            return app.Run();
        }
        const QByteArray text = "pixolve: no display can be opened (" + display.problem.toLocal8Bit() +
                                "), so the window cannot be shown.\nConvert on the command line instead, "
                                "for example: pixolve -i document.pdf -o document.png\n";
        std::fwrite(text.constData(), 1, size_t(text.size()), stderr);
        return 1;
    }
    if (!platformChosen && display.server == platform::DisplayServer::Wayland) {
        // Only the Wayland compositor answers: the library's usual choice, X11, would not.
        g_libraryArgv[g_libraryArgc++] = g_platformOption;
        g_libraryArgv[g_libraryArgc++] = g_wayland;
    }
    QApplication application(g_libraryArgc, g_libraryArgv);
    // Questions go on screen where there is one, otherwise to standard error with the safe answer.
    std::unique_ptr<platform::GuiPrompter> screenPrompter;
    if (display.server != platform::DisplayServer::None) {
        screenPrompter = std::make_unique<platform::GuiPrompter>();
        platform::SetPrompter(screenPrompter.get());
        platform::SetInteractive(true);
    }
    CRodaravEdovApp app(arguments);
    const int code = app.Run();
    HtmlHelp(nullptr, QString(), HH_CLOSE_ALL); // a help window still open goes with the program
    platform::SetPrompter(nullptr);
    return code;
}
