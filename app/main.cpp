#include "Application.h"
#include "Folders.h"
#include "GuiPrompter.h"
#include "HtmlHelp.h"
#include "RenderWorker.h"

#include <QApplication>
#include <QCoreApplication>
#include <cstdio>
#include <memory>

namespace {

QStringList Arguments() {
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    return arguments;
}

} // namespace

int main(int argc, char** argv) {
    // Started as the renderer of another pixolve: nothing else happens in this process.
    if (int code = 0; RunAsRenderWorker(code))
        return code;
    const bool commandLine = argc > 1;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !platform::DisplayAvailable()) {
        if (commandLine) {
            // Nobody could see a window: the conversion runs without one, its questions and the
            // usage text go to standard error.
            QCoreApplication application(argc, argv);
            CRodaravEdovApp app(Arguments(), true);
            return app.Run();
        }
        std::fputs("pixolve: no display found (neither DISPLAY nor WAYLAND_DISPLAY is set), so the window "
                   "cannot be shown.\nConvert on the command line instead, for example: "
                   "pixolve -i document.pdf -o document.png\n",
                   stderr);
        return 1;
    }
    QApplication application(argc, argv);
    // Questions go on screen where there is one, otherwise to standard error with the safe answer.
    std::unique_ptr<platform::GuiPrompter> screenPrompter;
    if (platform::DisplayAvailable()) {
        screenPrompter = std::make_unique<platform::GuiPrompter>();
        platform::SetPrompter(screenPrompter.get());
        platform::SetInteractive(true);
    }
    CRodaravEdovApp app(Arguments());
    const int code = app.Run();
    HtmlHelp(nullptr, QString(), HH_CLOSE_ALL); // a help window still open goes with the program
    platform::SetPrompter(nullptr);
    return code;
}
