// Converting one file: the output path, an existing destination, the run and the result line.
#include "engine/Conversion.h"
#include "core/Paths.h"
#include "platform/Prompt.h"
#include "tests/engine/EngineTestUtil.h"

#include <QRegularExpression>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace engine_tests;
using platform::ScriptedPrompter;

namespace {

// Built with an explicit length so the bytes after the embedded NUL are kept; sizeof minus one
// leaves out the terminator.
const char kOldBytes[] = "old output \0\xff\x01 bytes\n";
const QByteArray kOldContent(kOldBytes, sizeof kOldBytes - 1);

class SingleFile : public ::testing::Test {
protected:
    QString Path(const QString& name) const { return engine.env().root() + QLatin1Char('/') + name; }
    QString Input() const { return Path(QStringLiteral("report.pdf")); }
    // Writes out.png with the old bytes each time it is called and returns its path, for use as an
    // existing destination.
    QString ExistingFile() const { return engine.env().WriteFile(QStringLiteral("out.png"), kOldContent); }
    // A job as the window makes it (PNG unless the settings say otherwise), with a destination given.
    ConversionJob Job(const QString& destination, ExistingOutput existing = ExistingOutput::Ask) const {
        ConversionJob job = WindowJob(NativePath(Input()), settings);
        job.destination = NativePath(destination);
        job.existing = existing;
        return job;
    }
    // A PNG converted without questions into destination.
    bool Convert(const QString& destination, QString* why, int formatCode = 4) const {
        ConversionJob job = Job(destination, ExistingOutput::Replace);
        job.formatCode = formatCode;
        return ConvertFile(job, why);
    }

    // The private folders left in the test's folder: a run leaves none behind.
    QStringList Entries() const {
        return QDir(engine.env().root())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name)
            .filter(QRegularExpression(QStringLiteral("^\\.rastelle-")));
    }

    EngineEnvironment engine;
    // The record as a fresh process has it, with PNG chosen.
    ConversionSettings settings = [] {
        ConversionSettings png;
        png.nFileFormat = int(OutputFormat::Png);
        return png;
    }();
    ScriptedPrompter prompter;
    platform::ScopedPrompter prompts{&prompter};
};

struct OutputCase {
    int nFileFormat;
    int nFolder;
    const char* strFolder;
    int bSeparate;
    int bSeparatePages;
    const char* given;
    const char* input;
    const char* expected;
};

// GoogleTest prints a failing case with this instead of dumping its bytes.
void PrintTo(const OutputCase& c, std::ostream* os) {
    *os << "format " << c.nFileFormat << " folder " << c.nFolder << " \"" << c.strFolder << "\" separate "
        << c.bSeparate << "/" << c.bSeparatePages << " given \"" << c.given << "\" input \"" << c.input
        << "\"";
}

class OutputPath : public SingleFile, public ::testing::WithParamInterface<OutputCase> {};

TEST_P(OutputPath, DerivedOrGivenDestination) {
    const OutputCase& c = GetParam();
    settings.nFileFormat = c.nFileFormat;
    settings.nFolder = c.nFolder;
    settings.strFolder = QString::fromUtf8(c.strFolder);
    settings.bSeparate = c.bSeparate;
    CommandLineOptions options;
    options.szSourceFile = QString::fromUtf8(c.input);
    options.szDestFile = QString::fromUtf8(c.given);
    options.bSeparatePages = c.bSeparatePages;
    ConversionJob job = CommandLineJob(options, settings);
    EXPECT_TRUE(PrepareOutputPath(job, nullptr));
    EXPECT_EQ(job.destination, QByteArray(c.expected));
    // Nothing exists at any of these paths, so no replacement is allowed and no question is asked.
    EXPECT_FALSE(job.replaceExisting);
    EXPECT_TRUE(prompter.records().isEmpty());
}

