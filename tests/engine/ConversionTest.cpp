// Converting one file: the output path, an existing destination, the run and the result line.
#include "Conversion.h"
#include "EngineTestUtil.h"
#include "Prompt.h"

#include <fcntl.h>
#include <future>
#include <memory>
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
    QString AsidePath() const { return Path(QStringLiteral(".out.png.old")); }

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
    EXPECT_TRUE(replacement.asidePath().isEmpty());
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

TEST_F(SingleFile, PerPageNamesAreNotTestedForExistence) {
    // Even something in the way at the per-page name does not stop the conversion.
    const QString inTheWay = Path(QStringLiteral("report_%04d.png"));
    ASSERT_TRUE(QDir().mkpath(inTheWay));
    g_settings.nFileFormat = 3;
    g_settings.bSeparate = 1;
    QString output;
    EXPECT_TRUE(PrepareOutputPath(output, Input(), nullptr, nullptr));
    EXPECT_EQ(output, inTheWay);
    EXPECT_TRUE(prompter.records().isEmpty());
}

enum class Outcome { Failed, Converted, Abandoned };

class ReplaceExisting : public SingleFile, public ::testing::WithParamInterface<Outcome> {};

TEST_P(ReplaceExisting, OldFileWaitsAsideUntilTheOutcomeIsKnown) {
    QString output = ExistingOutput();
    const QString given = output;
    prompter.Answer(platform::IDYES);
    QObject owner;
    owner.setObjectName(QStringLiteral("main window"));
    auto replacement = std::make_unique<OutputReplacement>();
    ASSERT_TRUE(PrepareOutputPath(output, Input(), &owner, replacement.get()));
    EXPECT_EQ(output, given);
    const auto records = prompter.records();
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0].title, QStringLiteral("Rastelle"));
    EXPECT_EQ(records[0].text, QStringLiteral("Do you want to replace the file: ") + output);
    EXPECT_EQ(records[0].type, unsigned(platform::MB_YESNO));
    EXPECT_EQ(records[0].ownerName, QStringLiteral("main window"));

    EXPECT_FALSE(QFileInfo::exists(output));
    EXPECT_EQ(replacement->asidePath(), AsidePath());
    EXPECT_EQ(testing_support::ReadFile(AsidePath()), kOldContent);

    // What Ghostscript may have written meanwhile.
    engine.env().WriteFile(QStringLiteral("out.png"), "partial new output");
    switch (GetParam()) {
    case Outcome::Failed:
        replacement->Finish(false);
        break;
    case Outcome::Converted:
        replacement->Finish(true);
        break;
    case Outcome::Abandoned:
        replacement.reset();
        break;
    }
    EXPECT_FALSE(QFileInfo::exists(AsidePath()));
    EXPECT_EQ(testing_support::ReadFile(output),
              GetParam() == Outcome::Converted ? QByteArray("partial new output") : kOldContent);
}

INSTANTIATE_TEST_SUITE_P(Outcomes, ReplaceExisting,
                         ::testing::Values(Outcome::Failed, Outcome::Converted, Outcome::Abandoned));

TEST_F(SingleFile, SettingAsideNeverOverwritesAnEarlierHiddenFile) {
    engine.env().WriteFile(QStringLiteral(".out.png.old"), "kept by the user");
    QString output = ExistingOutput();
    g_commandLineOptions.bOverwrite = 1;
    OutputReplacement replacement;
    ASSERT_TRUE(PrepareOutputPath(output, Input(), nullptr, &replacement));
    EXPECT_EQ(replacement.asidePath(), Path(QStringLiteral(".out.png.old1")));
    EXPECT_EQ(testing_support::ReadFile(AsidePath()), QByteArray("kept by the user"));
    replacement.Finish(false);
    EXPECT_EQ(testing_support::ReadFile(output), kOldContent);
    EXPECT_EQ(testing_support::ReadFile(AsidePath()), QByteArray("kept by the user"));
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral(".out.png.old1"))));
}

TEST_F(SingleFile, AnsweringNoLeavesTheExistingFile) {
    QString output = ExistingOutput();
    prompter.Answer(platform::IDNO);
    OutputReplacement replacement;
    EXPECT_FALSE(PrepareOutputPath(output, Input(), nullptr, &replacement));
    EXPECT_EQ(prompter.records().size(), 1);
    EXPECT_EQ(testing_support::ReadFile(output), kOldContent);
    EXPECT_FALSE(QFileInfo::exists(AsidePath()));
}

TEST_F(SingleFile, CommandLineReplacesOnlyWithOverwriteAndNeverAsks) {
    bCommandLineMode = true;
    {
        QString output = ExistingOutput();
        OutputReplacement replacement;
        EXPECT_FALSE(PrepareOutputPath(output, Input(), nullptr, &replacement));
        EXPECT_EQ(testing_support::ReadFile(output), kOldContent);
        EXPECT_FALSE(QFileInfo::exists(AsidePath()));
    }
    g_commandLineOptions.bOverwrite = 1;
    {
        QString output = ExistingOutput();
        OutputReplacement replacement;
        EXPECT_TRUE(PrepareOutputPath(output, Input(), nullptr, &replacement));
        EXPECT_FALSE(QFileInfo::exists(output));
        EXPECT_EQ(testing_support::ReadFile(AsidePath()), kOldContent);
        replacement.Finish(true);
        EXPECT_FALSE(QFileInfo::exists(AsidePath()));
    }
    EXPECT_TRUE(prompter.records().isEmpty());
}

