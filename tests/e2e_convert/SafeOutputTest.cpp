// A conversion counts only with a complete output, and never harms what was there: full disks,
// pages too large to write, renderers that crash, signals in the middle of a run, page files and
// links in the way, several pages for a one-page format, and very long paths.
#include "tests/e2e_convert/ConvertHarness.h"
#include "tests/e2e_convert/ImageHeaders.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <memory>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

using namespace e2econvert;

namespace {

// The content holds an embedded zero byte, so its length is sizeof minus the terminating zero and
// not the length up to the first zero; kOldContent keeps every byte through the final newline, and
// a byte-for-byte comparison catches any rewrite of the file.
const char kOldBytes[] = "the user's good old file \0\xff\x01\n";
const QByteArray kOldContent(kOldBytes, sizeof kOldBytes - 1);

// Waits, handling nothing else, until condition holds or timeoutMs pass.
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 60000) {
    QElapsedTimer timer;
    timer.start();
    // The condition is checked before the clock, so a condition that already holds returns true
    // even with a timeout of 0. Between checks the thread only yields, so the wait spins and
    // processes no Qt events.
    while (!condition()) {
        if (timer.hasExpired(timeoutMs))
            return false;
        QThread::yieldCurrentThread();
    }
    return true;
}

// The private folders below folder, and the files in them.
QStringList PrivateEntries(const QString& folder) {
    QStringList found;
    // The walk is recursive and includes hidden folders, because the private folders begin with a
    // dot and may sit at any depth below folder.
    QDirIterator it(folder, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString dir = it.next();
        // Only folders named .rastelle-… are reported. The iterator still descends into them, so a
        // nested private folder is reported as well.
        if (!QFileInfo(dir).fileName().startsWith(QStringLiteral(".rastelle-")))
            continue;
        found << dir;
        // Only files directly inside a private folder are listed. An empty result therefore means
        // no private folder is left anywhere below folder, which is how the tests check that a run
        // cleaned up.
        for (const QString& name : QDir(dir).entryList(QDir::Files | QDir::Hidden))
            found << dir + QLatin1Char('/') + name;
    }
    return found;
}

// Whether process pid has ended (a child nobody reaped yet counts as ended).
bool Gone(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    // An unreadable stat file means /proc has no such process any more.
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    // The state letter comes two characters after the last ')'. For "812 (a b) Z 1 …" that letter
    // is Z, a zombie, which counts as ended.
    return line.mid(line.lastIndexOf(')') + 2, 1) == "Z";
}

