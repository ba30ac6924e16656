// Whether an output is complete, on files the real Ghostscript wrote and on the same files cut
// short; and what Ghostscript's messages say about a run.
#include "engine/OutputCheck.h"
#include "engine/GhostscriptMessages.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct Format {
    int code;
    const char* device;
};

const Format kFormats[] = {{1, "jpeg"},   {2, "tiff24nc"}, {2, "tiffg4"},   {3, "bmp16m"},
                           {4, "png16m"}, {5, "pcx24b"},   {6, "ps2write"}, {7, "eps2write"}};

// What the real Ghostscript writes for the sample document's first page (all pages for TIFF and PS).
QByteArray Render(const QTemporaryDir& dir, const Format& format) {
    const QString output = dir.filePath(QString::fromLatin1(format.device));
    QStringList args{"-q",
                     "-dSAFER",
                     "-dBATCH",
                     "-dNOPAUSE",
                     "-r20",
                     QStringLiteral("-sDEVICE=") + format.device,
                     QStringLiteral("-sOutputFile=") + output};
    if (format.code != 2 && format.code != 6)
        args << "-dFirstPage=1"
             << "-dLastPage=1";
    args << QStringLiteral(RASTELLE_SOURCE_DIR "/samples/sample.pdf");
    QProcess gs;
    gs.start(QStringLiteral("gs"), args);
    if (!gs.waitForFinished(60000) || gs.exitCode() != 0)
        return {};
    return testing_support::ReadFile(output);
}

TEST(OutputCheck, GhostscriptsFilesAreCompleteAndTheSameFilesCutShortAreNot) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const Format& format : kFormats) {
        SCOPED_TRACE(format.device);
        const QByteArray whole = Render(dir, format);
        ASSERT_GT(whole.size(), 200);
        EXPECT_EQ(CheckOutputComplete(format.code, whole), QByteArray());
        EXPECT_NE(CheckOutputComplete(format.code, QByteArray()), QByteArray());
        // A PCX file has no end mark: only a file without its whole header is known to be cut.
        // PostScript ends with its trailer and a line end: cut into the trailer.
        const qsizetype cuts[] = {whole.size() - (format.code >= 6 ? 7 : 1), whole.size() / 2, 100};
        for (const qsizetype cut : cuts) {
            if (format.code == 5 && cut >= 128)
                continue;
            EXPECT_NE(CheckOutputComplete(format.code, whole.left(cut)), QByteArray()) << "cut at " << cut;
        }
    }
}

TEST(OutputCheck, ATiffWhoseDirectoriesLoopIsRefused) {
    // Header, then one directory with no entries pointing back at itself.
    QByteArray tiff("II\x2a\0\x08\0\0\0", 8);
    tiff += QByteArray("\0\0\x08\0\0\0", 6);
    EXPECT_NE(CheckOutputComplete(2, tiff), QByteArray());
}

struct MessageCase {
    const char* name;
    const char* text;
    int expected; // pages expected
    int started;  // "Page N" lines
    const char* failure;
};

const MessageCase kMessageCases[] = {
    {"GoodRun", "Processing pages 1 through 3.\nPage 1\nPage 2\nPage 3\n", 3, 3, ""},
    {"Repaired",
     "Processing pages 2 through 2.\nPage 2\n   **** This file had errors that were repaired or ignored.\n",
     1, 1, ""},
    {"NoPages",
     "\n   **** Warning: PDF document has no pages.\n   No pages will be processed (FirstPage > LastPage).\n",
     0, 0, "no pages were processed"},
    {"Garbage", "Error: /undefined in x\nGPL Ghostscript 10.00.0: Unrecoverable error, exit code 1\n", 0, 0,
     "Ghostscript could not process the file"},
    {"Password",
     "   **** This file requires a password for access.\n   **** Error: Couldn't initialise file.\n   No "
     "pages "
     "will be processed (FirstPage > LastPage).\n",
     0, 0, "This file requires a password"},
    {"Truncated",
     "Catalog dictionary not located in file, unable to proceed\n   **** Error: Couldn't initialise file.\n",
     0, 0, "Ghostscript could not open the file as a PDF document"},
    {"PageMissing",
     "Processing pages 1 through 3.\nPage 1\n   **** Error: Page drawing error occurred.\n               "
     "Could not "
     "draw this page at all, page will be missing in the output.\nPage 2\nPage 3\n",
     3, 3, "a page could not be drawn"},
    {"RangePastTheEnd",
     "\nRequested FirstPage is greater than the number of pages in the file: 3\n   No pages will be "
     "processed "
     "(FirstPage > LastPage).\n",
     0, 0, "no pages in the range: the document has 3 pages"},
    {"NothingSaid", "", 0, 0, "no pages were processed"},
    // A line that only starts like a page line is not one.
    {"NotAPageLine", "Processing pages 1 through 1.\nPage 1 of something\n", 1, 0, "no pages were processed"},
};

class Messages : public ::testing::TestWithParam<MessageCase> {};

TEST_P(Messages, TellPagesAndFailure) {
    const MessageCase& c = GetParam();
    const GhostscriptReport report = ReadGhostscriptMessages(QByteArray(c.text));
    EXPECT_EQ(report.PagesExpected(), c.expected);
    EXPECT_EQ(report.pagesStarted, c.started);
    EXPECT_EQ(report.failure, QString::fromLatin1(c.failure));
}

INSTANTIATE_TEST_SUITE_P(Cases, Messages, ::testing::ValuesIn(kMessageCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
