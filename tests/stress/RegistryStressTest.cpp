// Crash safety of the registry, with real processes: writers killed with SIGKILL in the middle of
// their changes, and two writers changing the same hive at once.
#include "platform/Registry.h"
#include "tests/support/TestSupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QMap>
#include <QProcess>
#include <gtest/gtest.h>

#include <csignal>
#include <random>
#include <sys/types.h>

namespace {

using platform::Hive;
using platform::RegHiveData;
using testing_support::IsolatedEnvironment;

const QString kWriter = QStringLiteral(RASTELLE_REG_WRITER);
const QString kStressKey = QStringLiteral("Software\\Stress");

// What a writer has confirmed: the last step per value name, and the highest step of all.
struct Confirmations {
    QMap<QString, qint64> last;
    qint64 highest = -1;
    int lines = 0;

    // Takes the complete "<name> <step>" lines of out; returns false on a malformed line.
    bool Add(const QByteArray& out) {
        const qsizetype end = out.lastIndexOf('\n');
        if (end < 0)
            return true;
        for (const QByteArray& line : out.left(end).split('\n')) {
            const QList<QByteArray> parts = line.split(' ');
            bool ok = false;
            const qint64 step = parts.size() == 2 ? parts[1].toLongLong(&ok) : -1;
            if (!ok)
                return false;
            last[QString::fromUtf8(parts[0])] = step;
            highest = std::max(highest, step);
            ++lines;
        }
        return true;
    }
};

// The step each value of the stress key holds: the number of a REG_DWORD, the leading number of
// a text. Fails the test when the hive file does not parse or holds a value of another shape.
QMap<QString, qint64> StoredSteps(const QString& hivePath) {
    QMap<QString, qint64> steps;
    RegHiveData hive;
    QString error;
    EXPECT_TRUE(platform::ReadHiveFile(hivePath, Hive::CurrentUser, &hive, &error)) << qPrintable(error);
    const int key = hive.FindKey(kStressKey);
    EXPECT_GE(key, 0) << "the stress key is missing";
    if (key < 0)
        return steps;
    for (const platform::RegValue& value : hive.keys[key].values) {
        qint64 step = -1;
        if (value.type == platform::REG_DWORD && value.data.size() == 4) {
            step = qint64(static_cast<unsigned char>(value.data[0]) |
                          static_cast<unsigned char>(value.data[1]) << 8 |
                          static_cast<unsigned char>(value.data[2]) << 16 |
                          quint32(static_cast<unsigned char>(value.data[3])) << 24);
        } else if (value.type == platform::REG_SZ) {
            const QString text = platform::TextOfWideData(value.data);
            const qsizetype colon = text.indexOf(QLatin1Char(':'));
            bool ok = false;
            step = text.left(colon).toLongLong(&ok);
            EXPECT_TRUE(ok && text.size() - colon - 1 == 300) << "bad text " << qPrintable(value.name);
        }
        EXPECT_GE(step, 0) << "value " << qPrintable(value.name) << " has type " << value.type;
        steps[value.name] = step;
    }
    return steps;
}

// Temporary files and set-aside copies that the registry left next to the hive.
QStringList Leftovers(const IsolatedEnvironment& env, const QString& pattern) {
    return QDir(env.registryDir()).entryList({pattern}, QDir::Files | QDir::Hidden);
}

TEST(RegistryStress, WritesConfirmedBeforeSigkillSurviveAndTheFileStaysReadable) {
    IsolatedEnvironment env;
    // --gtest_random_seed=N repeats a run; without it every run draws its own numbers.
    const unsigned seed = GTEST_FLAG_GET(random_seed) != 0 ? unsigned(GTEST_FLAG_GET(random_seed))
                                                           : std::random_device()() % 99999 + 1;
    SCOPED_TRACE(::testing::Message() << "repeat with --gtest_random_seed=" << seed);
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> writesBeforeKill(1, 20);

    Confirmations confirmed;
    for (int attempt = 0; attempt < 300; ++attempt) {
        SCOPED_TRACE(::testing::Message() << "attempt " << attempt);
        const int wanted = writesBeforeKill(random);
        QProcess writer;
        writer.start(kWriter, {QStringLiteral("--start"), QString::number(confirmed.highest + 1)});
        ASSERT_TRUE(writer.waitForStarted(10000)) << qPrintable(writer.errorString());

        QByteArray out;
        const QDeadlineTimer deadline(10000);
        while (out.count('\n') < wanted && writer.state() == QProcess::Running &&
               writer.waitForReadyRead(int(deadline.remainingTime())))
            out += writer.readAllStandardOutput();
        out += writer.readAllStandardOutput();
        ASSERT_GE(out.count('\n'), wanted)
            << "writer stopped early: " << writer.readAllStandardError().constData();
        ASSERT_EQ(::kill(pid_t(writer.processId()), SIGKILL), 0);
        ASSERT_TRUE(writer.waitForFinished(10000));
        ASSERT_EQ(writer.exitStatus(), QProcess::CrashExit);
        // Lines still in the pipe were confirmed before the kill too.
        out += writer.readAllStandardOutput();
        ASSERT_TRUE(confirmed.Add(out)) << out.constData();

        const QMap<QString, qint64> stored = StoredSteps(env.hkcuPath());
        for (auto it = confirmed.last.cbegin(); it != confirmed.last.cend(); ++it) {
            ASSERT_TRUE(stored.contains(it.key())) << "lost " << qPrintable(it.key());
            ASSERT_GE(stored[it.key()], it.value()) << qPrintable(it.key()) << " went back";
        }
        // Writes are sequential: at most the one in flight when the kill came landed unconfirmed.
        for (auto it = stored.cbegin(); it != stored.cend(); ++it)
            ASSERT_LE(it.value(), confirmed.highest + 1) << qPrintable(it.key()) << " from the future";
        ASSERT_LE(Leftovers(env, QStringLiteral(".HKCU.reg.*")).size(), 1)
            << qPrintable(Leftovers(env, QStringLiteral(".HKCU.reg.*")).join(u' '));
        ASSERT_TRUE(Leftovers(env, QStringLiteral("*.corrupt")).isEmpty());
    }
    EXPECT_EQ(confirmed.last.size(), 51); // v0 ... v49 and text
}

TEST(RegistryStress, TwoWritersAtOnceLoseNoUpdate) {
    IsolatedEnvironment env;
    const int steps = 150;
    const QStringList prefixes = {QStringLiteral("a."), QStringLiteral("b.")};
    QProcess writers[2];
    for (int w = 0; w < 2; ++w) {
        writers[w].start(kWriter, {QStringLiteral("--prefix"), prefixes[w], QString::number(steps)});
        ASSERT_TRUE(writers[w].waitForStarted(10000)) << qPrintable(writers[w].errorString());
    }
    const QDeadlineTimer deadline(60000);
    for (QProcess& writer : writers) {
        ASSERT_TRUE(writer.waitForFinished(int(deadline.remainingTime())));
        ASSERT_EQ(writer.exitStatus(), QProcess::NormalExit);
        ASSERT_EQ(writer.exitCode(), 0) << writer.readAllStandardError().constData();
        Confirmations confirmed;
        ASSERT_TRUE(confirmed.Add(writer.readAllStandardOutput()));
        EXPECT_EQ(confirmed.lines, steps + steps / 10);
    }

    QMap<QString, qint64> expected;
    for (const QString& prefix : prefixes) {
        for (qint64 step = 0; step < steps; ++step) {
            expected[prefix + QStringLiteral("v") + QString::number(step % 50)] = step;
            if (step % 10 == 0)
                expected[prefix + QStringLiteral("text")] = step;
        }
    }
    const QMap<QString, qint64> stored = StoredSteps(env.hkcuPath());
    EXPECT_EQ(stored.size(), expected.size());
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        EXPECT_EQ(stored.value(it.key(), -1), it.value()) << qPrintable(it.key());
    EXPECT_TRUE(Leftovers(env, QStringLiteral(".HKCU.reg.*")).isEmpty());
}

// A hive far larger than settings ever need: 40,000 keys, and one key holding 10,000 values. Read
// and written with work that grows with its size it takes a few seconds; work that grows with the
// square of its size takes many minutes and runs into the stress tests' time limit.
TEST(RegistryStress, AHiveOfManyKeysAndValuesIsReadAndRewrittenWhole) {
    IsolatedEnvironment env;
    constexpr int kKeys = 40000;
    constexpr int kValues = 10000;
    QByteArray text = "REGEDIT4\n";
    for (int i = 0; i < kKeys; ++i)
        text += "\n[HKEY_CURRENT_USER\\Software\\Many\\Group" + QByteArray::number(i / 500) + "\\Key" +
                QByteArray::number(i) + "]\n\"Name\"=\"value " + QByteArray::number(i) + "\"\n";
    text += "\n[HKEY_CURRENT_USER\\Software\\Wide]\n";
    for (int i = 0; i < kValues; ++i)
        text += "\"v" + QByteArray::number(i) +
                "\"=dword:" + QByteArray::number(i, 16).rightJustified(8, '0') + '\n';
    env.WriteFile(QStringLiteral("registry/HKCU.reg"), text);

    platform::RegKey key;
    const int last = kKeys - 1;
    ASSERT_EQ(key.Open(Hive::CurrentUser,
                       QStringLiteral("software\\MANY\\group%1\\key%2").arg(last / 500).arg(last),
                       platform::KEY_ALL_ACCESS),
              platform::ERROR_SUCCESS);
    EXPECT_EQ(key.QueryString(QStringLiteral("name")), QStringLiteral("value %1").arg(last));
    ASSERT_EQ(key.SetDword(QStringLiteral("Added"), 7), platform::ERROR_SUCCESS);
    platform::RegKey wide;
    ASSERT_EQ(wide.Open(Hive::CurrentUser, QStringLiteral("Software\\Wide")), platform::ERROR_SUCCESS);
    EXPECT_EQ(wide.QueryDword(QStringLiteral("V%1").arg(kValues - 1)), std::uint32_t(kValues - 1));

    RegHiveData hive;
    QString error;
    ASSERT_TRUE(platform::ReadHiveFile(env.hkcuPath(), Hive::CurrentUser, &hive, &error))
        << qPrintable(error);
    // Every key with its parents: Software, Many, the groups, the keys, and Wide.
    EXPECT_EQ(hive.keys.size(), 1 + 1 + kKeys / 500 + kKeys + 1);
    for (int i = 0; i < kKeys; i += 97) {
        const int index = hive.FindKey(QStringLiteral("Software\\Many\\Group%1\\Key%2").arg(i / 500).arg(i));
        ASSERT_GE(index, 0) << i;
        ASSERT_EQ(hive.keys[index].values.size(), 1) << i;
        EXPECT_EQ(platform::TextOfWideData(hive.keys[index].values[0].data),
                  QStringLiteral("value %1").arg(i));
    }
    const int changed =
        hive.FindKey(QStringLiteral("Software\\Many\\Group%1\\Key%2").arg(last / 500).arg(last));
    ASSERT_GE(changed, 0);
    ASSERT_NE(hive.keys[changed].FindValue(QStringLiteral("Added")), nullptr);
    const int wideIndex = hive.FindKey(QStringLiteral("Software\\Wide"));
    ASSERT_GE(wideIndex, 0);
    EXPECT_EQ(hive.keys[wideIndex].values.size(), kValues);
    EXPECT_EQ(hive.keys[wideIndex].values.last().name, QStringLiteral("v%1").arg(kValues - 1));
}

} // namespace