// nFileFormat 0 to 6 gives .jpg, .tif, .bmp, .png, .pcx, .ps and .eps; nFolder 1 puts the file in
// strFolder with or without a trailing slash, while nFolder 2 keeps the source's folder; bSeparate
// or bSeparatePages inserts _%04d before the extension; only the last extension of
// report.final.pdf is replaced; a given destination wins over the folder settings and takes the
// page suffix before its last extension, so /x/y.tar.bmp becomes /x/y.tar_%04d.bmp.
INSTANTIATE_TEST_SUITE_P(
    Cases, OutputPath,
    ::testing::Values(OutputCase{0, 0, "", 0, 0, "", "/docs/report.pdf", "/docs/report.jpg"},
                      OutputCase{1, 0, "", 0, 0, "", "/docs/report.pdf", "/docs/report.tif"},
                      OutputCase{2, 0, "", 0, 0, "", "/docs/report.pdf", "/docs/report.bmp"},
                      OutputCase{3, 0, "", 0, 0, "", "/docs/report.pdf", "/docs/report.png"},
                      OutputCase{4, 0, "", 0, 0, "", "/docs/report.pdf", "/docs/report.pcx"},
                      OutputCase{5, 0, "", 0, 0, "", "/docs/report.pdf", "/docs/report.ps"},
                      OutputCase{6, 0, "", 0, 0, "", "/docs/report.pdf", "/docs/report.eps"},
                      OutputCase{0, 1, "/out", 0, 0, "", "/docs/report.pdf", "/out/report.jpg"},
                      OutputCase{0, 1, "/out/", 0, 0, "", "/docs/report.pdf", "/out/report.jpg"},
                      OutputCase{0, 2, "/out", 0, 0, "", "/docs/report.pdf", "/docs/report.jpg"},
                      OutputCase{3, 0, "", 1, 0, "", "/docs/report.pdf", "/docs/report_%04d.png"},
                      OutputCase{6, 1, "/out/", 0, 1, "", "/docs/report.pdf", "/out/report_%04d.eps"},
                      OutputCase{0, 0, "", 0, 0, "", "/docs/report.final.pdf", "/docs/report.final.jpg"},
                      OutputCase{0, 0, "", 0, 0, "/x/y.png", "/docs/report.pdf", "/x/y.png"},
                      OutputCase{0, 0, "", 0, 1, "/x/y.png", "/docs/report.pdf", "/x/y_%04d.png"},
                      OutputCase{0, 1, "/out", 1, 0, "/x/y.tar.bmp", "/docs/report.pdf",
                                 "/x/y.tar_%04d.bmp"}));

// Page files already there are asked about like a single output, naming the first of them.
struct PageFileCase {
    const char* existing; // a file in the folder, or "" for none
    ExistingOutput choice;
    int answer; // to the question, when one is asked
    bool expectConvert;
    bool expectQuestion;
    bool expectAllowed;
};

class PageFilesThere : public SingleFile, public ::testing::WithParamInterface<PageFileCase> {};

TEST_P(PageFilesThere, AreAskedAboutOrRefused) {
    const PageFileCase c = GetParam();
    if (*c.existing)
        engine.env().WriteFile(QString::fromUtf8(c.existing), kOldContent);
    // bSeparate makes the derived destination the per-page pattern report_%04d.png.
    settings.bSeparate = 1;
    prompter.Answer(c.answer);
    ConversionJob job = Job(QString(), c.choice);
    // pageFiles marks the job as writing one file per page, which is what makes existing page
    // files count.
    job.pageFiles = true;
    QString why;
    EXPECT_EQ(PrepareOutputPath(job, nullptr, &why), c.expectConvert);
    EXPECT_EQ(job.destination, NativePath(Path(QStringLiteral("report_%04d.png"))));
    EXPECT_EQ(job.replaceExisting, c.expectAllowed);
    const auto records = prompter.records();
    ASSERT_EQ(records.size(), c.expectQuestion ? 1 : 0);
    if (c.expectQuestion) {
        EXPECT_EQ(records[0].text,
                  QStringLiteral("Do you want to replace the file: ") + Path(QString::fromUtf8(c.existing)));
    }
    if (!c.expectConvert && c.choice == ExistingOutput::Keep) {
        EXPECT_TRUE(why.contains(QString::fromUtf8(c.existing))) << why.toStdString();
    }
    // Whatever the outcome, preparing leaves an existing file's bytes as they were.
    if (*c.existing) {
        EXPECT_EQ(testing_support::ReadFile(Path(QString::fromUtf8(c.existing))), kOldContent);
    }
}

