// pixolve on a real X server with a window manager, seen and answered as a user does: its windows
// are found by title (xdotool), a dialog's text is selected with Ctrl+A and read back from the X
// selection (xclip), the main window's state is read from the window manager's record (xprop), and
// keys are pressed on the window in front. Also the display probe against a real server and socket.
#include "platform/Display.h"
#include "core/CommandLine.h"
#include "tests/support/TestSupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using platform::DisplayServer;
using testing_support::IsolatedEnvironment;
using testing_support::ScopedEnv;

namespace {

const char kDisplayVariable[] = "RASTELLE_TEST_DISPLAY";
const QString kUsageTitle = QStringLiteral("Command line usage");
const QString kMainTitle = QStringLiteral("Rastelle");
const QString kNoGhostscriptTitle = QStringLiteral("No Free Ferrule Driver found");

QString TestDisplay() {
    return qEnvironmentVariable(kDisplayVariable);
}

// Runs an X tool against the test display: its standard output, or nothing when it failed or did
// not end within ten seconds.
std::optional<QByteArray> Tool(const QString& program, const QStringList& arguments) {
    QProcess tool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), TestDisplay());
    tool.setProcessEnvironment(environment);
    tool.start(program, arguments);
    if (!tool.waitForFinished(10000)) {
        tool.kill();
        tool.waitForFinished();
        return std::nullopt;
    }
    if (tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        return std::nullopt;
    return tool.readAllStandardOutput();
}

class OnXServer : public ::testing::Test {
protected:
    void SetUp() override {
        if (TestDisplay().isEmpty())
            GTEST_SKIP() << kDisplayVariable
                         << " names no X server; scripts/test.sh starts Xvfb with a window manager for "
                            "these tests";
        ASSERT_TRUE(QDir().mkpath(work));
    }

    void TearDown() override {
        if (pixolve.state() != QProcess::NotRunning) {
            pixolve.kill();
            pixolve.waitForFinished();
        }
    }

    // pixolve on the test display, with these variables added; a recording xdg-open is first on
    // the path.
    void Start(const QStringList& arguments, const QList<std::pair<QString, QString>>& variables = {}) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "RASTELLE_GS_SHARE"})
            environment.remove(QString::fromLatin1(name));
        environment.insert(QStringLiteral("DISPLAY"), TestDisplay());
        for (const auto& [name, value] : variables)
            environment.insert(name, value);
        const QString opener =
            env.WriteFile(QStringLiteral("bin/xdg-open"),
                          "#!/bin/sh\necho \"$@\" >> '" + QFile::encodeName(opened) + "'\n");
        QFile::setPermissions(opener, QFile::permissions(opener) | QFileDevice::ExeOwner);
        environment.insert(QStringLiteral("PATH"),
                           env.root() + QStringLiteral("/bin:") + environment.value(QStringLiteral("PATH")));
        pixolve.setProcessEnvironment(environment);
        pixolve.setWorkingDirectory(work);
        pixolve.start(QStringLiteral(PIXOLVE_PATH), arguments);
        ASSERT_TRUE(pixolve.waitForStarted(30000));
    }

    // The windows of the running pixolve with this title; visible: only those on the screen.
    QStringList Windows(const QString& title, bool visible) const {
        QStringList arguments{QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--pid"),
                              QString::number(pixolve.processId())};
        if (visible)
            arguments << QStringLiteral("--onlyvisible");
        arguments << QStringLiteral("--name") << QLatin1Char('^') + title + QLatin1Char('$');
        const std::optional<QByteArray> found = Tool(QStringLiteral("xdotool"), arguments);
        return found ? QString::fromLatin1(*found).split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                     : QStringList();
    }

    // Waits, while pixolve runs, until a window with this title is on the screen; its id, or
    // empty when none came within half a minute.
    QString WaitForWindow(const QString& title) {
        const QDeadlineTimer deadline(30000);
        while (!deadline.hasExpired() && pixolve.state() == QProcess::Running) {
            const QStringList found = Windows(title, true);
            if (!found.isEmpty())
                return found.first();
            pixolve.waitForFinished(50); // the pause between looks, cut short when pixolve ends
        }
        return {};
    }

    // Brings the window to the front and presses the keys there, as a user at the keyboard does.
    static void Press(const QString& window, const char* keys) {
        EXPECT_TRUE(
            Tool(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"),
                                             window, QStringLiteral("key"), QString::fromLatin1(keys)}))
            << "no key press reached window " << window.toStdString();
    }

    // Selects the whole text of the window's focused field with Ctrl+A and reads it back from the
    // X selection, waiting until it is the expected text; the text last read otherwise.
    static QString SelectedText(const QString& window, const QString& expected) {
        Press(window, "ctrl+a");
        const QDeadlineTimer deadline(10000);
        QString text;
        do {
            const std::optional<QByteArray> selection =
                Tool(QStringLiteral("xclip"),
                     {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("primary")});
            text = selection ? QString::fromUtf8(*selection) : QString();
        } while (text != expected && !deadline.hasExpired());
        return text;
    }

    // The state the window manager has given the window ("Normal", "Iconic"...).
    static QString WindowState(const QString& window) {
        const std::optional<QByteArray> property =
            Tool(QStringLiteral("xprop"), {QStringLiteral("-id"), window, QStringLiteral("WM_STATE")});
        const qsizetype at = property ? property->indexOf("window state: ") : -1;
        if (at < 0)
            return QStringLiteral("none");
        return QString::fromLatin1(property->mid(at + 14).split('\n').first());
    }

    // pixolve's exit code once it has ended; -1 when it did not end normally within a minute.
    int ExitCode() {
        if (!pixolve.waitForFinished(60000) || pixolve.exitStatus() != QProcess::NormalExit)
            return -1;
        return pixolve.exitCode();
    }

    IsolatedEnvironment env;
    const QString work = env.root() + QStringLiteral("/work");
    const QString opened = env.root() + QStringLiteral("/opened.txt"); // what xdg-open was asked to open
    const QString sample = testing_support::SourceDir() + QStringLiteral("/samples/sample.pdf");
    QProcess pixolve;
};

