// Path and file utilities: separators, output names, accepted types, files and special folders.
#include "core/Paths.h"

#include "tests/support/TestSupport.h"
#include "tests/support/UnitHelpers.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using testing_support::IsolatedEnvironment;
using testing_support::ScopedEnv;

namespace {

// Each row pairs an input with its only allowed result. An existing trailing separator is kept as
// it is, and one is appended otherwise. The empty string becomes "/" rather than staying empty.
TEST(Paths, AddTrailingSeparatorAddsExactlyOne) {
    const struct {
        QString path;
        QString expected;
    } cases[] = {
        {"", "/"}, {"/", "/"}, {"/a", "/a/"}, {"/a/", "/a/"}, {"relative/dir", "relative/dir/"},
    };
    // One test runs the whole table, so each failure message carries the input path to tell the
    // rows apart.
    for (const auto& c : cases)
        EXPECT_EQ(AddTrailingSeparator(c.path), c.expected) << c.path.toStdString();
}

// One row of the output-name table. The field what names the generated test. The suffix goes after
// the source's base name and stays literal: the "_%04d" row expects "%04d" in the result. An empty
// folder means beside the source, and an empty expected value means the name is refused.
struct OutputPathCase {
    const char* what;
    QString suffix;
    QString source;
    QString folder;
    QString extension;
    QString expected;
};

// GoogleTest finds this overload by argument-dependent lookup and prints only the label. This
// keeps the long names of the limit rows out of failure messages.
void PrintTo(const OutputPathCase& c, std::ostream* os) {
    *os << c.what;
}

// The fixture holds no state; it only ties the test below to OutputPathCase parameters.
class OutputPath : public ::testing::TestWithParam<OutputPathCase> {};

TEST_P(OutputPath, IsBuiltFromTheSourceNameTheFolderAndTheExtension) {
    const OutputPathCase& c = GetParam();
    EXPECT_EQ(BuildOutputPath(c.suffix, c.source, c.folder, c.extension), c.expected);
}

// Names of exactly the longest length a file name may have, and one byte more.
const QString kLongestBase = QString(251, QLatin1Char('n')); // + ".jpg" = 255 bytes
// Each of the 126 copies of U+00E9 takes two UTF-8 bytes, 252 in all. With ".jpg" that makes 256
// bytes, one over 255, though the name is only 130 characters.
const QString kWideBase = QString(126, QChar(0x00e9));       // 252 bytes in UTF-8

// The name generator uses each row's label as the test name, so labels must stay unique and made
// of letters only. The limit rows trace as follows: 251 + ".jpg" is 255 bytes and passes, and
// adding "_" makes 256, which is refused. "_%04d" adds five bytes whether or not digits replace
// the placeholder, which pushes the name over.
INSTANTIATE_TEST_SUITE_P(
    Cases, OutputPath,
    ::testing::Values(
        OutputPathCase{"PerPageBesideTheSource", "_%04d", "/docs/a.pdf", "", ".jpg", "/docs/a_%04d.jpg"},
        OutputPathCase{"IntoAFolder", "", "/docs/a.pdf", "/out", ".tif", "/out/a.tif"},
        OutputPathCase{"IntoAFolderWithSeparator", "", "/docs/a.pdf", "/out/", ".tif", "/out/a.tif"},
        OutputPathCase{"NoExtensionGivesNothing", "_%04d", "/docs/a.pdf", "/out", "", ""},
        OutputPathCase{"NoExtensionBesideSourceGivesNothing", "", "/docs/a.pdf", "", "", ""},
        OutputPathCase{"SourceWithoutFolder", "", "a.pdf", "", ".png", "a.png"},
        OutputPathCase{"DotAddedBesideTheSource", "", "/docs/a.pdf", "", "png", "/docs/a.png"},
        OutputPathCase{"OnlyTheLastExtensionIsReplaced", "", "/docs/a.b.pdf", "", ".eps", "/docs/a.b.eps"},
        OutputPathCase{"DotInTheFolderIsNoExtension", "", "/my.docs/report", "", ".bmp",
                       "/my.docs/report.bmp"},
        OutputPathCase{"LongestNameAccepted", "", "/docs/" + kLongestBase + ".pdf", "/out", ".jpg",
                       "/out/" + kLongestBase + ".jpg"},
        OutputPathCase{"NameOverTheLimitRefused", "_", "/docs/" + kLongestBase + ".pdf", "/out", ".jpg", ""},
        OutputPathCase{"SuffixPushesNameOverTheLimit", "_%04d", "/docs/" + kLongestBase + ".pdf", "", ".jpg",
                       ""},
        OutputPathCase{"LimitCountsBytesNotCharacters", "", "/docs/" + kWideBase + ".pdf", "", ".jpg", ""}),
    [](const ::testing::TestParamInfo<OutputPathCase>& info) { return std::string(info.param.what); });

// Only the file name's last extension counts, compared without regard to case. A ".pdf" folder
// does not make its contents acceptable. A bare "pdf", a trailing dot, and a longer or shorter
// extension are all refused.
TEST(Paths, OnlyPdfFilesOfAnyCaseAreAccepted) {
    const struct {
        QString path;
        bool accepted;
    } cases[] = {
        {"A.PDF", true},
        {"a.Pdf", true},
        {"/docs/report.pdf", true},
        {"/docs.pdf/a.pdf", true},
        {"a.pdfx", false},
        {"a.pdf.txt", false},
        {"a", false},
        {"", false},
        {"/docs.pdf/readme", false},
        {"a.pd", false},
        {"a.", false},
        {"pdf", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsAcceptedFileType(c.path), c.accepted) << c.path.toStdString();
}

TEST(Paths, FileExistsOnlyForReadableRegularFiles) {
    // The test's own files and links are made under the isolated root.
    IsolatedEnvironment env;
    const QString file = env.WriteFile(QStringLiteral("docs/a.pdf"), "%PDF-1.4\n");
    // An empty file is still a readable regular file and must count, so FileExists cannot be
    // judging by size.
    const QString empty = env.WriteFile(QStringLiteral("docs/empty.pdf"), QByteArray());
    const QString fifo = env.root() + QStringLiteral("/docs/fifo.pdf");
    // A named pipe with a .pdf name. ASSERT stops the test if the pipe cannot be made, since the
    // pipe rows would then pass for the wrong reason.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString linkToFile = env.root() + QStringLiteral("/docs/link.pdf");
    // The two links show that a link is judged by what it points to: the link to the file counts,
    // the link to the pipe does not.
    ASSERT_TRUE(QFile::link(file, linkToFile));
    const QString linkToFifo = env.root() + QStringLiteral("/docs/fifo-link.pdf");
    ASSERT_TRUE(QFile::link(fifo, linkToFifo));
    // The folder, a missing file and an empty path are refused. /dev/zero and /dev/null exist and
    // can be opened but are character devices, so refusing them takes a regular-file check, not
    // just an existence check.
    const struct {
        QString path;
        bool exists;
    } cases[] = {
        {file, true},
        {empty, true},
        {linkToFile, true},
        {env.root() + QStringLiteral("/docs"), false},
        {env.root() + QStringLiteral("/docs/missing.pdf"), false},
        {QString(), false},
        // Reading these would wait for a writer, or never end.
        {fifo, false},
        {linkToFifo, false},
        {QStringLiteral("/dev/zero"), false},
        {QStringLiteral("/dev/null"), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileExists(c.path), c.exists) << c.path.toStdString();
}

// A prefix laid out as the install lays it out: the program's folder and its data folder.
struct InstalledLayout {
    IsolatedEnvironment env;
    // Member order matters: env is declared first, so its root exists when these two paths are
    // built from it. The paths are only composed here; no folder is created.
    QString programFolder = env.root() + QStringLiteral("/prefix/" INSTALL_BINDIR);
    QString dataFolder = env.root() + QStringLiteral("/prefix/" INSTALL_DATA_DIR);
};

// No folder is made, so the data folder is derived from the program folder's path alone. A
// trailing separator on the input must give the same result.
TEST(Paths, TheInstalledDataFolderIsFoundFromTheProgramsFolder) {
    InstalledLayout layout;
    EXPECT_EQ(GetInstalledDataFolder(layout.programFolder), layout.dataFolder);
    EXPECT_EQ(GetInstalledDataFolder(layout.programFolder + QLatin1Char('/')), layout.dataFolder);
}

// The file beside the program wins whenever it exists; the installed copy is used only when
// nothing is beside. When neither exists, the beside path is still what comes back, so a caller
// may get a path that does not exist.
TEST(Paths, ProgramFilesAreTakenBesideTheProgramFirstThenFromTheInstalledDataFolder) {
    const struct {
        const char* what;
        bool beside;
        bool installed;
        bool expectInstalled;
    } cases[] = {
        {"BesideOnly", true, false, false},
        {"InstalledOnly", false, true, true},
        {"Both", true, true, false},
        {"Neither", false, false, false},
    };
    for (const auto& c : cases) {
        // A fresh layout for each row keeps files written for one row from being found in the
        // next.
        InstalledLayout layout;
        const QString beside = layout.programFolder + QStringLiteral("/help.chm");
        const QString installed = layout.dataFolder + QStringLiteral("/help.chm");
        // The program folder exists in every row, even when no file is written into it.
        ASSERT_TRUE(QDir().mkpath(layout.programFolder));
        if (c.beside)
            layout.env.WriteFile(QStringLiteral("prefix/" INSTALL_BINDIR "/help.chm"), "beside");
        if (c.installed)
            layout.env.WriteFile(QStringLiteral("prefix/" INSTALL_DATA_DIR "/help.chm"), "installed");
        EXPECT_EQ(FindProgramFile(layout.programFolder, QStringLiteral("help.chm")),
                  c.expectInstalled ? installed : beside)
            << c.what;
    }
}

// With only a writable program folder and no data folder, the program counts as not installed.
// Creating the data folder alone turns the answer to true.
TEST(Paths, AProgramRunsInstalledWhenItsDataFolderExistsOrItsFolderIsNotWritable) {
    InstalledLayout layout;
    ASSERT_TRUE(QDir().mkpath(layout.programFolder));
    EXPECT_FALSE(RunsInstalled(layout.programFolder));
    ASSERT_TRUE(QDir().mkpath(layout.dataFolder));
    EXPECT_TRUE(RunsInstalled(layout.programFolder));

    const QString readOnly = layout.env.root() + QStringLiteral("/read-only");
    ASSERT_TRUE(QDir().mkpath(readOnly));
    // Mode 0555 keeps read and search permission but removes write for everyone.
    ASSERT_EQ(::chmod(QFile::encodeName(readOnly).constData(), 0555), 0);
    if (::geteuid() != 0) { // root may write anywhere
        EXPECT_TRUE(RunsInstalled(readOnly));
    }
    ::chmod(QFile::encodeName(readOnly).constData(), 0755);
}

TEST(Paths, TempFolderFollowsTheCacheFolderAndEndsInASeparator) {
    IsolatedEnvironment env;
    EXPECT_EQ(GetTempFolder(), env.cacheDir() + QLatin1Char('/'));
    {
        // The braces end the ScopedEnv's life, so the variable is restored before the fallback
        // rows run.
        ScopedEnv cache("XDG_CACHE_HOME", QFile::encodeName(env.root() + QStringLiteral("/elsewhere//")));
        EXPECT_EQ(GetTempFolder(), env.root() + QStringLiteral("/elsewhere/"));
    }
    // An empty optional leaves the variable unset, so the missing value and the relative value are
    // tried against the same fallback.
    for (const std::optional<QByteArray>& unusable :
         {std::optional<QByteArray>(), std::optional<QByteArray>("relative/cache")}) {
        ScopedEnv cache("XDG_CACHE_HOME", unusable);
        EXPECT_EQ(GetTempFolder(), env.homeDir() + QStringLiteral("/.cache/"));
    }
}

// The isolated environment points the variable at its own system folder. A trailing separator in
// the variable is stripped, and with the variable unset the answer is /etc.
TEST(Paths, SystemFolderFollowsItsVariableWithoutTrailingSeparator) {
    IsolatedEnvironment env;
    EXPECT_EQ(GetSystemFolder(), env.systemDir());
    {
        ScopedEnv system("RASTELLE_SYSTEM_DIR", QFile::encodeName(env.systemDir() + QLatin1Char('/')));
        EXPECT_EQ(GetSystemFolder(), env.systemDir());
    }
    // This unset lasts until the end of the test.
    ScopedEnv unset("RASTELLE_SYSTEM_DIR", std::nullopt);
    EXPECT_EQ(GetSystemFolder(), QStringLiteral("/etc"));
}

// Names as the system has them: every byte comes back, and only undecodable bytes are shown as U+FFFD.
TEST(Paths, SystemNamesKeepEveryByteAndShowOnlyUndecodableOnesReplaced) {
    // Each row gives raw name bytes and how they must be shown. The round trip through
    // PathFromNative and NativePath must return the exact bytes, even where they are not valid
    // UTF-8.
    const struct {
        QByteArray bytes;
        QString shown;
    } cases[] = {
        {"/plain/a.pdf", QStringLiteral("/plain/a.pdf")},
        {"d\xc3\xa9j\xc3\xa0 \xe6\x96\x87 \xf0\x9f\x93\x84.pdf",
         QStringLiteral("d\u00e9j\u00e0 \u6587 \U0001F4C4.pdf")},
        {"r\xe9sum\xe9.pdf", QStringLiteral("r\uFFFDsum\uFFFD.pdf")},
        {"\xff\xfe", QStringLiteral("\uFFFD\uFFFD")},
        // Cut sequences, overlong forms and encoded surrogates are no UTF-8 either.
        {"a\xe6\x96", QStringLiteral("a\uFFFD\uFFFD")},
        {"\xc0\xaf", QStringLiteral("\uFFFD\uFFFD")},
        {"\xed\xb2\x80", QStringLiteral("\uFFFD\uFFFD\uFFFD")},
        {"\xf4\x90\x80\x80", QStringLiteral("\uFFFD\uFFFD\uFFFD\uFFFD")},
        // A replacement character that is really in the name is kept as such.
        {"\xef\xbf\xbd", QStringLiteral("\uFFFD")},
    };
    // Each byte of a rejected sequence is shown as its own U+FFFD, so a cut two-byte rest gives
    // two and a four-byte sequence gives four.
    for (const auto& c : cases) {
        const QString path = PathFromNative(c.bytes);
        // Failures print the bytes as hex, since the raw names may not be printable.
        EXPECT_EQ(NativePath(path), c.bytes) << c.bytes.toHex().toStdString();
        EXPECT_EQ(ShownPath(path), c.shown) << c.bytes.toHex().toStdString();
    }
    // Text that came decoded from elsewhere encodes as UTF-8.
    EXPECT_EQ(NativePath(QStringLiteral("\u00e9\uFFFD")), QByteArray("\xc3\xa9\xef\xbf\xbd"));
}

} // namespace
