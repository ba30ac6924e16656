// Converting one file: the output path, an existing destination, the run and the result line.
#include "Conversion.h"
#include "EngineTestUtil.h"
#include "Prompt.h"

#include <QRegularExpression>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace engine_tests;
using platform::ScriptedPrompter;

namespace {

const char kOldBytes[] = "old output \0\xff\x01 bytes\n";
const QByteArray kOldContent(kOldBytes, sizeof kOldBytes - 1);

class SingleFile : public ::testing::Test {
protected:
    QString Path(const QString& name) const { return engine.env().root() + QLatin1Char('/') + name; }
    QString Input() const { return Path(QStringLiteral("report.pdf")); }
    QString ExistingOutput() const { return engine.env().WriteFile(QStringLiteral("out.png"), kOldContent); }
    // The private folders left in the test's folder: a run leaves none behind.
    QStringList Entries() const {
        return QDir(engine.env().root())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name)
            .filter(QRegularExpression(QStringLiteral("^\\.rastelle-")));
    }

    EngineEnvironment engine;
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

void PrintTo(const OutputCase& c, std::ostream* os) {
    *os << "format " << c.nFileFormat << " folder " << c.nFolder << " \"" << c.strFolder << "\" separate "
        << c.bSeparate << "/" << c.bSeparatePages << " given \"" << c.given << "\" input \"" << c.input
        << "\"";
}

class OutputPath : public SingleFile, public ::testing::WithParamInterface<OutputCase> {};

TEST_P(OutputPath, DerivedOrGivenDestination) {
    const OutputCase& c = GetParam();
    g_settings.nFileFormat = c.nFileFormat;
    g_settings.nFolder = c.nFolder;
    g_settings.strFolder = QString::fromUtf8(c.strFolder);
    g_settings.bSeparate = c.bSeparate;
    g_commandLineOptions.bSeparatePages = c.bSeparatePages;
    QString output = QString::fromUtf8(c.given);
    OutputReplacement replacement;
    EXPECT_TRUE(PrepareOutputPath(output, QString::fromUtf8(c.input), nullptr, &replacement));
    EXPECT_EQ(output, QString::fromUtf8(c.expected));
    EXPECT_FALSE(replacement.allowed());
    EXPECT_TRUE(prompter.records().isEmpty());
}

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
    bool commandLine;
    bool overwrite;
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
    g_settings.nFileFormat = 3;
    g_settings.bSeparate = 1;
    bCommandLineMode = c.commandLine;
    g_commandLineOptions.bOverwrite = c.overwrite;
    prompter.Answer(c.answer);
    QString output;
    OutputReplacement replacement;
    QString why;
    EXPECT_EQ(PrepareOutputPath(output, Input(), nullptr, &replacement, &why), c.expectConvert);
    EXPECT_EQ(output, Path(QStringLiteral("report_%04d.png")));
    EXPECT_EQ(replacement.allowed(), c.expectAllowed);
    const auto records = prompter.records();
    ASSERT_EQ(records.size(), c.expectQuestion ? 1 : 0);
    if (c.expectQuestion) {
        EXPECT_EQ(records[0].text,
                  QStringLiteral("Do you want to replace the file: ") + Path(QString::fromUtf8(c.existing)));
    }
    if (!c.expectConvert && c.commandLine) {
        EXPECT_TRUE(why.contains(QString::fromUtf8(c.existing))) << why.toStdString();
    }
    if (*c.existing) {
        EXPECT_EQ(testing_support::ReadFile(Path(QString::fromUtf8(c.existing))), kOldContent);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PageFilesThere,
    ::testing::Values(PageFileCase{"", false, false, platform::IDNO, true, false, false},
                      PageFileCase{"report_001.png", true, false, platform::IDNO, true, false, false},
                      PageFileCase{"report_0001.png.bak", true, false, platform::IDNO, true, false, false},
                      PageFileCase{"report_0002.png", false, false, platform::IDYES, true, true, true},
                      PageFileCase{"report_12345.png", false, false, platform::IDNO, false, true, false},
                      PageFileCase{"report_0001.png", true, false, platform::IDYES, false, false, false},
                      PageFileCase{"report_0001.png", true, true, platform::IDNO, true, false, true}));

TEST_F(SingleFile, AnsweringYesAllowsTheReplacementAndLeavesTheOldFileForNow) {
    QString output = ExistingOutput();
    const QString given = output;
    prompter.Answer(platform::IDYES);
    QObject owner;
    owner.setObjectName(QStringLiteral("main window"));
    OutputReplacement replacement;
    ASSERT_TRUE(PrepareOutputPath(output, Input(), &owner, &replacement));
    EXPECT_EQ(output, given);
    const auto records = prompter.records();
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0].title, QStringLiteral("Rastelle"));
    EXPECT_EQ(records[0].text, QStringLiteral("Do you want to replace the file: ") + output);
    EXPECT_EQ(records[0].type, unsigned(platform::MB_YESNO));
    EXPECT_EQ(records[0].ownerName, QStringLiteral("main window"));
    EXPECT_TRUE(replacement.allowed());
    EXPECT_EQ(testing_support::ReadFile(output), kOldContent);
}

