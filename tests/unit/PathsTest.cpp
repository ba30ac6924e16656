// Path and file utilities: separators, output names, accepted types, files and special folders.
#include "core/Paths.h"

#include "tests/support/TestSupport.h"
#include "tests/unit/UnitHelpers.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>

using testing_support::IsolatedEnvironment;
using testing_support::ScopedEnv;

namespace {

// The result ends in exactly one separator: an empty path gives "/", and a path already ending in
// "/" is returned unchanged rather than doubled.
TEST(Paths, AddTrailingSeparatorAddsExactlyOne) {
    const struct {
        QString path;
        QString expected;
    } cases[] = {
        {"", "/"}, {"/", "/"}, {"/a", "/a/"}, {"/a/", "/a/"}, {"relative/dir", "relative/dir/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AddTrailingSeparator(c.path), c.expected) << c.path.toStdString();
}

// One row of the output-path table; what names the case, both for PrintTo and for the generated
// test name.
struct OutputPathCase {
    const char* what;
    QString suffix;
    QString source;
    QString folder;
    QString extension;
    QString expected;
};

// Prints only the case's name as the parameter, so that failures do not print the long generated
// strings.
void PrintTo(const OutputPathCase& c, std::ostream* os) {
    *os << c.what;
}

class OutputPath : public ::testing::TestWithParam<OutputPathCase> {};

TEST_P(OutputPath, IsBuiltFromTheSourceNameTheFolderAndTheExtension) {
    const OutputPathCase& c = GetParam();
    EXPECT_EQ(BuildOutputPath(c.suffix, c.source, c.folder, c.extension), c.expected);
}

// Names of exactly the longest length a file name may have, and one byte more.
const QString kLongestBase = QString(251, QLatin1Char('n')); // + ".jpg" = 255 bytes
// Each é is two bytes in UTF-8, so this base plus ".jpg" is 256 bytes, one over the 255-byte
// limit, though it is only 130 characters long.
const QString kWideBase = QString(126, QChar(0x00e9));       // 252 bytes in UTF-8

// An empty extension always yields an empty path. The suffix goes between the base name and the
// extension. With a folder, the source's own folder is dropped. Over-limit names yield an empty
// path: 251 + "_" + ".jpg" is 256 bytes, and even the unexpanded "_%04d" gives 251 + 5 + 4 = 260.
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

// Only the extension of the last path component counts, compared without case: "/docs.pdf/readme",
// a bare "pdf" and "a." are refused, while "/docs.pdf/a.pdf" is accepted.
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

// FileExists follows symbolic links and accepts an empty file. It refuses directories, missing
// paths, the empty path, named pipes (also reached through a link) and device files.
TEST(Paths, FileExistsOnlyForReadableRegularFiles) {
    IsolatedEnvironment env;
    const QString file = env.WriteFile(QStringLiteral("docs/a.pdf"), "%PDF-1.4\n");
    const QString empty = env.WriteFile(QStringLiteral("docs/empty.pdf"), QByteArray());
    const QString fifo = env.root() + QStringLiteral("/docs/fifo.pdf");
    // A named pipe with a .pdf name, made directly so that only the file type, not the name, can
    // cause the refusal.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString linkToFile = env.root() + QStringLiteral("/docs/link.pdf");
    ASSERT_TRUE(QFile::link(file, linkToFile));
    const QString linkToFifo = env.root() + QStringLiteral("/docs/fifo-link.pdf");
    ASSERT_TRUE(QFile::link(fifo, linkToFifo));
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

// The temp folder is the cache folder plus one "/". Repeated trailing separators in XDG_CACHE_HOME
// collapse to one.
TEST(Paths, TempFolderFollowsTheCacheFolderAndEndsInASeparator) {
    IsolatedEnvironment env;
    EXPECT_EQ(GetTempFolder(), env.cacheDir() + QLatin1Char('/'));
    {
        ScopedEnv cache("XDG_CACHE_HOME", QFile::encodeName(env.root() + QStringLiteral("/elsewhere//")));
        EXPECT_EQ(GetTempFolder(), env.root() + QStringLiteral("/elsewhere/"));
    }
    // XDG_CACHE_HOME is unset in one case and relative in the other; both fall back to ".cache/"
    // in the home folder.
    for (const std::optional<QByteArray>& unusable :
         {std::optional<QByteArray>(), std::optional<QByteArray>("relative/cache")}) {
        ScopedEnv cache("XDG_CACHE_HOME", unusable);
        EXPECT_EQ(GetTempFolder(), env.homeDir() + QStringLiteral("/.cache/"));
    }
}

// RASTELLE_SYSTEM_DIR is returned with its trailing separator removed, and "/etc" is used when the
// variable is unset.
TEST(Paths, SystemFolderFollowsItsVariableWithoutTrailingSeparator) {
    IsolatedEnvironment env;
    EXPECT_EQ(GetSystemFolder(), env.systemDir());
    {
        ScopedEnv system("RASTELLE_SYSTEM_DIR", QFile::encodeName(env.systemDir() + QLatin1Char('/')));
        EXPECT_EQ(GetSystemFolder(), env.systemDir());
    }
    ScopedEnv unset("RASTELLE_SYSTEM_DIR", std::nullopt);
    EXPECT_EQ(GetSystemFolder(), QStringLiteral("/etc"));
}

} // namespace