// A three-digit number and a name with a further extension are not page files, while four and five
// digits are, not only page 1; Ask puts the question and follows the answer, Keep refuses without
// asking and names the file in the reason, and Replace goes ahead silently with replacement
// allowed.
INSTANTIATE_TEST_SUITE_P(
    Cases, PageFilesThere,
    ::testing::Values(
        PageFileCase{"", ExistingOutput::Ask, platform::IDNO, true, false, false},
        PageFileCase{"report_001.png", ExistingOutput::Keep, platform::IDNO, true, false, false},
        PageFileCase{"report_0001.png.bak", ExistingOutput::Keep, platform::IDNO, true, false, false},
        PageFileCase{"report_0002.png", ExistingOutput::Ask, platform::IDYES, true, true, true},
        PageFileCase{"report_12345.png", ExistingOutput::Ask, platform::IDNO, false, true, false},
        PageFileCase{"report_0001.png", ExistingOutput::Keep, platform::IDYES, false, false, false},
        PageFileCase{"report_0001.png", ExistingOutput::Replace, platform::IDNO, true, false, true}));

TEST_F(SingleFile, AnsweringYesAllowsTheReplacementAndLeavesTheOldFileForNow) {
    const QString output = ExistingFile();
    prompter.Answer(platform::IDYES);
    QObject owner;
    owner.setObjectName(QStringLiteral("main window"));
    ConversionJob job = Job(output);
    // Yes only allows the replacement: the old bytes stay until a conversion writes the new file,
    // and the question carries the owner's object name, the program's title and Yes/No buttons.
    ASSERT_TRUE(PrepareOutputPath(job, &owner));
    EXPECT_EQ(job.destination, NativePath(output));
    const auto records = prompter.records();
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0].title, QStringLiteral("Rastelle"));
    EXPECT_EQ(records[0].text, QStringLiteral("Do you want to replace the file: ") + output);
    EXPECT_EQ(records[0].type, unsigned(platform::MB_YESNO));
    EXPECT_EQ(records[0].ownerName, QStringLiteral("main window"));
    EXPECT_TRUE(job.replaceExisting);
    EXPECT_EQ(testing_support::ReadFile(output), kOldContent);
}

TEST_F(SingleFile, AnsweringNoLeavesTheExistingFile) {
    const QString output = ExistingFile();
    prompter.Answer(platform::IDNO);
    ConversionJob job = Job(output);
    EXPECT_FALSE(PrepareOutputPath(job, nullptr));
    EXPECT_EQ(prompter.records().size(), 1);
    EXPECT_FALSE(job.replaceExisting);
    EXPECT_EQ(testing_support::ReadFile(output), kOldContent);
}

TEST_F(SingleFile, CommandLineReplacesOnlyWithOverwriteAndNeverAsks) {
    CommandLineOptions options;
    options.szSourceFile = Input();
    options.szDestFile = ExistingFile();
    {
        ConversionJob job = CommandLineJob(options, settings);
        QString why;
        // Without bOverwrite an existing destination is refused with a reason that points to -r;
        // with it replacement is allowed, and neither case asks anything.
        EXPECT_FALSE(PrepareOutputPath(job, nullptr, &why));
        EXPECT_EQ(why, options.szDestFile + QStringLiteral(" already exists; -r replaces it"));
        EXPECT_FALSE(job.replaceExisting);
    }
    options.bOverwrite = 1;
    {
        ConversionJob job = CommandLineJob(options, settings);
        EXPECT_TRUE(PrepareOutputPath(job, nullptr));
        EXPECT_TRUE(job.replaceExisting);
        EXPECT_EQ(testing_support::ReadFile(options.szDestFile), kOldContent);
    }
    EXPECT_TRUE(prompter.records().isEmpty());
}