// The children of process pid.
QList<qint64> ChildrenOf(qint64 pid) {
    QList<qint64> children;
    // Every top-level /proc entry is tried. Entries without a readable stat file are skipped.
    QDirIterator it(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        const QString dir = it.next();
        QFile stat(dir + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // pid (name) state ppid ...: the name may hold blanks, so read after its closing bracket.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        // After ") ", field 0 is the state and field 1 the parent pid. For "4321 (my prog) S 4000
        // …" the fields are S and 4000, so 4321 is listed as a child of 4000.
        if (fields.size() > 1 && fields[1].toLongLong() == pid)
            children << QFileInfo(dir).fileName().toLongLong();
    }
    // The list is a snapshot. Children started or reaped after the scan are not in it.
    return children;
}

class SafeOutput : public ConvertTest {
protected:
    // Writes kOldContent to name in the working folder, over anything already there, and returns
    // the path so a test can later compare the file byte for byte.
    QString Existing(const QString& name) const {
        const QString path = Path(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(kOldContent);
        return path;
    }

    // Starts pixolve on the long document writing page files of a high resolution into the working
    // folder (replacing page 1 that is there), and waits until its renderer has written a page.
    std::unique_ptr<QProcess> StartLongRun(const QString& old) {
        // -r lets existing files be replaced and -s writes one file per page. That is why page 1
        // in the folder is p_0001.png, derived from p.png.
        SetNumber("PNGnResolution", 300);
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(ProgramEnvironment());
        process->setWorkingDirectory(work);
        process->start(QStringLiteral(PIXOLVE_PATH), {"-r", "-s", "-i", Source(QStringLiteral("long.pdf")),
                                                      "-o", Path(QStringLiteral("p.png"))});
        EXPECT_TRUE(process->waitForStarted(30000));
        // Polls for up to the default 60 s until any private folder holds an entry ending in
        // page_0002. By then pages are being drawn into the private folder, not into the working
        // folder.
        const bool writing = WaitUntil([&] {
            for (const QString& entry : PrivateEntries(work)) {
                if (entry.endsWith(QStringLiteral("page_0002")))
                    return true;
            }
            return false;
        });
        EXPECT_TRUE(writing) << "the renderer never wrote its second page";
        // While the run is still going, the old page 1 must be unchanged: new pages stay in the
        // private folder until the run ends.
        EXPECT_EQ(testing_support::ReadFile(old), kOldContent);
        // The caller owns the process. The QProcess destructor ends pixolve if a test returns
        // early.
        return process;
    }
};

// ---- Runs that must fail, and leave the old file as it was ----

struct FailCase {
    // Used as the test's name through PrintTo and the name generator.
    const char* name;
    const char* fixture;
    const char* destination;
    QStringList options;
    std::vector<std::pair<const char*, int>> settings;
    // The limit is in bytes. For example, 60 * 1024 lets each file written by pixolve or its
    // renderer grow to 61440 bytes.
    rlim_t fileSizeLimit; // 0: none
    const char* reason;   // a part of what standard error says
};

// gtest calls this to print the parameter, so failure messages show only the case name.
void PrintTo(const FailCase& c, std::ostream* os) {
    *os << c.name;
}

// Every case expects exit code 254, a reason on standard error, the old file unchanged and a
// single log line ending ", failed".
const FailCase kFailCases[] = {
    // A full disk (or quota) cuts the file short while Ghostscript still reports success.
    {"DiskFullTiff", "document.pdf", "out.tif", {}, {{"TIFFnResolution", 300}}, 200 * 1024, "no space"},
    {"DiskFullBmp", "document.pdf", "out.bmp", {}, {{"BMPnResolution", 300}}, 200 * 1024, "no space"},
    {"DiskFullPngPages", "document.pdf", "out.png", {"-s"}, {{"PNGnResolution", 600}}, 60 * 1024, "no space"},
    // A page larger than the PNG library allows gives a file of 0 bytes and success.
    {"HugePage", "huge.pdf", "out.png", {}, {{"PNGnResolution", 6000}}, 0, "could not be drawn"},
    // Unreadable documents give a blank PostScript page and success.
    {"NoPagesPs", "nopages.pdf", "out.ps", {}, {}, 0, "no pages"},
    {"NoPagesEps", "nopages.pdf", "out.eps", {}, {}, 0, "no pages"},
    {"GarbagePs", "broken.pdf", "out.ps", {}, {}, 0, "not a PDF file"},
    {"PasswordPs", "encrypted.pdf", "out.ps", {}, {}, 0, "password"},
    // Settings that Ghostscript cannot use.
    {"ResolutionOverTheLimit", "document.pdf", "out.png", {}, {{"PNGnResolution", 20000}}, 0, "resolution"},
    {"NegativeResolution", "document.pdf", "out.png", {}, {{"PNGnResolution", -5}}, 0, "resolution"},
    {"QualityOver100", "document.pdf", "out.jpg", {}, {{"JPGnQuanlity", 150}}, 0, "quality"},
    {"ColourOutsideTheList", "document.pdf", "out.png", {}, {{"PNGnColors", 9}}, 0, "colour"},
    {"LevelOutsideTheList", "document.pdf", "out.ps", {}, {{"PSnLanguageLevel", -1}}, 0, "language level"},
};

class Fails : public SafeOutput, public ::testing::WithParamInterface<FailCase> {};

TEST_P(Fails, WithAReasonAndTheOldFileByteForByte) {
    const FailCase& c = GetParam();
    for (const auto& [name, value] : c.settings)
        SetNumber(name, value);
    const QString source = Source(QString::fromLatin1(c.fixture));
    // With -s the first page file is the one at risk: out.png becomes out_0001.png.
    const bool pageFiles = c.options.contains(QStringLiteral("-s"));
    const QString destination = Path(QString::fromLatin1(c.destination));
    const QString old = pageFiles
                            ? Existing(QString::fromLatin1(c.destination)
                                           .replace(QStringLiteral(".png"), QStringLiteral("_0001.png")))
                            : Existing(QString::fromLatin1(c.destination));

    QProcess process;
    process.setProcessEnvironment(ProgramEnvironment());
    process.setWorkingDirectory(work);
    const rlim_t limit = c.fileSizeLimit;
    // The modifier runs in the child between fork and exec. The file-size limit therefore binds
    // pixolve and the processes it starts, but not the test. The limit is captured by value, and 0
    // sets nothing.
    process.setChildProcessModifier([limit] {
        if (limit) {
            // Soft and hard limits are equal, so the child cannot raise its own limit again.
            const rlimit l{limit, limit};
            ::setrlimit(RLIMIT_FSIZE, &l);
        }
    });
    process.start(QStringLiteral(PIXOLVE_PATH),
                  QStringList{"-r"} + c.options + QStringList{"-i", source, "-o", destination});
    ASSERT_TRUE(process.waitForFinished(180000));
    const QByteArray errors = process.readAllStandardError();
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << errors.toStdString();
    EXPECT_EQ(process.exitCode(), 254) << errors.toStdString();
    EXPECT_TRUE(errors.contains(c.reason)) << errors.toStdString();
    EXPECT_EQ(testing_support::ReadFile(old), kOldContent);
    // QStringList comparison depends on order, so the expected names are sorted. Only the old file
    // and the source copy may remain: no partial output and no private folder.
    QStringList expected{QFileInfo(old).fileName(), QString::fromLatin1(c.fixture)};
    expected.sort();
    EXPECT_EQ(Entries(), expected);
    ASSERT_EQ(LogLines().size(), 1);
    EXPECT_TRUE(LogLines()[0].endsWith(QStringLiteral(", failed"))) << LogLines()[0].toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cases, Fails, ::testing::ValuesIn(kFailCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The renderer and the program stopped in the middle of a run ----

TEST_F(SafeOutput, ACrashedRendererFailsTheFileAndKeepsTheOldOne) {
    const QString old = Existing(QStringLiteral("p_0001.png"));
    const auto process = StartLongRun(old);
    // At this point the renderer is pixolve's only child, so workers[0] is the process that
    // receives the crash signal.
    const QList<qint64> workers = ChildrenOf(process->processId());
    ASSERT_EQ(workers.size(), 1);
    ::kill(pid_t(workers[0]), SIGSEGV);
    ASSERT_TRUE(process->waitForFinished(60000));
    const QByteArray errors = process->readAllStandardError();
    // The renderer's crash must not take pixolve down with it: pixolve still ends normally and
    // reports the failure itself.
    EXPECT_EQ(process->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process->exitCode(), 254) << errors.toStdString();
    EXPECT_TRUE(errors.contains("crashed")) << errors.toStdString();
    EXPECT_EQ(testing_support::ReadFile(old), kOldContent);
    // The private folder with the pages already drawn must be gone after the failure.
    EXPECT_TRUE(PrivateEntries(work).isEmpty());
    EXPECT_EQ(Entries(), QStringList({QStringLiteral("long.pdf"), QStringLiteral("p_0001.png")}));
}

TEST_F(SafeOutput, SignalsEndTheRunCleanlyAndTheProgramWithTheSignal) {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        // Each signal starts from an empty working folder, so files left by one round cannot
        // satisfy or fail the next.
        QDir(work).removeRecursively();
        QDir().mkpath(work);
        const QString old = Existing(QStringLiteral("p_0001.png"));
        const auto process = StartLongRun(old);
        // The renderers are collected before the signal. Once pixolve ends they are no longer its
        // children, and ChildrenOf could not find them.
        const QList<qint64> workers = ChildrenOf(process->processId());
        ::kill(pid_t(process->processId()), signal);
        ASSERT_TRUE(process->waitForFinished(60000));
        // CrashExit means pixolve died from the signal itself, after cleaning up, rather than
        // returning an exit code.
        EXPECT_EQ(process->exitStatus(), QProcess::CrashExit);
        EXPECT_EQ(testing_support::ReadFile(old), kOldContent);
        EXPECT_TRUE(PrivateEntries(work).isEmpty())
            << PrivateEntries(work).join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(Entries(), QStringList({QStringLiteral("long.pdf"), QStringLiteral("p_0001.png")}));
        // Gone also accepts a zombie, because a renderer reparented to this test process (or
        // elsewhere) may not have been reaped yet.
        for (const qint64 worker : workers)
            EXPECT_TRUE(WaitUntil([&] { return Gone(worker); })) << "the renderer outlived the program";
    }
}

TEST_F(SafeOutput, AFolderLeftByAKilledRunIsRemovedByTheNextRun) {
    const QString old = Existing(QStringLiteral("p_0001.png"));
    const auto process = StartLongRun(old);
    ::kill(pid_t(process->processId()), SIGKILL);
    ASSERT_TRUE(process->waitForFinished(60000));
    // The renderer dies with the program; its files stay until a later run can take their lock.
    EXPECT_FALSE(PrivateEntries(work).isEmpty());
    EXPECT_EQ(testing_support::ReadFile(old), kOldContent);
    // A different destination is used, so only a later run's clean-up, not a replacement of
    // p_0001.png, can remove the left folder.
    const RunResult run =
        Pixolve({"-i", Source(QStringLiteral("document.pdf")), "-o", Path(QStringLiteral("d.png"))});
    EXPECT_EQ(run.exitCode, 0) << run;
    EXPECT_TRUE(PrivateEntries(work).isEmpty());
    EXPECT_EQ(testing_support::ReadFile(old), kOldContent);
}

// ---- Page files, links and one-page formats ----

TEST_F(SafeOutput, ExistingPageFilesAreRefusedWithoutReplaceAndReplacedWithIt) {
    const QString source = Source(QStringLiteral("document.pdf"));
    const QString old = Existing(QStringLiteral("p_0002.png"));
    const QString later = Existing(QStringLiteral("p_0007.png"));
    // A page file that is a link to a file elsewhere: the link is replaced, never written through.
    const QString outside = env.root() + QStringLiteral("/outside.png");
    // Any outside.png left in the root is removed first, so the file checked below is the one
    // written here.
    QFile::remove(outside);
    {
        QFile file(outside);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(kOldContent);
    }
    ASSERT_TRUE(QFile::link(outside, Path(QStringLiteral("p_0003.png"))));

    // Without -r an existing page file refuses the whole run before anything is written: exit 254,
    // the clashing name p_0002.png on standard error, and no log line.
    RunResult run = Pixolve({"-s", "-i", source, "-o", Path(QStringLiteral("p.png"))});
    EXPECT_EQ(run.exitCode, 254) << run;
    EXPECT_TRUE(run.standardError.contains("p_0002.png")) << run;
    EXPECT_EQ(testing_support::ReadFile(old), kOldContent);
    EXPECT_TRUE(LogLines().isEmpty());

    run = Pixolve({"-r", "-s", "-i", source, "-o", Path(QStringLiteral("p.png"))});
    EXPECT_EQ(run.exitCode, 0) << run;
    // document.pdf gives three pages (the TIFF test below reads three images from it), so
    // p_0003.png, the link, is one of the pages written.
    for (const char* page : {"p_0001.png", "p_0002.png", "p_0003.png"}) {
        const QString path = Path(QString::fromLatin1(page));
        // The link itself is replaced by a real file, and outside.png keeps kOldContent.
        EXPECT_FALSE(QFileInfo(path).isSymLink()) << page;
        EXPECT_TRUE(imageheaders::ReadPng(testing_support::ReadFile(path)).has_value()) << page;
    }
    EXPECT_EQ(testing_support::ReadFile(outside), kOldContent);
    // Older page files past the new last page stay, and are named.
    EXPECT_EQ(testing_support::ReadFile(later), kOldContent);
    EXPECT_TRUE(run.standardError.contains("p_0007.png")) << run;
}

TEST_F(SafeOutput, ADanglingLinkAtTheDestinationIsReplacedNotFollowed) {
    const QString target = env.root() + QStringLiteral("/elsewhere/made.png");
    ASSERT_TRUE(QFile::link(target, Path(QStringLiteral("out.png"))));
    const RunResult run =
        Pixolve({"-i", Source(QStringLiteral("document.pdf")), "-o", Path(QStringLiteral("out.png"))});
    EXPECT_EQ(run.exitCode, 0) << run;
    EXPECT_FALSE(QFileInfo(Path(QStringLiteral("out.png"))).isSymLink());
    EXPECT_TRUE(
        imageheaders::ReadPng(testing_support::ReadFile(Path(QStringLiteral("out.png")))).has_value());
    // Had the link been followed, made.png would exist under elsewhere.
    EXPECT_FALSE(QFileInfo::exists(target));
}

TEST_F(SafeOutput, SeveralPagesIntoAOnePageFormatGiveTheFirstPageAsAValidImage) {
    const RunResult run =
        Pixolve({"-i", Source(QStringLiteral("document.pdf")), "-o", Path(QStringLiteral("out.png"))});
    EXPECT_EQ(run.exitCode, 0) << run;
    const QByteArray data = testing_support::ReadFile(Path(QStringLiteral("out.png")));
    const auto png = imageheaders::ReadPng(data);
    ASSERT_TRUE(png.has_value());
    // One A4 page at 30 dpi, and one image stream only.
    EXPECT_EQ(png->width, 248);
    EXPECT_EQ(png->height, 351);
    // A single IEND means one PNG, not several pages' images joined into one file.
    EXPECT_EQ(data.count("IEND"), 1);
    EXPECT_TRUE(run.standardError.contains("only page 1")) << run;
    EXPECT_EQ(LogLines(),
              QStringList{Converted(Path(QStringLiteral("document.pdf")), Path(QStringLiteral("out.png")))});
}

TEST_F(SafeOutput, ReplacingKeepsTheOldFilesPermissions) {
    const QString old = Existing(QStringLiteral("out.png"));
    ASSERT_EQ(::chmod(QFile::encodeName(old).constData(), 0600), 0);
    const RunResult run = Pixolve({"-r", "-i", Source(QStringLiteral("document.pdf")), "-o", old});
    EXPECT_EQ(run.exitCode, 0) << run;
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(old).constData(), &st), 0);
    // The 07777 mask keeps the permission, setuid, setgid and sticky bits, so anything but exactly
    // 0600 fails.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_TRUE(imageheaders::ReadPng(testing_support::ReadFile(old)).has_value());
}

// ---- Long paths ----

TEST_F(SafeOutput, PathsOfThreeThousandBytesWork) {
    QString deep = work;
    // Each step adds 121 bytes, "/" plus 120 'd'. A 40-byte work path needs 24 steps, reaching
    // 2944 bytes, while no single name grows past 120 bytes.
    while (deep.toUtf8().size() < 2900)
        deep += QLatin1Char('/') + QString(120, QLatin1Char('d'));
    ASSERT_TRUE(QDir().mkpath(deep));
    const QString source = deep + QStringLiteral("/document.pdf");
    ASSERT_TRUE(QFile::copy(FixturePath(QStringLiteral("document.pdf")), source));
    const QString destination = deep + QStringLiteral("/out.tif");
    ASSERT_GT(destination.toUtf8().size(), 2900);
    RunResult run = Pixolve({"-i", source, "-o", destination});
    EXPECT_EQ(run.exitCode, 0) << run;
    // The TIFF holds one image for each of the document's three pages.
    EXPECT_EQ(imageheaders::ReadTiff(testing_support::ReadFile(destination)).size(), 3);

    // A short relative name, run from the deep folder.
    QProcess process;
    process.setProcessEnvironment(ProgramEnvironment());
    // Relative names resolve against the deep folder, so pixolve works there with short names.
    process.setWorkingDirectory(deep);
    process.start(QStringLiteral(PIXOLVE_PATH), {"-i", "document.pdf", "-o", "rel.png"});
    ASSERT_TRUE(process.waitForFinished(180000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    EXPECT_TRUE(
        imageheaders::ReadPng(testing_support::ReadFile(deep + QStringLiteral("/rel.png"))).has_value());
}

// ---- A real small file system ----

TEST_F(SafeOutput, ASmallFileSystemIsNeverFilledAndTheOldFileStays) {
    const QString mountPoint = env.root() + QStringLiteral("/small");
    ASSERT_TRUE(QDir().mkpath(mountPoint));
    // Mounting a 4 MiB tmpfs needs privilege. Without it the test is skipped rather than failed.
    if (::mount("tmpfs", QFile::encodeName(mountPoint).constData(), "tmpfs", 0, "size=4m") != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here (needs root): " << std::strerror(errno);
    // The destructor detaches the mount on every way out of the test, ASSERT returns included.
    // MNT_DETACH unmounts even while the mount is still busy.
    struct Unmount {
        QString path;
        ~Unmount() { ::umount2(QFile::encodeName(path).constData(), MNT_DETACH); }
    } unmount{mountPoint};
    const QString old = mountPoint + QStringLiteral("/out.bmp");
    {
        QFile file(old);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(kOldContent);
    }
    // At 300 dpi an A4 page is 2480 × 3508 pixels, ten times 248 × 351. At three bytes a pixel
    // that is over 26 million bytes, far beyond the 4 MiB file system.
    SetNumber("BMPnResolution", 300);
    const RunResult run = Pixolve({"-r", "-i", Source(QStringLiteral("document.pdf")), "-o", old});
    EXPECT_EQ(run.exitCode, 254) << run;
    EXPECT_TRUE(run.standardError.contains("space")) << run;
    EXPECT_EQ(testing_support::ReadFile(old), kOldContent);
    EXPECT_TRUE(PrivateEntries(mountPoint).isEmpty());
    struct statvfs vfs;
    ASSERT_EQ(::statvfs(QFile::encodeName(mountPoint).constData(), &vfs), 0);
    // Free blocks must remain afterwards, so the failed run did not fill the file system.
    EXPECT_GT(vfs.f_bavail, 0u);
}

} // namespace