TEST_F(SingleFile, AnsweringNoLeavesTheExistingFile) {
    QString output = ExistingOutput();
    prompter.Answer(platform::IDNO);
    OutputReplacement replacement;
    EXPECT_FALSE(PrepareOutputPath(output, Input(), nullptr, &replacement));
    EXPECT_EQ(prompter.records().size(), 1);
    EXPECT_FALSE(replacement.allowed());
    EXPECT_EQ(testing_support::ReadFile(output), kOldContent);
}

TEST_F(SingleFile, CommandLineReplacesOnlyWithOverwriteAndNeverAsks) {
    bCommandLineMode = true;
    {
        QString output = ExistingOutput();
        OutputReplacement replacement;
        QString why;
        EXPECT_FALSE(PrepareOutputPath(output, Input(), nullptr, &replacement, &why));
        EXPECT_EQ(why, output + QStringLiteral(" already exists; -r replaces it"));
        EXPECT_FALSE(replacement.allowed());
    }
    g_commandLineOptions.bOverwrite = 1;
    {
        QString output = ExistingOutput();
        OutputReplacement replacement;
        EXPECT_TRUE(PrepareOutputPath(output, Input(), nullptr, &replacement));
        EXPECT_TRUE(replacement.allowed());
        EXPECT_EQ(testing_support::ReadFile(output), kOldContent);
    }
    EXPECT_TRUE(prompter.records().isEmpty());
}

TEST_F(SingleFile, DestinationInUseIsRefused) {
    // A program being run cannot be opened for writing, not even by root.
    const QString busy = QCoreApplication::applicationFilePath();
    QObject owner;
    owner.setObjectName(QStringLiteral("main window"));
    {
        QString output = busy;
        EXPECT_FALSE(PrepareOutputPath(output, Input(), &owner, nullptr));
        const auto records = prompter.records();
        ASSERT_EQ(records.size(), 1);
        EXPECT_EQ(
            records[0].text,
            QStringLiteral("The file you are converting into is currently in use. Please try again later."));
        EXPECT_EQ(records[0].title, QStringLiteral("pixolve.exe"));
        EXPECT_EQ(records[0].type, unsigned(platform::MB_OK | platform::MB_ICONINFORMATION));
        EXPECT_EQ(records[0].ownerName, QStringLiteral("main window"));
    }
    prompter.Clear();
    bCommandLineMode = true;
    g_commandLineOptions.bOverwrite = 1;
    {
        QString output = busy;
        EXPECT_FALSE(PrepareOutputPath(output, Input(), &owner, nullptr));
        EXPECT_TRUE(prompter.records().isEmpty());
    }
}