TEST_F(SingleFile, DestinationInUseIsRefused) {
    // A program being run cannot be opened for writing, not even by root.
    const QString busy = QCoreApplication::applicationFilePath();
    QObject owner;
    owner.setObjectName(QStringLiteral("main window"));
    {
        // With Ask, a destination that cannot be opened for writing is reported in an information
        // box titled pixolve.exe, owned by the given window.
        ConversionJob job = Job(busy);
        EXPECT_FALSE(PrepareOutputPath(job, &owner));
        const auto records = prompter.records();
        ASSERT_EQ(records.size(), 1);
        EXPECT_EQ(
            records[0].text,
            QStringLiteral("The file you are converting into is currently in use. Please try again later."));
        EXPECT_EQ(records[0].title, QStringLiteral("pixolve.exe"));
        EXPECT_EQ(records[0].type, unsigned(platform::MB_OK | platform::MB_ICONINFORMATION));
        EXPECT_EQ(records[0].ownerName, QStringLiteral("main window"));
    }
    // Clearing the records lets the Replace case show that it refuses without any message.
    prompter.Clear();
    {
        ConversionJob job = Job(busy, ExistingOutput::Replace);
        EXPECT_FALSE(PrepareOutputPath(job, &owner));
        EXPECT_TRUE(prompter.records().isEmpty());
    }
}

TEST_F(SingleFile, AFolderAtTheDestinationIsAFailedConversionNotAFileInUse) {
    engine.UseLibrary(FakeGhostscript());
    const QString folder = Path(QStringLiteral("busy.png"));
    ASSERT_TRUE(QDir().mkpath(folder));
    ConversionJob job = Job(folder);
    // A folder passes preparation without a question; the conversion then fails with its own
    // reason and the folder is left in place.
    ASSERT_TRUE(PrepareOutputPath(job, nullptr));
    EXPECT_TRUE(prompter.records().isEmpty());
    engine.env().WriteFile(QStringLiteral("report.pdf"), "%PDF-1.4\n");
    QString why;
    EXPECT_FALSE(ConvertFile(job, &why));
    EXPECT_EQ(why, QStringLiteral("the destination is a folder"));
    EXPECT_TRUE(QFileInfo(folder).isDir());
}

struct ReplacementCase {
    const char* name;
    int result;           // what Ghostscript returns
    bool writesOutput;    // whether it writes the output file
    bool expectConverted; // what ConvertFile reports
};

class ConvertWithReplacement : public SingleFile, public ::testing::WithParamInterface<ReplacementCase> {};

