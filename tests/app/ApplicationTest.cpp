#include "app/Application.h"
#include "app/WindowParts.h"
#include "platform/InstanceLock.h"
#include "platform/Prompt.h"
#include "platform/Registry.h"
#include "res/ResourceIds.h"
#include "settings/ConversionSettings.h"
#include "tests/support/TestSupport.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QFileInfo>
#include <QTableView>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

using namespace platform;

namespace {

// Closes the modal main window once it runs, answering Yes to the exit question; before that,
// runs whileOpen.
void CloseMainWindowWhenShown(ScriptedPrompter& prompter, std::function<void()> whileOpen = {}) {
    QTimer::singleShot(0, [&prompter, whileOpen] {
        QWidget* window = QApplication::activeModalWidget();
        ASSERT_NE(window, nullptr);
        if (whileOpen)
            whileOpen();
        prompter.Answer(IDYES);
        window->close();
    });
}

std::optional<std::uint32_t> StoredNumber(const char* name) {
    RegKey key;
    if (key.Open(Hive::CurrentUser, SettingsKeyPath()) != ERROR_SUCCESS)
        return std::nullopt;
    return key.QueryDword(QString::fromLatin1(name));
}

// The paths in the window's file list, top to bottom.
QStringList ListedPaths(QWidget* window) {
    const auto* list = window->findChild<QTableView*>(QString::number(res::IDC_FILELIST));
    if (!list)
        return {QStringLiteral("<no list>")};
    QStringList paths;
    for (int row = 0; row < list->model()->rowCount(); ++row)
        paths << list->model()->index(row, 1).data().toString();
    return paths;
}

class ApplicationTest : public ::testing::Test {
protected:
    void SetUp() override { g_settings = ConversionSettings{}; }
    testing_support::IsolatedEnvironment env;
    ScriptedPrompter prompter;
    ScopedPrompter scope{&prompter};
};

TEST_F(ApplicationTest, WindowRunLoadsDefaultsAndSavesWhatTheWindowLeftAtExit) {
    CloseMainWindowWhenShown(prompter, [] {
        // The defaults are in memory while the window runs; the Options dialog would change them.
        EXPECT_EQ(g_settings.JPGnQuanlity, 75);
        g_settings.nFileFormat = int(OutputFormat::Png);
    });
    CRodaravEdovApp app({}, LinkedWindowParts());
    EXPECT_EQ(app.Run(), 0);
    EXPECT_EQ(StoredNumber("nFileFormat"), 3u);
    EXPECT_EQ(StoredNumber("JPGnQuanlity"), 75u);
    RegKey key;
    ASSERT_EQ(key.Open(Hive::CurrentUser, SettingsKeyPath()), ERROR_SUCCESS);
    EXPECT_EQ(key.QueryString(QStringLiteral("bNotFirstRun")), QStringLiteral("TRUE"));
    EXPECT_EQ(prompter.unscriptedCount(), 0);
}

// A file manager's "Open with": the window opens with the files that are PDF files and exist in its
// list, as a drop would add them.
TEST_F(ApplicationTest, WindowOpensWithTheFilesItWasGiven) {
    const QString pdf = env.WriteFile(QStringLiteral("docs/a.pdf"), "%PDF-1.4\n");
    const QString text = env.WriteFile(QStringLiteral("docs/b.txt"), "text");
    const QString missing = env.root() + QStringLiteral("/docs/missing.pdf");
    QStringList listed;
    CloseMainWindowWhenShown(prompter,
                             [&listed] { listed = ListedPaths(QApplication::activeModalWidget()); });
    CRodaravEdovApp app({}, LinkedWindowParts());
    app.SetFilesToOpen({pdf, text, missing});
    EXPECT_EQ(app.Run(), 0);
    EXPECT_EQ(listed, QStringList{pdf});
}

TEST_F(ApplicationTest, RefusedStartTouchesNothing) {
    InstanceLock running;
    ASSERT_TRUE(running.Acquire(CRodaravEdovApp::InstanceName()));
    {
        CRodaravEdovApp window({}, LinkedWindowParts());
        EXPECT_EQ(window.Run(), 0);
    }
    {
        CRodaravEdovApp commandLine({QStringLiteral("-i"), QStringLiteral("a.pdf")}, LinkedWindowParts());
        EXPECT_EQ(commandLine.Run(), kExitNotConverted);
    }
    EXPECT_FALSE(QFileInfo::exists(env.hkcuPath()));
    EXPECT_TRUE(prompter.records().isEmpty());
    EXPECT_EQ(g_settings, ConversionSettings{});
}

// Command-line runs under RASTELLE_CONCURRENT=1 share the lock with each other only: a window, a
// run without the variable (or with another value than "1") and such a run beside a window are
// all refused, touching nothing.
TEST_F(ApplicationTest, OnlyCommandLineRunsUnderTheVariableShareTheLock) {
    struct Case {
        const char* what;
        InstanceLock::Mode held;
        std::optional<QByteArray> variable;
        bool commandLine;
        int exitCode;
    } const cases[] = {
        {"window beside side-by-side runs", InstanceLock::Mode::Shared, "1", false, 0},
        {"plain run beside side-by-side runs", InstanceLock::Mode::Shared, std::nullopt, true,
         kExitNotConverted},
        {"run with another value", InstanceLock::Mode::Shared, "true", true, kExitNotConverted},
        {"run with a blank after the 1", InstanceLock::Mode::Shared, "1 ", true, kExitNotConverted},
        {"side-by-side run beside a window", InstanceLock::Mode::Exclusive, "1", true, kExitNotConverted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing_support::ScopedEnv concurrent("RASTELLE_CONCURRENT", c.variable);
        InstanceLock running;
        ASSERT_TRUE(running.Acquire(CRodaravEdovApp::InstanceName(), c.held));
        CRodaravEdovApp app(c.commandLine ? QStringList{QStringLiteral("-i"), QStringLiteral("a.pdf")}
                                          : QStringList{},
                            LinkedWindowParts());
        EXPECT_EQ(app.Run(), c.exitCode);
    }
    EXPECT_FALSE(QFileInfo::exists(env.hkcuPath()));
    EXPECT_TRUE(prompter.records().isEmpty());
    EXPECT_EQ(g_settings, ConversionSettings{});
}

} // namespace
