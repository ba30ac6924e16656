// pixolve started as an unprivileged user: a runtime folder where the single-instance lock cannot
// be made, a user without a home folder, and outputs the user may not write. Root may write anywhere, so
// these runs switch to the user "nobody" with setpriv; the program and every folder it uses lie in a fresh
// folder that this user can reach.
#include "platform/Registry.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform;

namespace {

const QString kOptionKey = QStringLiteral("Software\\Quillworks\\zovodarevu\\Option");

struct Outcome {
    bool finished = false;
    int exitCode = -1;
    QByteArray standardError;
};

class AsUnprivilegedUser : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root to switch to the user nobody";
        m_setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
        if (m_setpriv.isEmpty())
            GTEST_SKIP() << "setpriv is not installed";
        const passwd* nobody = ::getpwnam("nobody");
        const group* nogroup = ::getgrnam("nogroup");
        if (!nobody || !nogroup)
            GTEST_SKIP() << "the user nobody or the group nogroup is missing";
        m_uid = nobody->pw_uid;
        m_gid = nogroup->gr_gid;
        m_nobodyHome = QFile::decodeName(nobody->pw_dir);

        m_root = std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/rastelle-unprivileged-XXXXXX"));
        ASSERT_TRUE(m_root->isValid());
        ASSERT_EQ(::chmod(QFile::encodeName(root()).constData(), 0755), 0);
        ASSERT_TRUE(QDir().mkpath(root() + QStringLiteral("/bin")));
        // The program with the libraries and the window module it loads from its own folder.
        const QDir built = QFileInfo(QStringLiteral(PIXOLVE_PATH)).absoluteDir();
        for (const QString& name :
             built.entryList({QStringLiteral("pixolve"), QStringLiteral("librastelle-*.so")})) {
            const QString copy = root() + QStringLiteral("/bin/") + name;
            ASSERT_TRUE(QFile::copy(built.filePath(name), copy));
            ASSERT_EQ(::chmod(QFile::encodeName(copy).constData(), 0755), 0);
        }
    }

    QString root() const { return m_root->path(); }
    QString program() const { return root() + QStringLiteral("/bin/pixolve"); }

    // A folder below root(): owned by nobody when writable, else root's and only readable.
    QString Folder(const QString& name, bool writable) {
        const QString path = root() + QLatin1Char('/') + name;
        EXPECT_TRUE(QDir().mkpath(path));
        const QByteArray native = QFile::encodeName(path);
        if (writable) {
            EXPECT_EQ(::chown(native.constData(), m_uid, m_gid), 0);
        }
        EXPECT_EQ(::chmod(native.constData(), 0755), 0);
        return path;
    }

    // The environment of every run: nothing of the caller's, no display, the offscreen platform.
    QProcessEnvironment Environment() {
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("RASTELLE_REGISTRY_DIR"), Folder(QStringLiteral("registry"), true));
        environment.insert(QStringLiteral("RASTELLE_SYSTEM_DIR"), Folder(QStringLiteral("etc"), false));
        environment.insert(QStringLiteral("RASTELLE_GS_SHARE"), Folder(QStringLiteral("gs-share"), false));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), Folder(QStringLiteral("cache"), true));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), Folder(QStringLiteral("config"), true));
        environment.insert(QStringLiteral("TMPDIR"), Folder(QStringLiteral("tmp"), true));
        CarrySanitizerOptions(&environment);
        return environment;
    }

    // A sanitizer build keeps its options (and its list of known library leaks) in the runs made
    // as nobody; the list is copied where nobody can read it.
    void CarrySanitizerOptions(QProcessEnvironment* environment) {
        const QProcessEnvironment own = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
            const QString key = QString::fromLatin1(name);
            if (own.contains(key))
                environment->insert(key, own.value(key));
        }
        QString leakOptions = own.value(QStringLiteral("LSAN_OPTIONS"));
        if (leakOptions.isEmpty())
            return;
        static const QRegularExpression suppressions(QStringLiteral("suppressions=([^:]+)"));
        const QRegularExpressionMatch match = suppressions.match(leakOptions);
        if (match.hasMatch()) {
            const QString copy = root() + QStringLiteral("/lsan.supp");
            EXPECT_TRUE(QFile::exists(copy) || QFile::copy(match.captured(1), copy));
            EXPECT_EQ(::chmod(QFile::encodeName(copy).constData(), 0644), 0);
            leakOptions.replace(match.capturedStart(1), match.capturedLength(1), copy);
        }
        environment->insert(QStringLiteral("LSAN_OPTIONS"), leakOptions);
    }

    Outcome Run(const QStringList& arguments, const QProcessEnvironment& environment) {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(root());
        process.start(m_setpriv,
                      QStringList{QStringLiteral("--reuid=%1").arg(m_uid),
                                  QStringLiteral("--regid=%1").arg(m_gid), QStringLiteral("--clear-groups"),
                                  QStringLiteral("--"), program()} +
                          arguments);
        Outcome outcome;
        if (!process.waitForStarted(10000))
            return outcome;
        process.closeWriteChannel();
        outcome.finished = process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit;
        outcome.exitCode = process.exitCode();
        outcome.standardError = process.readAllStandardError();
        return outcome;
    }

    QString m_setpriv;
    uid_t m_uid = 0;
    gid_t m_gid = 0;
    QString m_nobodyHome;
    std::unique_ptr<QTemporaryDir> m_root;
};