// ---- The dialogs of the command line ----

struct DialogCase {
    const char* name;
    QStringList arguments;
    QString text; // what the dialog shows
    int exitCode;
    bool windowShown; // the main window is there, minimised, while the dialog waits
};

void PrintTo(const DialogCase& c, std::ostream* os) {
    *os << c.name;
}

const DialogCase kDialogCases[] = {
    {"Usage", {"-h"}, UsageText().replace(QStringLiteral("\r\n"), QStringLiteral("\n")), 253, false},
    {"MissingSource", {"-i", "missing.pdf"}, QStringLiteral("The source file doesn't exist.\n"), 255, true},
};

class CommandLineDialog : public OnXServer, public ::testing::WithParamInterface<DialogCase> {};

TEST_P(CommandLineDialog, ShowsItsTextAndTheRunEndsWhenItIsClosed) {
    const DialogCase& c = GetParam();
    Start(c.arguments);
    const QString dialog = WaitForWindow(kUsageTitle);
    ASSERT_FALSE(dialog.isEmpty()) << "no dialog \"" << kUsageTitle.toStdString() << "\" came";
    EXPECT_EQ(SelectedText(dialog, c.text), c.text);
    if (c.windowShown) {
        const QStringList mainWindows = Windows(kMainTitle, false);
        ASSERT_EQ(mainWindows.size(), 1);
        EXPECT_EQ(WindowState(mainWindows.first()), QStringLiteral("Iconic"));
    } else {
        EXPECT_TRUE(Windows(kMainTitle, true).isEmpty());
    }
    EXPECT_EQ(pixolve.state(), QProcess::Running) << "the run did not wait for the dialog";
    Press(dialog, "Return");
    EXPECT_EQ(ExitCode(), c.exitCode);
}

