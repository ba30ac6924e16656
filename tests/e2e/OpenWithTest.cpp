// "Open with" from a file manager across processes: the real pixolve, started as the desktop entry
// starts it, hands its files to a window running in this process, or behaves as before when no window
// answers.
#include "app/OpenWith.h"
#include "app/Application.h"
#include "app/OpenWithServer.h"
#include "app/WindowParts.h"
#include "core/Paths.h"
#include "mainwnd/TBListGuiBaseDlg.h"
#include "platform/InstanceLock.h"
#include "tests/support/WindowDriver.h"

#include <QApplication>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <future>
#include <gtest/gtest.h>

#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace window_driver;
using testing_support::WaitFor;

namespace {

// The environment of a pixolve that the file manager starts: this test's per-user folders, no
// display, Qt's offscreen platform.
QProcessEnvironment OpenWithEnvironment() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QString::fromLatin1(kOpenWithVariable), QStringLiteral("1"));
    return environment;
}

struct Ended {
    bool finished = false;
    int exitCode = -1;
    QByteArray standardError;
};

// Runs pixolve in folder to its end while this thread goes on handling events: the window here
// answers on it. One still running after a minute is killed and reported so.
Ended RunPixolve(const QStringList& arguments, const QProcessEnvironment& environment,
                 const QString& folder) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral(PIXOLVE_PATH), arguments);
    Ended ended;
    ended.finished = WaitFor([&] { return process.state() == QProcess::NotRunning; }, 60000);
    if (!ended.finished) {
        process.kill();
        process.waitForFinished(10000);
    } else if (process.exitStatus() == QProcess::NormalExit) {
        ended.exitCode = process.exitCode();
    }
    ended.standardError = process.readAllStandardError();
    return ended;
}

// The libraries the dynamic loader opened, from its LD_DEBUG=files report.
QStringList LoadedLibraries(const QByteArray& report) {
    static const QRegularExpression opened(
        QStringLiteral("file=(\\S+) \\[0\\];  needed by|file=(\\S+) \\[0\\];  dynamically loaded by"));
    QStringList libraries;
    for (const QString& line : QString::fromLocal8Bit(report).split(QLatin1Char('\n'))) {
        if (const QRegularExpressionMatch match = opened.match(line); match.hasMatch())
            libraries << QFileInfo(match.captured(1) + match.captured(2)).fileName();
    }
    return libraries;
}

class OpenWith : public WindowTest {};

// The running window takes the files of a later start into its list (PDF files that exist, as a drop
// would), while that start loads no GUI library, touches no settings and ends with 0.
TEST_F(OpenWith, LaterStartHandsItsFilesToTheRunningWindow) {
    const QString pdf = MakeFile(Path(QStringLiteral("docs/a.pdf")));
    MakeFile(Path(QStringLiteral("docs/b.txt")), "text");
    QProcessEnvironment environment = OpenWithEnvironment();
    environment.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("files"));
    Ended later;
    QStringList listed;
    QByteArray settingsBefore, settingsAfter;
    WhenModal<CTBListGuiBaseDlg>([&](CTBListGuiBaseDlg* window) {
        settingsBefore = testing_support::ReadFile(env.hkcuPath());
        later = RunPixolve({QStringLiteral("a.pdf"), QStringLiteral("b.txt"), QStringLiteral("missing.pdf")},
                           environment, Path(QStringLiteral("docs")));
        settingsAfter = testing_support::ReadFile(env.hkcuPath());
        WaitFor([&] { return !ColumnTexts(window, 1).isEmpty(); });
        listed = ColumnTexts(window, 1);
        prompter.Answer(platform::IDYES);
        window->close();
    });
    CRodaravEdovApp app({}, LinkedWindowParts());
    EXPECT_EQ(app.Run(), 0);
    ASSERT_TRUE(later.finished);
    EXPECT_EQ(later.exitCode, 0);
    EXPECT_EQ(listed, QStringList{pdf});
    EXPECT_FALSE(settingsBefore.isEmpty());
    EXPECT_EQ(settingsAfter, settingsBefore);
    const QStringList libraries = LoadedLibraries(later.standardError);
    EXPECT_TRUE(libraries.contains(QStringLiteral("libQt6Core.so.6"))) << libraries.join(' ').toStdString();
    for (const char* gui : {"libQt6Gui", "libQt6Widgets", "librastelle-window"})
        EXPECT_TRUE(libraries.filter(QLatin1String(gui)).isEmpty()) << gui;
}

// A window whose batch goes on until the test lets it end.
class HeldBatchWindow : public CTBListGuiBaseDlg {
public:
    int ConvertAll(UPWorkerData*) override {
        (void)m_released.wait_for(std::chrono::seconds(60)); // a failed test still ends
        return 1;
    }
    void Release() { m_release.set_value(); }

private:
    std::promise<void> m_release;
    std::shared_future<void> m_released = m_release.get_future().share();
};

TEST_F(OpenWith, FilesHandedOverDuringABatchAreAddedWhenItEnds) {
    const QString first = MakeFile(Path(QStringLiteral("docs/a.pdf")));
    const QString later = MakeFile(Path(QStringLiteral("docs/b.pdf")));
    platform::InstanceLock lock; // as the window's start holds it
    ASSERT_TRUE(lock.Acquire(CRodaravEdovApp::InstanceName()));
    HeldBatchWindow window;
    RunWindow(window, [&] {
        ASSERT_NE(COpenWithServer::ServeWindow(&window), nullptr);
        window.AddFile(first);
        window.RefreshList();
        Ended handedOver;
        QStringList duringBatch;
        DuringModal(
            [&] {
                window.OnConvert();
                return 0;
            },
            [&] {
                handedOver = RunPixolve({later}, OpenWithEnvironment(), work);
                duringBatch = ColumnTexts(&window, 1);
                window.Release();
            });
        EXPECT_EQ(handedOver.exitCode, 0);
        EXPECT_EQ(duringBatch, QStringList{first});
        EXPECT_EQ(ColumnTexts(&window, 1), (QStringList{first, later}));
    });
}

// When the lock's holder does not answer (a command-line run, or a killed window's socket), the start
// is the window start it would be without the files: refused in silence, or without a display, told
// so with 1. Either way it touches no settings.
TEST_F(OpenWith, WithoutAWindowToAnswerTheStartIsAPlainWindowStart) {
    MakeFile(Path(QStringLiteral("a.pdf")));
    platform::InstanceLock lock;
    ASSERT_TRUE(lock.Acquire(CRodaravEdovApp::InstanceName()));
    ASSERT_TRUE(testing_support::LeaveStaleSocket(OpenWithSocketPath()));
    QProcessEnvironment noDisplay = OpenWithEnvironment();
    noDisplay.remove(QStringLiteral("QT_QPA_PLATFORM"));
    const struct {
        const char* what;
        QProcessEnvironment environment;
        int exitCode;
        QByteArray said;
    } cases[] = {
        {"offscreen platform", OpenWithEnvironment(), 0, ""},
        {"no display", noDisplay, 1, "pixolve: no display can be opened"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Ended run = RunPixolve({QStringLiteral("a.pdf")}, c.environment, work);
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_TRUE(c.said.isEmpty() ? run.standardError.isEmpty() : run.standardError.startsWith(c.said))
            << run.standardError.constData();
    }
    EXPECT_FALSE(QFileInfo::exists(env.hkcuPath()));
}

} // namespace