// A runtime folder nobody may write to: the lock file cannot be made. The refusal names the file
// and the error instead of claiming another copy runs; the command line ends with 254, the window
// mode shows a message; neither touches the settings.
TEST_F(AsUnprivilegedUser, ALockFileThatCannotBeMadeIsReportedAsSuch) {
    QProcessEnvironment environment = Environment();
    const QString runtime = Folder(QStringLiteral("run"), false);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.insert(QStringLiteral("HOME"), Folder(QStringLiteral("home"), true));
    const QByteArray lockFile = QFile::encodeName(runtime + QStringLiteral("/zovodarevu.lock"));
    const QByteArray reason = "Permission denied"; // the program runs without LANG: C locale

    struct Case {
        const char* mode;
        QStringList arguments;
        int exitCode;
    } const cases[] = {
        {"command line", {QStringLiteral("-i"), QStringLiteral("a.pdf")}, 254},
        {"window", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        const Outcome outcome = Run(c.arguments, environment);
        ASSERT_TRUE(outcome.finished) << outcome.standardError.constData();
        EXPECT_EQ(outcome.exitCode, c.exitCode);
        EXPECT_TRUE(outcome.standardError.contains(lockFile)) << outcome.standardError.constData();
        EXPECT_TRUE(outcome.standardError.contains(reason)) << outcome.standardError.constData();
        EXPECT_FALSE(outcome.standardError.contains("already running")) << outcome.standardError.constData();
        EXPECT_FALSE(QFileInfo::exists(QFile::decodeName(lockFile)));
        EXPECT_FALSE(QFileInfo::exists(root() + QStringLiteral("/registry/HKCU.reg")));
    }
}

// Without HOME and without a home folder in the user database (nobody's is /nonexistent), the
// first run's output folder is the system's temporary folder.
TEST_F(AsUnprivilegedUser, WithoutAnyHomeTheOutputFolderIsTheTemporaryFolder) {
    if (QFileInfo(m_nobodyHome).isDir())
        GTEST_SKIP() << "the user nobody has a home folder here: " << m_nobodyHome.toStdString();
    QProcessEnvironment environment = Environment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), Folder(QStringLiteral("run"), true));
    const Outcome outcome = Run({QStringLiteral("-i"), QStringLiteral("missing.pdf")}, environment);
    ASSERT_TRUE(outcome.finished) << outcome.standardError.constData();
    EXPECT_EQ(outcome.exitCode, 255) << outcome.standardError.constData();

    RegHiveData hive;
    ASSERT_TRUE(ReadHiveFile(root() + QStringLiteral("/registry/HKCU.reg"), Hive::CurrentUser, &hive));
    const int key = hive.FindKey(kOptionKey);
    ASSERT_GE(key, 0);
    const RegValue* folder = hive.keys[key].FindValue(QStringLiteral("strFolder"));
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(TextOfWideData(folder->data), root() + QStringLiteral("/tmp/"));
}

// Converting as a user who may not write everything: into a folder of its own, into a folder it
// may only read, and over an old output it may only read although -r asks to replace it. A run
// that may not write fails with its reason and leaves the folder as it was.
TEST_F(AsUnprivilegedUser, OutputsTheUserMayNotWriteFailWithTheirReasonAndStayAsTheyWere) {
    QProcessEnvironment environment = Environment();
    environment.remove(QStringLiteral("RASTELLE_GS_SHARE")); // the system's Ghostscript
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), Folder(QStringLiteral("run"), true));
    environment.insert(QStringLiteral("HOME"), Folder(QStringLiteral("home"), true));
    const QString source = root() + QStringLiteral("/sample.pdf");
    ASSERT_TRUE(QFile::copy(testing_support::SourceDir() + QStringLiteral("/samples/sample.pdf"), source));
    ASSERT_EQ(::chmod(QFile::encodeName(source).constData(), 0644), 0);

    struct Case {
        const char* name;
        bool folderWritable;
        bool readOnlyOldFile;
        int exitCode;
        const char* reason; // on standard error; null for a run that converts
    } const cases[] = {
        {"own", true, false, 0, nullptr},
        {"readable", false, false, 254, "cannot write into the destination folder (Permission denied)"},
        {"readonlyold", true, true, 254, "out.png is in use or cannot be written"},
    };
    const QByteArray old = "the old file";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = Folder(QString::fromLatin1(c.name), c.folderWritable);
        const QString output = folder + QStringLiteral("/out.png");
        if (c.readOnlyOldFile) {
            QFile file(output);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            ASSERT_EQ(file.write(old), old.size());
            file.close();
            const QByteArray native = QFile::encodeName(output);
            ASSERT_EQ(::chown(native.constData(), m_uid, m_gid), 0);
            ASSERT_EQ(::chmod(native.constData(), 0444), 0);
        }
        const QStringList before =
            QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);

        const Outcome outcome =
            Run({QStringLiteral("-r"), QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                 QStringLiteral("1"), QStringLiteral("-i"), source, QStringLiteral("-o"), output},
                environment);
        ASSERT_TRUE(outcome.finished) << outcome.standardError.constData();
        EXPECT_EQ(outcome.exitCode, c.exitCode) << outcome.standardError.constData();
        const QStringList after =
            QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        if (!c.reason) {
            EXPECT_EQ(after, QStringList{QStringLiteral("out.png")});
            EXPECT_TRUE(testing_support::ReadFile(output).startsWith("\x89PNG"));
            continue;
        }
        EXPECT_TRUE(outcome.standardError.contains(c.reason)) << outcome.standardError.constData();
        EXPECT_EQ(after, before);
        if (c.readOnlyOldFile) {
            EXPECT_EQ(testing_support::ReadFile(output), old);
        }
    }
}

} // namespace