TEST_P(ConvertWithReplacement, OldFileStaysUnlessACompleteNewOneWasWritten) {
    const ReplacementCase c = GetParam();
    engine.UseLibrary(FakeGhostscript());
    engine.SetResult(c.result);
    engine.SetWritesOutput(c.writesOutput);
    engine.env().WriteFile(QStringLiteral("report.pdf"), "%PDF-1.4\n");
    const QString output = ExistingFile();
    // Mode 0600 is set first so the check at the end can show that the new file took the old one's
    // mode.
    ASSERT_TRUE(QFile::setPermissions(output, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    ConversionJob job = Job(output, ExistingOutput::Replace);
    ASSERT_TRUE(PrepareOutputPath(job, nullptr));
    QString why;
    const bool converted = ConvertFile(job, &why);
    EXPECT_EQ(converted, c.expectConverted) << why.toStdString();
    // The reason is empty exactly when the conversion succeeded.
    EXPECT_EQ(converted, why.isEmpty());
    const QByteArray content = testing_support::ReadFile(output);
    if (converted) {
        EXPECT_TRUE(content.startsWith("\x89PNG")) << content.toStdString();
    } else {
        EXPECT_EQ(content, kOldContent);
    }
    // The new file takes the old one's permissions.
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(output).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_TRUE(Entries().isEmpty()) << Entries().join(QLatin1Char(' ')).toStdString();
    // Each case runs the interpreter once; a success without output is not run again.
    EXPECT_EQ(engine.RecordedCalls().count(QStringLiteral("gsapi_init_with_args")), 1);
}

// Ghostscript may report success without writing anything; that run counts as failed.
INSTANTIATE_TEST_SUITE_P(Results, ConvertWithReplacement,
                         ::testing::Values(ReplacementCase{"Written", 0, true, true},
                                           ReplacementCase{"Failed", -1, false, false},
                                           ReplacementCase{"SuccessWithoutOutput", 0, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SingleFile, PageRangeReachesGhostscriptAndOnePageFormatsGetOnlyTheFirstPage) {
    engine.UseLibrary(FakeGhostscript());
    engine.env().WriteFile(QStringLiteral("report.pdf"), "%PDF-1.4\n");
    struct Case {
        int format, first, last;
        QStringList expected;
    };
    // Format 2 gets page options only when first is at least 1 and not above last, as 3..100000;
    // 0..100000, 0..3, 5..2 and -4..6 pass none. PNG asks for the first page and the next,
    // 0..100000 becoming 1..2 and 3..100000 becoming 3..4, unless the range ends there as in 1..1.
    // EPS gets its first page only, so 4..9 becomes 4..4.
    const Case cases[] = {
        {2, 0, 100000, {}},
        {2, 3, 100000, {"-dFirstPage=3", "-dLastPage=100000"}},
        {2, 5, 2, {}},
        {2, 0, 3, {}},
        {2, -4, 6, {}},
        // One image per file: the first page of the range, and the next to learn whether there is one.
        {4, 0, 100000, {"-dFirstPage=1", "-dLastPage=2"}},
        {4, 3, 100000, {"-dFirstPage=3", "-dLastPage=4"}},
        {4, 1, 1, {"-dFirstPage=1", "-dLastPage=1"}},
        // EPS holds one page.
        {7, 0, 100000, {"-dFirstPage=1", "-dLastPage=1"}},
        {7, 4, 9, {"-dFirstPage=4", "-dLastPage=4"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.format << ": " << c.first << "," << c.last);
        // The record and the output are removed each round, so each case sees only its own
        // arguments and writes afresh.
        QFile::remove(engine.recordPath());
        QFile::remove(Path(QStringLiteral("a.out")));
        CommandLineOptions options;
        options.szSourceFile = Input();
        options.szDestFile = Path(QStringLiteral("a.out"));
        options.nFirstPage = c.first;
        options.nLastPage = c.last;
        ConversionJob job = CommandLineJob(options, settings);
        job.formatCode = c.format;
        QString why;
        const bool converted = ConvertFile(job, &why);
        EXPECT_EQ(engine.RecordedArguments().filter(QStringLiteral("Page=")), c.expected);
        // Only the stand-in's PNG is a complete file of its format.
        EXPECT_EQ(converted, c.format == 4) << why.toStdString();
    }
}

TEST_F(SingleFile, PerPageFilesAreWrittenAsideAndTakeTheirNames) {
    engine.UseLibrary(FakeGhostscript());
    engine.env().WriteFile(QStringLiteral("report.pdf"), "%PDF-1.4\n");
    // The user's name holds a literal % in front of the page pattern.
    ConversionJob job = Job(Path(QStringLiteral("50%_%04d.png")));
    job.pageFiles = true;
    QString why;
    EXPECT_TRUE(ConvertFile(job, &why)) << why.toStdString();
    // Ghostscript writes under a plain name of its own in the private folder.
    EXPECT_TRUE(engine.RecordedArguments().contains(QStringLiteral("-sOutputFile=page_%04d")));
    // Page 1 lands as 50%_0001.png: the pattern is filled in while the literal % is kept.
    EXPECT_TRUE(testing_support::ReadFile(Path(QStringLiteral("50%_0001.png"))).startsWith("\x89PNG"));
    EXPECT_TRUE(Entries().isEmpty());
}

// A document that Ghostscript's new PDF reader cannot open gets one more run with its older reader.
TEST_F(SingleFile, ADocumentTheNewReaderRejectsIsTriedOnceWithTheOlderOne) {
    engine.UseLibrary(FakeGhostscript());
    engine.env().WriteFile(QStringLiteral("report.pdf"), "%PDF-1.4\n");
    const struct {
        const char* reject;
        bool converted;
    } cases[] = {{"new", true}, {"both", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reject);
        const testing_support::ScopedEnv reject("FAKEGS_REJECT", QByteArray(c.reject));
        // The worker is stopped before each case and again at the end, so no worker started under
        // one value of the variable carries on into the next case or test.
        ThisThreadsRenderWorker().Stop();
        QFile::remove(engine.recordPath());
        QFile::remove(Path(QStringLiteral("a.png")));
        QString why;
        EXPECT_EQ(Convert(Path(QStringLiteral("a.png")), &why), c.converted) << why.toStdString();
        // Both values give exactly two runs, the second one carrying -dNEWPDF=false once; when
        // both readers refuse, the reason is the one below and no a.png remains.
        EXPECT_EQ(engine.RecordedCalls().count(QStringLiteral("gsapi_init_with_args")), 2);
        EXPECT_EQ(engine.RecordedArguments().count(QStringLiteral("-dNEWPDF=false")), 1);
        if (!c.converted) {
            EXPECT_EQ(why, QStringLiteral("Ghostscript could not open the file as a PDF document"));
        }
        EXPECT_EQ(QFileInfo::exists(Path(QStringLiteral("a.png"))), c.converted);
        EXPECT_TRUE(Entries().isEmpty());
    }
    ThisThreadsRenderWorker().Stop();
}

TEST_F(SingleFile, WhatTheWorkersBindingWouldShowReachesThisProcesssPrompter) {
    // No Ghostscript at all: the binding in the worker cannot load one and says so here.
    engine.env().WriteFile(QStringLiteral("report.pdf"), "%PDF-1.4\n");
    QString why;
    // The failure comes back with a reason, and the single LoadModule message is recorded by this
    // process's prompter.
    EXPECT_FALSE(Convert(Path(QStringLiteral("a.png")), &why));
    const auto records = prompter.records();
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0].text, QStringLiteral("LoadModule failed."));
    EXPECT_FALSE(why.isEmpty());
    EXPECT_TRUE(Entries().isEmpty());
}

TEST(FormatFromExtension, SevenExtensionsInAnyCase) {
    // Only .jpg, .tif, .bmp, .png, .pcx, .ps and .eps, in any case, give 1 to 7; longer spellings,
    // a trailing dot, a dot only in a folder name, a second extension and an empty path give -1,
    // while a bare .ps counts.
    const std::pair<const char*, int> cases[] = {
        {"/A.PDF/OUT.JPG", 1}, {"/o/a.tif", 2},   {"/o/a.bmp", 3},      {"/o/a.Png", 4},   {"/o/a.pcx", 5},
        {"/o/a.ps", 6},        {"/o/a.EPS", 7},   {"/a.b/out", -1},     {"/o/a.jpeg", -1}, {"/o/a.tiff", -1},
        {"/o/a.gif", -1},      {"/o/a.jpg.", -1}, {"/o/a.png.gif", -1}, {"", -1},          {".ps", 6},
    };
    for (const auto& [path, code] : cases)
        EXPECT_EQ(FormatFromExtension(QString::fromUtf8(path)), code) << path;
}

TEST(ResultLine, NamesTheFirstPageAndKeepsTheTextLiterally) {
    // With the last argument true, %04d is shown as the first page, 0001; with it false the name
    // is kept as written.
    EXPECT_EQ(ResultLine(QStringLiteral("/d/r.pdf"), QStringLiteral("/d/r_%04d.png"), true, true),
              QStringLiteral("/d/r.pdf was converted into /d/r_0001.png successfully"));
    // A name that only looks like a per-page name was written as it is.
    EXPECT_EQ(ResultLine(QStringLiteral("/d/r.pdf"), QStringLiteral("/d/r_%04d.png"), true, false),
              QStringLiteral("/d/r.pdf was converted into /d/r_%04d.png successfully"));
    EXPECT_EQ(ResultLine(QStringLiteral("/d/r.pdf"), QStringLiteral("/d/r.gif"), false, false),
              QStringLiteral("/d/r.pdf was converted into /d/r.gif, failed"));
    // Percent sequences in either path are copied as they stand, not read as format directives.
    EXPECT_EQ(ResultLine(QStringLiteral("/d/%s %d %1 %2.pdf"), QStringLiteral("/d/%2 %%.jpg"), true, false),
              QStringLiteral("/d/%s %d %1 %2.pdf was converted into /d/%2 %%.jpg successfully"));
}

} // namespace
