// Starting pixolve as a process: first run, the single-instance rule, a crash of the running copy,
// and the choice of mode with and without a usable display.
#include "platform/Registry.h"
#include "tests/support/TestSupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>

using namespace platform;
using testing_support::IsolatedEnvironment;

namespace {

const QString kOptionKey = QStringLiteral("Software\\Quillworks\\zovodarevu\\Option");

// The environment of a pixolve started by a test: no display, Qt's offscreen platform for the window.
QProcessEnvironment ProgramEnvironment() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return environment;
}

std::unique_ptr<QProcess> Start(const QStringList& arguments, const QProcessEnvironment& environment) {
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(environment);
    process->start(QStringLiteral(PIXOLVE_PATH), arguments);
    EXPECT_TRUE(process->waitForStarted(10000));
    return process;
}

// Waits, while the process lives, until the settings key of a first run is complete in HKCU.reg.
bool WaitForFirstRunWrites(const IsolatedEnvironment& env, QProcess& process) {
    QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired()) {
        RegHiveData hive;
        if (ReadHiveFile(env.hkcuPath(), Hive::CurrentUser, &hive)) {
            const int key = hive.FindKey(kOptionKey);
            if (key >= 0 && hive.keys[key].FindValue(QStringLiteral("TIFFnResolution")))
                return true;
        }
        if (process.state() != QProcess::Running || process.waitForFinished(20))
            return false;
    }
    return false;
}

void Kill(QProcess& process) {
    ::kill(pid_t(process.processId()), SIGKILL);
    process.waitForFinished(10000);
}

TEST(Startup, FirstRunWritesDefaultsAndASecondCopyEndsAtOnceChangingNothing) {
    IsolatedEnvironment env;
    const QProcessEnvironment environment = ProgramEnvironment();
    auto first = Start({}, environment);
    ASSERT_TRUE(WaitForFirstRunWrites(env, *first));

    RegHiveData hive;
    ASSERT_TRUE(ReadHiveFile(env.hkcuPath(), Hive::CurrentUser, &hive));
    const RegKeyData& key = hive.keys[hive.FindKey(kOptionKey)];
    ASSERT_NE(key.FindValue(QStringLiteral("bNotFirstRun")), nullptr);
    EXPECT_EQ(key.FindValue(QStringLiteral("bNotFirstRun"))->type, REG_SZ);
    EXPECT_EQ(TextOfWideData(key.FindValue(QStringLiteral("bNotFirstRun"))->data), QStringLiteral("TRUE"));
    EXPECT_EQ(key.FindValue(QStringLiteral("JPGnQuanlity"))->type, REG_DWORD);
    EXPECT_EQ(TextOfWideData(key.FindValue(QStringLiteral("strFolder"))->data), env.documentsDir() + '/');
    const QByteArray before = testing_support::ReadFile(env.hkcuPath());
    const QDateTime modified = QFileInfo(env.hkcuPath()).lastModified();

    for (const QStringList& arguments :
         {QStringList{}, QStringList{QStringLiteral("-i"), QStringLiteral("x.pdf")}}) {
        auto second = Start(arguments, environment);
        ASSERT_TRUE(second->waitForFinished(20000));
        EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
        if (arguments.isEmpty()) {
            EXPECT_EQ(second->exitCode(), 0);
            EXPECT_TRUE(second->readAllStandardError().isEmpty());
        } else {
            EXPECT_EQ(second->exitCode(), 254);
            EXPECT_TRUE(second->readAllStandardError().contains(
                "Rastelle is already running; nothing was converted."));
        }
    }
    EXPECT_EQ(testing_support::ReadFile(env.hkcuPath()), before);
    EXPECT_EQ(QFileInfo(env.hkcuPath()).lastModified(), modified);
    EXPECT_EQ(first->state(), QProcess::Running);
    Kill(*first);
}

TEST(Startup, KilledCopyFreesTheLockForTheNextStart) {
    IsolatedEnvironment env;
    const QProcessEnvironment environment = ProgramEnvironment();
    auto first = Start({}, environment);
    ASSERT_TRUE(WaitForFirstRunWrites(env, *first));
    Kill(*first);

    // With the settings gone the next copy shows that it got past the lock by writing them again.
    ASSERT_TRUE(QFile::remove(env.hkcuPath()));
    auto next = Start({}, environment);
    EXPECT_TRUE(WaitForFirstRunWrites(env, *next));
    Kill(*next);
}

// ---- Displays that cannot be used, and options of the GUI library ----