TEST_F(SingleFile, AFolderAtTheDestinationIsAFailedConversionNotAFileInUse) {
    engine.UseLibrary(FakeGhostscript());
    const QString folder = Path(QStringLiteral("busy.png"));
    ASSERT_TRUE(QDir().mkpath(folder));
    QString output = folder;
    OutputReplacement replacement;
    ASSERT_TRUE(PrepareOutputPath(output, Input(), nullptr, &replacement));
    EXPECT_TRUE(prompter.records().isEmpty());
    engine.env().WriteFile(QStringLiteral("report.pdf"), "%PDF-1.4\n");
    QString why;
    EXPECT_FALSE(ConvertFile(output, Input(), 4, &replacement, &why));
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
    bCommandLineMode = true;
    g_commandLineOptions.bOverwrite = 1;
    QString output = ExistingOutput();
    ASSERT_TRUE(QFile::setPermissions(output, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    OutputReplacement replacement;
    ASSERT_TRUE(PrepareOutputPath(output, Input(), nullptr, &replacement));
    QString why;
    const bool converted = ConvertFile(output, Input(), 4, &replacement, &why);
    EXPECT_EQ(converted, c.expectConverted) << why.toStdString();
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
        QFile::remove(engine.recordPath());
        QFile::remove(Path(QStringLiteral("a.out")));
        g_commandLineOptions.nFirstPage = c.first;
        g_commandLineOptions.nLastPage = c.last;
        QString why;
        const bool converted = ConvertFile(Path(QStringLiteral("a.out")), Input(), c.format, nullptr, &why);
        EXPECT_EQ(engine.RecordedArguments().filter(QStringLiteral("Page=")), c.expected);
        // Only the stand-in's PNG is a complete file of its format.
        EXPECT_EQ(converted, c.format == 4) << why.toStdString();
    }
}

TEST_F(SingleFile, PerPageFilesAreWrittenAsideAndTakeTheirNames) {
    engine.UseLibrary(FakeGhostscript());
    engine.env().WriteFile(QStringLiteral("report.pdf"), "%PDF-1.4\n");
    g_commandLineOptions.bSeparatePages = 1;
    const QString output = Path(QStringLiteral("50%_%04d.png"));
    QString why;
    EXPECT_TRUE(ConvertFile(output, Input(), 4, nullptr, &why)) << why.toStdString();
    // Ghostscript writes under a plain name of its own in the private folder.
    EXPECT_TRUE(engine.RecordedArguments().contains(QStringLiteral("-sOutputFile=page_%04d")));
    EXPECT_TRUE(testing_support::ReadFile(Path(QStringLiteral("50%_0001.png"))).startsWith("\x89PNG"));
    EXPECT_TRUE(Entries().isEmpty());
}

TEST_F(SingleFile, WhatTheWorkersBindingWouldShowReachesThisProcesssPrompter) {
    // No Ghostscript at all: the binding in the worker cannot load one and says so here.
    engine.env().WriteFile(QStringLiteral("report.pdf"), "%PDF-1.4\n");
    QString why;
    EXPECT_FALSE(ConvertFile(Path(QStringLiteral("a.png")), Input(), 4, nullptr, &why));
    const auto records = prompter.records();
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0].text, QStringLiteral("LoadModule failed."));
    EXPECT_FALSE(why.isEmpty());
    EXPECT_TRUE(Entries().isEmpty());
}

TEST(FormatFromExtension, SevenExtensionsInAnyCase) {
    const std::pair<const char*, int> cases[] = {
        {"/A.PDF/OUT.JPG", 1}, {"/o/a.tif", 2},   {"/o/a.bmp", 3},      {"/o/a.Png", 4},   {"/o/a.pcx", 5},
        {"/o/a.ps", 6},        {"/o/a.EPS", 7},   {"/a.b/out", -1},     {"/o/a.jpeg", -1}, {"/o/a.tiff", -1},
        {"/o/a.gif", -1},      {"/o/a.jpg.", -1}, {"/o/a.png.gif", -1}, {"", -1},          {".ps", 6},
    };
    for (const auto& [path, code] : cases)
        EXPECT_EQ(FormatFromExtension(QString::fromUtf8(path)), code) << path;
}

TEST(ResultLine, NamesTheFirstPageAndKeepsTheTextLiterally) {
    EXPECT_EQ(ResultLine(QStringLiteral("/d/r.pdf"), QStringLiteral("/d/r_%04d.png"), true, true),
              QStringLiteral("/d/r.pdf was converted into /d/r_0001.png successfully"));
    // A name that only looks like a per-page name was written as it is.
    EXPECT_EQ(ResultLine(QStringLiteral("/d/r.pdf"), QStringLiteral("/d/r_%04d.png"), true, false),
              QStringLiteral("/d/r.pdf was converted into /d/r_%04d.png successfully"));
    EXPECT_EQ(ResultLine(QStringLiteral("/d/r.pdf"), QStringLiteral("/d/r.gif"), false),
              QStringLiteral("/d/r.pdf was converted into /d/r.gif, failed"));
    EXPECT_EQ(ResultLine(QStringLiteral("/d/%s %d %1 %2.pdf"), QStringLiteral("/d/%2 %%.jpg"), true),
              QStringLiteral("/d/%s %d %1 %2.pdf was converted into /d/%2 %%.jpg successfully"));
}

} // namespace
