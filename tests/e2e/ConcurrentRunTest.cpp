// Command-line runs side by side under RASTELLE_CONCURRENT=1: they share the instance lock, each
// converts its own file, the activity log gets every result line whole, and settings that are
// there are only read. A copy holding the lock alone (a window) keeps them out.
#include "platform/InstanceLock.h"
#include "platform/Registry.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QProcess>
#include <QSet>
#include <QtEndian>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace platform;
using testing_support::IsolatedEnvironment;
using testing_support::ReadFile;

namespace {

const QString kOptionKey = QStringLiteral("Software\\Quillworks\\zovodarevu\\Option");
const QString kLockName = QStringLiteral("zovodarevu");
constexpr int kRuns = 8;
// Long enough for a slow sanitizer build with every run on two cores; a run still going then hangs.
constexpr int kRunTimeoutMs = 300000;

// A command-line run without a display, allowed to go side by side.
QProcessEnvironment ConcurrentEnvironment() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "RASTELLE_GS_SHARE"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("RASTELLE_CONCURRENT"), QStringLiteral("1"));
    return environment;
}

std::unique_ptr<QProcess> StartPixolve(const QStringList& arguments) {
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(ConcurrentEnvironment());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->start(QStringLiteral(PIXOLVE_PATH), arguments);
    return process;
}

struct Ended {
    bool finished = false;
    int exitCode = -1;
    QByteArray standardError;
};

Ended WaitToEnd(QProcess& process) {
    Ended ended;
    ended.finished = process.waitForStarted(30000) && process.waitForFinished(kRunTimeoutMs) &&
                     process.exitStatus() == QProcess::NormalExit;
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(30000);
    }
    ended.exitCode = ended.finished ? process.exitCode() : -1;
    ended.standardError = process.readAllStandardError();
    return ended;
}

// A PNG file written to its end: the signature, then chunks whose lengths lead from one to the
// next, the last one IEND ending exactly at the end of the file.
bool IsCompletePng(const QByteArray& data) {
    if (!data.startsWith("\x89PNG\r\n\x1a\n"))
        return false;
    qsizetype at = 8;
    while (data.size() - at >= 12) {
        const quint32 length = qFromBigEndian<quint32>(data.constData() + at);
        const QByteArray type = data.mid(at + 4, 4);
        if (length > quint32(data.size() - at - 12))
            return false;
        at += 12 + qsizetype(length);
        if (type == "IEND")
            return at == data.size();
    }
    return false;
}

// The texts of the lines of every day's activity log, without their time stamps. A line that is
// not whole (no time stamp, or two lines run together) shows up as a text of its own.
QStringList LogTexts(const IsolatedEnvironment& env) {
    const QDir folder(env.cacheDir() + QStringLiteral("/zovodarevu/log"));
    QStringList texts;
    for (const QString& name : folder.entryList({QStringLiteral("log_*.txt")}, QDir::Files, QDir::Name)) {
        const QString content = QString::fromUtf8(ReadFile(folder.filePath(name)));
        for (const QString& line : content.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const qsizetype tab = line.indexOf(QStringLiteral(" \t"));
            texts << (tab < 0 ? line : line.mid(tab + 2));
        }
    }
    return texts;
}

// Settings as an earlier run left them, at a low resolution so that the runs are quick.
void StoreSettings() {
    RegKey key;
    ASSERT_EQ(key.Create(Hive::CurrentUser, kOptionKey), ERROR_SUCCESS);
    ASSERT_EQ(key.SetString(QStringLiteral("bNotFirstRun"), QStringLiteral("TRUE")), ERROR_SUCCESS);
    ASSERT_EQ(key.SetDword(QStringLiteral("PNGnResolution"), 30), ERROR_SUCCESS);
    ASSERT_EQ(key.SetDword(QStringLiteral("PNGnColors"), 0), ERROR_SUCCESS);
}

TEST(ConcurrentRun, EightRunsSideBySideEachConvertAndLogWholeLinesLeavingSettingsAlone) {
    IsolatedEnvironment env;
    StoreSettings();
    const QByteArray settingsBefore = ReadFile(env.hkcuPath());
    const QString sample = testing_support::SourceDir() + QStringLiteral("/samples/sample.pdf");
    const QString work = env.root() + QStringLiteral("/work");
    ASSERT_TRUE(QDir().mkpath(work));

    // Another side-by-side run holds the lock throughout: a run that took it alone would refuse.
    InstanceLock sideBySide;
    ASSERT_TRUE(sideBySide.Acquire(kLockName, InstanceLock::Mode::Shared));

    QStringList outputs;
    std::vector<std::unique_ptr<QProcess>> runs;
    for (int i = 0; i < kRuns; ++i) {
        outputs << work + QStringLiteral("/out%1.png").arg(i);
        runs.push_back(StartPixolve({QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                     QStringLiteral("1"), QStringLiteral("-i"), sample, QStringLiteral("-o"),
                                     outputs.last()}));
    }
    QSet<QString> expectedLines;
    for (int i = 0; i < kRuns; ++i) {
        SCOPED_TRACE(outputs[i].toStdString());
        const Ended run = WaitToEnd(*runs[i]);
        ASSERT_TRUE(run.finished) << run.standardError.toStdString();
        EXPECT_EQ(run.exitCode, 0) << run.standardError.toStdString();
        EXPECT_TRUE(IsCompletePng(ReadFile(outputs[i])));
        expectedLines.insert(sample + QStringLiteral(" was converted into ") + outputs[i] +
                             QStringLiteral(" successfully"));
    }
    const QStringList lines = LogTexts(env);
    EXPECT_EQ(lines.size(), kRuns) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(QSet<QString>(lines.begin(), lines.end()), expectedLines)
        << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(ReadFile(env.hkcuPath()), settingsBefore);
}

TEST(ConcurrentRun, RefusedWhileACopyHoldsTheLockAlone) {
    IsolatedEnvironment env;
    StoreSettings();
    const QString sample = testing_support::SourceDir() + QStringLiteral("/samples/sample.pdf");
    const QString output = env.root() + QStringLiteral("/out.png");
    // The lock as a window holds it.
    InstanceLock window;
    ASSERT_TRUE(window.Acquire(kLockName));
    auto process = StartPixolve({QStringLiteral("-i"), sample, QStringLiteral("-o"), output});
    const Ended run = WaitToEnd(*process);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 254);
    EXPECT_EQ(run.standardError, QByteArray("Rastelle is already running; nothing was converted.\n"));
    EXPECT_FALSE(QFile::exists(output));
    EXPECT_TRUE(LogTexts(env).isEmpty());
}

} // namespace