// A display number that no X server uses here: neither its socket nor its lock file exists.
QString UnusedXDisplay() {
    for (int n = 1000;; ++n) {
        if (!QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)) &&
            !QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
            return QStringLiteral(":%1").arg(n);
    }
}

struct Surroundings {
    const char* name;
    QProcessEnvironment environment;
    QString display; // the display that cannot be reached, as the user gave it
};

// Where a command line must behave the same: no display at all, Qt's offscreen platform chosen
// explicitly, and display variables that name a display that is not there (a closed ssh connection,
// a display that has gone).
QList<Surroundings> EverySurroundings(const IsolatedEnvironment& env) {
    QProcessEnvironment none = ProgramEnvironment();
    none.remove(QStringLiteral("QT_QPA_PLATFORM"));
    QProcessEnvironment x11 = none;
    const QString display = UnusedXDisplay();
    x11.insert(QStringLiteral("DISPLAY"), display);
    QProcessEnvironment wayland = none;
    const QString socket = env.root() + QStringLiteral("/no-compositor");
    wayland.insert(QStringLiteral("WAYLAND_DISPLAY"), socket);
    return {{"no display", none, QString()},
            {"offscreen platform", ProgramEnvironment(), QString()},
            {"unreachable X display", x11, display},
            {"unreachable Wayland display", wayland, socket}};
}

struct Ended {
    bool finished = false;
    int exitCode = -1;
    QByteArray standardError;
};

// Runs pixolve in folder to its end; one still running after a minute is killed and reported so.
Ended RunToEnd(const QStringList& arguments, const QProcessEnvironment& environment, const QString& folder) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral(PIXOLVE_PATH), arguments);
    Ended ended;
    ended.finished = process.waitForFinished(60000);
    if (!ended.finished)
        Kill(process);
    else if (process.exitStatus() == QProcess::NormalExit)
        ended.exitCode = process.exitCode();
    ended.standardError = process.readAllStandardError();
    return ended;
}

TEST(Startup, WindowWithoutAUsableDisplayExplainsAndEndsWithOne) {
    IsolatedEnvironment env;
    for (const Surroundings& where : EverySurroundings(env)) {
        if (where.environment.contains(QStringLiteral("QT_QPA_PLATFORM")))
            continue; // a platform chosen explicitly is used
        SCOPED_TRACE(where.name);
        const Ended run = RunToEnd({}, where.environment, env.root());
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.standardError.contains("no display can be opened"))
            << run.standardError.toStdString();
        EXPECT_TRUE(run.standardError.contains(where.display.toLocal8Bit()))
            << run.standardError.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(env.hkcuPath()));
}

struct CommandLineCase {
    const char* name;
    QStringList arguments; // "SAMPLE" stands for the sample document
    int exitCode;
    QByteArray errorStart; // how standard error starts; empty: nothing is written there
    bool converted;        // out.png is written
};

void PrintTo(const CommandLineCase& c, std::ostream* os) {
    *os << c.name;
}

const CommandLineCase kCommandLineCases[] = {
    // Options of the GUI library are arguments like any other: they choose command-line mode.
    {"GuiLibraryOptionAlone", {"-reverse"}, 0, "", false},
    {"GuiLibraryOptionAsSource", {"-i", "-reverse"}, 255, "The source file doesn't exist.\n", false},
    {"GuiLibraryOptionWithValueAsSource",
     {"-i", "-style", "fusion"},
     255,
     "The source file doesn't exist.\n",
     false},
    {"Usage", {"-h"}, 253, "Usage: pixolve [Option]", false},
    {"Conversion", {"-f", "1", "-l", "1", "-i", "SAMPLE", "-o", "out.png"}, 0, "", true},
};

