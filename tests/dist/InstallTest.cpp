// cmake --install into a fresh prefix: the layout of the installed tree, the libraries each
// installed file finds, and the installed pixolve converting without a display while writing
// nothing into its own folder.
#include "tests/support/TestSupport.h"

#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QImageReader>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

using testing_support::IsolatedEnvironment;

namespace {

// The six installed shared libraries. The layout test wants each in the library folder, and the
// ldd test checks how each resolves.
const QStringList kLibraries = {
    QStringLiteral("librastelle-platform.so"), QStringLiteral("librastelle-core.so"),
    QStringLiteral("librastelle-settings.so"), QStringLiteral("librastelle-engine.so"),
    QStringLiteral("librastelle-app.so"),      QStringLiteral("librastelle-window.so")};

// Output of a finished process, both streams, for failure messages.
std::string Output(QProcess& process) {
    // Standard output comes first, then standard error, so the two are not interleaved as they
    // were written.
    return (process.readAllStandardOutput() + process.readAllStandardError()).toStdString();
}

// Each test installs afresh into its own prefix under an isolated root. A fatal failure in SetUp
// makes GoogleTest skip the test body, so no test checks a half-made install.
class Install : public ::testing::Test {
protected:
    void SetUp() override {
        QProcess install;
        install.start(QStringLiteral(CMAKE_PATH), {QStringLiteral("--install"), testing_support::BinaryDir(),
                                                   QStringLiteral("--prefix"), prefix});
        // waitForFinished returns false on the two-minute timeout or if cmake could not be
        // started.
        ASSERT_TRUE(install.waitForFinished(120000));
        ASSERT_EQ(install.exitCode(), 0) << Output(install);
    }

    // Joins a path relative to the prefix, such as an install folder name, onto the prefix.
    QString In(const QString& relative) const { return prefix + QLatin1Char('/') + relative; }
    QString Program() const { return In(QStringLiteral(INSTALL_BINDIR "/pixolve")); }