INSTANTIATE_TEST_SUITE_P(Runs, CommandLineDialog, ::testing::ValuesIn(kDialogCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(OnXServer, MissingGhostscriptIsAskedWithTheMainWindowMinimisedAndNoConvertsNothing) {
    // No tallow.ini in the isolated system folder, and no installation under an empty share folder.
    const QString share = env.root() + QStringLiteral("/no-ghostscript");
    ASSERT_TRUE(QDir().mkpath(share));
    Start({QStringLiteral("-i"), sample, QStringLiteral("-o"), QStringLiteral("out.png")},
          {{QStringLiteral("RASTELLE_GS_SHARE"), share}});
    const QString question = WaitForWindow(kNoGhostscriptTitle);
    ASSERT_FALSE(question.isEmpty()) << "no question \"" << kNoGhostscriptTitle.toStdString() << "\" came";
    const QStringList mainWindows = Windows(kMainTitle, false);
    ASSERT_EQ(mainWindows.size(), 1);
    EXPECT_EQ(WindowState(mainWindows.first()), QStringLiteral("Iconic"));
    EXPECT_EQ(pixolve.state(), QProcess::Running) << "the run did not wait for the answer";
    Press(question, "Escape"); // the question's No
    EXPECT_EQ(ExitCode(), 254);
    EXPECT_FALSE(QFile::exists(opened));
    EXPECT_FALSE(QFile::exists(work + QStringLiteral("/out.png")));
}

TEST_F(OnXServer, ConversionWritesItsFileAndEnds) {
    Start({QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"),
           QStringLiteral("-i"), sample, QStringLiteral("-o"), QStringLiteral("out.png")});
    EXPECT_EQ(ExitCode(), 0) << pixolve.readAllStandardError().toStdString();
    EXPECT_EQ(testing_support::ReadFile(work + QStringLiteral("/out.png")).left(4), QByteArray("\x89PNG"));
}

TEST_F(OnXServer, ProbeFindsTheXServer) {
    ScopedEnv display("DISPLAY", TestDisplay().toLocal8Bit());
    const platform::DisplayProbe probe = platform::ProbeDisplay();
    EXPECT_EQ(probe.server, DisplayServer::X11) << probe.problem.toStdString();
}

// ---- The probe without an X server ----

// A Unix socket that accepts connections for the life of the object, as a Wayland compositor's.
class ListeningSocket {
public:
    explicit ListeningSocket(const QString& path) : m_fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
        m_listening = m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                      ::listen(m_fd, 4) == 0;
    }
    ~ListeningSocket() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool listening() const { return m_listening; }

private:
    int m_fd;
    bool m_listening = false;
};

TEST(DisplayProbe, FindsWhatAnswersAndOtherwiseSaysWhatWasTried) {
    IsolatedEnvironment env;
    const QString socket = env.runtimeDir() + QStringLiteral("/wayland-test");
    ListeningSocket compositor(socket);
    ASSERT_TRUE(compositor.listening());
    const QString deadX = QStringLiteral(":65000");
    ASSERT_FALSE(QFile::exists(QStringLiteral("/tmp/.X11-unix/X65000")));
    const struct {
        const char* what;
        std::optional<QByteArray> display;
        std::optional<QByteArray> wayland;
        DisplayServer server;
        QString problemNames; // part of the problem text when nothing answers
    } cases[] = {
        {"nothing set", std::nullopt, std::nullopt, DisplayServer::None, QStringLiteral("DISPLAY")},
        {"X display that is not there", deadX.toLatin1(), std::nullopt, DisplayServer::None, deadX},
        {"Wayland socket in the runtime folder", std::nullopt, "wayland-test", DisplayServer::Wayland, {}},
        {"Wayland socket by full path",
         deadX.toLatin1(),
         QFile::encodeName(socket),
         DisplayServer::Wayland,
         {}},
        {"Wayland socket that is not there", std::nullopt, "wayland-gone", DisplayServer::None,
         QStringLiteral("wayland-gone")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedEnv display("DISPLAY", c.display);
        ScopedEnv wayland("WAYLAND_DISPLAY", c.wayland);
        const platform::DisplayProbe probe = platform::ProbeDisplay();
        EXPECT_EQ(probe.server, c.server);
        EXPECT_EQ(probe.problem.isEmpty(), c.server != DisplayServer::None);
        EXPECT_TRUE(probe.problem.contains(c.problemNames)) << probe.problem.toStdString();
    }
}

} // namespace