TEST_F(SingleFile, DestinationInUseIsRefused) {
    const QString folder = Path(QStringLiteral("busy.png"));
    ASSERT_TRUE(QDir().mkpath(folder));
    QObject owner;
    owner.setObjectName(QStringLiteral("main window"));
    {
        QString output = folder;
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
        QString output = folder;
        EXPECT_FALSE(PrepareOutputPath(output, Input(), &owner, nullptr));
        EXPECT_TRUE(prompter.records().isEmpty());
    }
    EXPECT_TRUE(QFileInfo(folder).isDir());
}

TEST_F(SingleFile, DestinationThatIsAPipeDoesNotBlock) {
    const QString fifo = Path(QStringLiteral("pipe.png"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    bCommandLineMode = true;
    std::promise<bool> prepared;
    std::future<bool> result = prepared.get_future();
    std::thread worker([&] {
        QString output = fifo;
        prepared.set_value(PrepareOutputPath(output, Input(), nullptr, nullptr));
    });
    const bool returned = result.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    if (!returned) {
        // Give the blocked opens a reader and a writer so the worker can end.
        const int fd = ::open(QFile::encodeName(fifo).constData(), O_RDWR | O_CLOEXEC);
        result.wait();
        ::close(fd);
    }
    worker.join();
    EXPECT_TRUE(returned) << "PrepareOutputPath blocked on a named pipe";
    EXPECT_FALSE(result.get());
    EXPECT_TRUE(prompter.records().isEmpty());
}

struct ReplacementCase {
    const char* name;
    int result;           // what Ghostscript returns
    bool writesOutput;    // whether it writes the output file
    bool expectConverted; // what ConvertFile reports
};

class ConvertWithReplacement : public SingleFile, public ::testing::WithParamInterface<ReplacementCase> {};

TEST_P(ConvertWithReplacement, OldFileComesBackUnlessANewOneWasWritten) {
    const ReplacementCase c = GetParam();
    engine.UseLibrary(FakeGhostscript());
    engine.SetResult(c.result);
    engine.SetWritesOutput(c.writesOutput);
    bCommandLineMode = true;
    g_commandLineOptions.bOverwrite = 1;
    QString output = ExistingOutput();
    OutputReplacement replacement;
    ASSERT_TRUE(PrepareOutputPath(output, Input(), nullptr, &replacement));
    const bool converted = ConvertFile(output, Input(), 4, &replacement);
    EXPECT_EQ(converted, c.expectConverted);
    EXPECT_FALSE(QFileInfo::exists(AsidePath()));
    EXPECT_EQ(testing_support::ReadFile(output), converted ? QByteArray("stand-in output\n") : kOldContent);
    EXPECT_EQ(engine.RecordedCalls().count(QStringLiteral("gsapi_init_with_args")), 1);
}

// Ghostscript may report success without writing anything; that run counts as failed.
INSTANTIATE_TEST_SUITE_P(Results, ConvertWithReplacement,
                         ::testing::Values(ReplacementCase{"Written", 0, true, true},
                                           ReplacementCase{"Failed", -1, false, false},
                                           ReplacementCase{"SuccessWithoutOutput", 0, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SingleFile, PageRangeReachesGhostscriptOnlyWhenValid) {
    engine.UseLibrary(FakeGhostscript());
    struct Case {
        int first, last;
        QStringList expected;
    };
    const Case cases[] = {
        {0, 100000, {}}, {3, 100000, {"-dFirstPage=3", "-dLastPage=100000"}}, {5, 2, {}},
        {0, 3, {}},      {1, 1, {"-dFirstPage=1", "-dLastPage=1"}},           {-4, 6, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << "," << c.last);
        QFile::remove(engine.recordPath());
        g_commandLineOptions.nFirstPage = c.first;
        g_commandLineOptions.nLastPage = c.last;
        EXPECT_TRUE(ConvertFile(Path(QStringLiteral("a.png")), Input(), 4));
        EXPECT_EQ(engine.RecordedArguments().filter(QStringLiteral("Page=")), c.expected);
    }
}

TEST_F(SingleFile, PerPageOutputKeepsItsPatternForGhostscript) {
    engine.UseLibrary(FakeGhostscript());
    g_commandLineOptions.bSeparatePages = 1;
    QString output = Path(QStringLiteral("50%_%04d.png"));
    EXPECT_TRUE(ConvertFile(output, Input(), 4));
    EXPECT_TRUE(engine.RecordedArguments().contains(QStringLiteral("-sOutputFile=") +
                                                    Path(QStringLiteral("50%%_%04d.png"))));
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
    EXPECT_EQ(ResultLine(QStringLiteral("/d/r.pdf"), QStringLiteral("/d/r_%04d.png"), true),
              QStringLiteral("/d/r.pdf was converted into /d/r_0001.png successfully"));
    EXPECT_EQ(ResultLine(QStringLiteral("/d/r.pdf"), QStringLiteral("/d/r.gif"), false),
              QStringLiteral("/d/r.pdf was converted into /d/r.gif, failed"));
    EXPECT_EQ(ResultLine(QStringLiteral("/d/%s %d %1 %2.pdf"), QStringLiteral("/d/%2 %%.jpg"), true),
              QStringLiteral("/d/%s %d %1 %2.pdf was converted into /d/%2 %%.jpg successfully"));
}

} // namespace