class CommandLineMode : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLineMode, EndsTheSameWithAnyDisplayOrNone) {
    const CommandLineCase& c = GetParam();
    IsolatedEnvironment env;
    const QString sample = testing_support::SourceDir() + QStringLiteral("/samples/sample.pdf");
    QStringList arguments = c.arguments;
    arguments.replaceInStrings(QRegularExpression(QStringLiteral("^SAMPLE$")), sample);
    for (const Surroundings& where : EverySurroundings(env)) {
        SCOPED_TRACE(where.name);
        const QString folder = env.root() + QStringLiteral("/work-") + QString::fromLatin1(where.name);
        ASSERT_TRUE(QDir().mkpath(folder));
        const Ended run = RunToEnd(arguments, where.environment, folder);
        ASSERT_TRUE(run.finished) << "still running after a minute";
        EXPECT_EQ(run.exitCode, c.exitCode) << run.standardError.toStdString();
        if (c.errorStart.isEmpty())
            EXPECT_TRUE(run.standardError.isEmpty()) << run.standardError.toStdString();
        else
            EXPECT_TRUE(run.standardError.startsWith(c.errorStart)) << run.standardError.toStdString();
        EXPECT_EQ(testing_support::ReadFile(folder + QStringLiteral("/out.png")).left(4),
                  c.converted ? QByteArray("\x89PNG") : QByteArray());
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, CommandLineMode, ::testing::ValuesIn(kCommandLineCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

namespace {

// ---- The window's code, loaded only where a window is shown ----

QStringList SampleConversion() {
    return {QStringLiteral("-f"), QStringLiteral("1"),
            QStringLiteral("-l"), QStringLiteral("1"),
            QStringLiteral("-i"), testing_support::SourceDir() + QStringLiteral("/samples/sample.pdf"),
            QStringLiteral("-o"), QStringLiteral("out.png")};
}

// The dynamic loader lists every library it opens, in pixolve and in its renderer: a conversion
// without a display opens the Ghostscript library and none of the GUI's.
TEST(Startup, CommandLineWithoutADisplayLoadsNoGuiLibrary) {
    IsolatedEnvironment env;
    QProcessEnvironment environment = ProgramEnvironment();
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("files"));
    const Ended run = RunToEnd(SampleConversion(), environment, env.root());
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(testing_support::ReadFile(env.root() + QStringLiteral("/out.png")).startsWith("\x89PNG"));
    static const QRegularExpression opened(
        QStringLiteral("file=(\\S+) \\[0\\];  needed by|file=(\\S+) \\[0\\];  dynamically loaded by"));
    QStringList libraries;
    for (const QString& line : QString::fromLocal8Bit(run.standardError).split(QLatin1Char('\n'))) {
        if (const QRegularExpressionMatch match = opened.match(line); match.hasMatch())
            libraries << QFileInfo(match.captured(1) + match.captured(2)).fileName();
    }
    EXPECT_TRUE(libraries.contains(QStringLiteral("libQt6Core.so.6"))) << libraries.join(' ').toStdString();
    EXPECT_TRUE(libraries.filter(QStringLiteral("libgs.so")).size() > 0) << libraries.join(' ').toStdString();
    // The Ghostscript library brings X11 for a device of its own; the GUI's own libraries stay out.
    for (const char* gui : {"libQt6Gui", "libQt6Widgets", "libQt6DBus", "libGL", "libEGL", "libxkbcommon",
                            "librastelle-window"})
        EXPECT_TRUE(libraries.filter(QLatin1String(gui)).isEmpty())
            << gui << ": " << libraries.join(' ').toStdString();
}

// pixolve copied without its window module: the window cannot be shown and says why; a command line
// says so too and converts without it.
TEST(Startup, WithoutItsWindowModule) {
    IsolatedEnvironment env;
    const QDir built = QFileInfo(QStringLiteral(PIXOLVE_PATH)).absoluteDir();
    const QString bin = env.root() + QStringLiteral("/bin");
    ASSERT_TRUE(QDir().mkpath(bin));
    for (const QString& name :
         built.entryList({QStringLiteral("pixolve"), QStringLiteral("librastelle-*.so")})) {
        if (name != QStringLiteral("librastelle-window.so")) {
            ASSERT_TRUE(QFile::copy(built.filePath(name), bin + QLatin1Char('/') + name));
        }
    }
    QFile(bin + QStringLiteral("/pixolve"))
        .setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcess process;
    process.setProcessEnvironment(ProgramEnvironment()); // the offscreen platform: a window could be shown
    process.setWorkingDirectory(env.root());
    process.start(bin + QStringLiteral("/pixolve"), {});
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 1);
    EXPECT_TRUE(process.readAllStandardError().startsWith("pixolve: the window cannot be shown: "));

    process.start(bin + QStringLiteral("/pixolve"), SampleConversion());
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 0);
    const QByteArray said = process.readAllStandardError();
    EXPECT_TRUE(said.startsWith("pixolve: the window cannot be shown (")) << said.constData();
    EXPECT_TRUE(said.contains("; converting without it.\n")) << said.constData();
    EXPECT_TRUE(testing_support::ReadFile(env.root() + QStringLiteral("/out.png")).startsWith("\x89PNG"));
}

} // namespace