    // env is declared before prefix, so its root is ready when prefix is built from it.
    IsolatedEnvironment env;
    QString prefix = env.root() + QStringLiteral("/prefix");
};

// Besides each file being present, the program folder must hold nothing but pixolve.
TEST_F(Install, LaysOutTheProgramItsLibrariesDataAndDesktopFiles) {
    QStringList expected = {QStringLiteral(INSTALL_BINDIR "/pixolve"),
                            QStringLiteral(INSTALL_DATA_DIR "/help.chm"),
                            QStringLiteral(INSTALL_DATAROOTDIR "/applications/" APP_ID ".desktop"),
                            QStringLiteral(INSTALL_DATAROOTDIR "/metainfo/" APP_ID ".metainfo.xml"),
                            QStringLiteral(INSTALL_MANDIR "/man1/pixolve.1.gz"),
                            QStringLiteral(INSTALL_DOC_DIR "/LICENSE"),
                            QStringLiteral(INSTALL_DOC_DIR "/copyright")};
    for (const QString& library : kLibraries)
        expected << QStringLiteral(INSTALL_LIBRARY_DIR "/") + library;
    for (const QString& path : expected)
        EXPECT_TRUE(QFileInfo(In(path)).isFile()) << path.toStdString();
    EXPECT_TRUE(QFileInfo(Program()).isExecutable());
    EXPECT_EQ(QDir(In(QStringLiteral(INSTALL_BINDIR))).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
              QStringList{QStringLiteral("pixolve")});

    // ICON_SIZES is a comma list, and both %1 in the path take the same size. A size s therefore
    // looks for an sxs folder and a PNG of s by s pixels.
    for (const QString& size : QStringLiteral(ICON_SIZES).split(QLatin1Char(','))) {
        const QString icon =
            In(QStringLiteral(INSTALL_DATAROOTDIR "/icons/hicolor/%1x%1/apps/" APP_ID ".png").arg(size));
        QImageReader reader(icon);
        EXPECT_EQ(reader.format(), QByteArray("png")) << icon.toStdString();
        EXPECT_EQ(reader.size(), QSize(size.toInt(), size.toInt())) << icon.toStdString();
    }
}

// Every Rastelle library an installed file needs is found in the prefix, never in the build tree.
TEST_F(Install, InstalledFilesFindTheirLibrariesInThePrefix) {
    // For the program and each library, ldd must report nothing missing. Every librastelle line
    // must point at the same file as the copy in the prefix.
    const QString libraryFolder = In(QStringLiteral(INSTALL_LIBRARY_DIR));
    // MultilineOption lets ^ match at each line start. Group 1 is the library name and group 2 the
    // path ldd resolved.
    static const QRegularExpression rastelleLine(QStringLiteral("^\\s*(librastelle-\\S+) => (\\S+)"),
                                                 QRegularExpression::MultilineOption);
    QStringList files = {Program()};
    for (const QString& library : kLibraries)
        files << libraryFolder + QLatin1Char('/') + library;
    for (const QString& file : files) {
        QProcess ldd;
        ldd.start(QStringLiteral("ldd"), {file});
        ASSERT_TRUE(ldd.waitForFinished(30000));
        const QString output = QString::fromLocal8Bit(ldd.readAllStandardOutput());
        EXPECT_FALSE(output.contains(QStringLiteral("not found"))) << file.toStdString() << "\n"
                                                                   << output.toStdString();
        // canonicalFilePath resolves links on both sides, so a versioned link and the file it
        // names compare equal. It gives an empty string for a missing file.
        for (const QRegularExpressionMatch& m : rastelleLine.globalMatch(output))
            EXPECT_EQ(QFileInfo(m.captured(2)).canonicalFilePath(),
                      QFileInfo(libraryFolder + QLatin1Char('/') + m.captured(1)).canonicalFilePath())
                << file.toStdString() << ": " << m.captured(0).toStdString();
    }
}

// Removing DISPLAY and WAYLAND_DISPLAY leaves no display to use. Removing LD_LIBRARY_PATH makes
// the program find its libraries without a search path set from outside.
TEST_F(Install, InstalledProgramConvertsWithoutADisplayAndKeepsItsOwnFolderClean) {
    QProcess run;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.remove(QStringLiteral("LD_LIBRARY_PATH"));
    run.setProcessEnvironment(environment);
    const QString out = env.root() + QStringLiteral("/out");
    ASSERT_TRUE(QDir().mkpath(out));
    run.start(Program(), {QStringLiteral("-s"), QStringLiteral("-i"),
                          testing_support::SourceDir() + QStringLiteral("/samples/sample.pdf"),
                          QStringLiteral("-o"), out + QStringLiteral("/sample.png")});
    ASSERT_TRUE(run.waitForFinished(120000));
    ASSERT_EQ(run.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.exitCode(), 0) << Output(run);

    // Name order makes the list comparable; the _0001 to _0003 names are the per-page numbering
    // for the three-page sample.
    const QStringList pages = QDir(out).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(pages, (QStringList{QStringLiteral("sample_0001.png"), QStringLiteral("sample_0002.png"),
                                  QStringLiteral("sample_0003.png")}));
    for (const QString& page : pages)
        EXPECT_TRUE(testing_support::ReadFile(out + QLatin1Char('/') + page).startsWith("\x89PNG\r\n\x1a\n"))
            << page.toStdString();

    // An installed program writes nothing beside itself: its log lies in the user's log folder.
    EXPECT_EQ(QDir(In(QStringLiteral(INSTALL_BINDIR))).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
              QStringList{QStringLiteral("pixolve")});
    // The log file's name carries today's date in yyyyMMdd form, under the cache folder rather
    // than beside the program.
    EXPECT_TRUE(QFileInfo(env.cacheDir() + QStringLiteral("/zovodarevu/log/log_") +
                          QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".txt"))
                    .isFile());
}

} // namespace
