// Starting pixolve as a process: first run, the single-instance rule, and a crash of the running copy.
#include "Registry.h"
#include "TestSupport.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>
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

TEST(Startup, WindowWithoutDisplayExplainsAndEndsWithOne) {
    IsolatedEnvironment env;
    QProcessEnvironment environment = ProgramEnvironment();
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    auto process = Start({}, environment);
    ASSERT_TRUE(process->waitForFinished(20000));
    EXPECT_EQ(process->exitCode(), 1);
    EXPECT_TRUE(process->readAllStandardError().contains("no display"));
    EXPECT_FALSE(QFileInfo::exists(env.hkcuPath()));
}

} // namespace
