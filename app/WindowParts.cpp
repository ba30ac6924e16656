/*
 * Fills the table of GUI functions that LinkedWindowParts hands out. These create the
 * QApplication, install an on-screen prompter held in a file-level pointer, run the main dialog,
 * and close help windows and remove the prompter in Finish. The table is built once, on the first
 * call.
 */
#include "app/WindowParts.h"

#include "about/HtmlHelp.h"
#include "app/OpenWithServer.h"
#include "app/RodaravEdovDlg.h"
#include "platform/GuiPrompter.h"
#include "platform/Prompt.h"

#include <QApplication>
#include <memory>

namespace {

// Owned here, while SetPrompter gets only the raw pointer. Finish therefore unregisters it before
// resetting.
std::unique_ptr<platform::GuiPrompter> g_screenPrompter;

QCoreApplication* CreateApplication(int& argc, char** argv) {
    return new QApplication(argc, argv);
}

void StartScreenPrompter() {
    g_screenPrompter = std::make_unique<platform::GuiPrompter>();
    platform::SetPrompter(g_screenPrompter.get());
    platform::SetInteractive(true);
}

void RunMainDialog(const QStringList& arguments, const QStringList& filesToOpen) {
    CRodaravEdovDlg dialog(arguments);
    if (arguments.isEmpty()) {
        dialog.SetFilesToOpen(filesToOpen);
        // Later starts hand their files to this window (the caller holds the single-instance lock).
        COpenWithServer::ServeWindow(&dialog);
    }
    dialog.DoModal();
}

void Finish() {
    HtmlHelp(nullptr, QString(), HH_CLOSE_ALL); // a help window still open goes with the program
    if (g_screenPrompter) {
        platform::SetPrompter(nullptr);
        g_screenPrompter.reset();
    }
}

} // namespace

const WindowParts* LinkedWindowParts() {
    // A function-local static, built on first use, so the returned address stays valid for the
    // whole process.
    static const WindowParts parts = [] {
        WindowParts p;
        p.createApplication = CreateApplication;
        p.startScreenPrompter = StartScreenPrompter;
        p.runMainDialog = RunMainDialog;
        p.finish = Finish;
        return p;
    }();
    return &parts;
}
