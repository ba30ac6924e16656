// A batch run without any window: the order of work, what it reports, the log and stopping.
#include "engine/BatchRunner.h"
#include "core/ActivityLog.h"
#include "core/Paths.h"
#include "platform/Prompt.h"
#include "tests/engine/EngineTestUtil.h"

#include <QDir>
#include <QRegularExpression>
#include <atomic>
#include <map>
#include <thread>

using namespace engine_tests;

namespace {

// Files converted side by side come from a process with threads, whose worker is pixolve itself.
const bool kWorkerProgram = [] {
    // Calling this inside a lambda that initialises a namespace-scope constant makes it run once,
    // during static initialisation, before any test builds a runner; the constant's value itself
    // is not read by these tests.
    RenderWorker::SetExecutable(QStringLiteral(PIXOLVE_PATH));
    return true;
}();

class Batch : public ::testing::Test {
protected:
    Batch() {
        engine.UseLibrary(FakeGhostscript());
        settings.nFileFormat = int(OutputFormat::Png);
        // The log lives in the test's own root, so each test reads only the lines its own runner
        // wrote.
        log.Open(engine.env().root() + QStringLiteral("/batch.log"));
    }
    QString Path(const QString& name) const { return engine.env().root() + QLatin1Char('/') + name; }
    // The job copies settings as they are at this call, so a test that changes settings must do so
    // before building its items; an item marked done is announced and counted in progress but
    // neither converted nor logged, as the first test shows.
    BatchItem Item(const QString& name, bool done = false) const {
        return {WindowJob(NativePath(Path(name)), settings), name, done};
    }
    // Keeps each log line from after its first tab, dropping the leading field so the texts can be
    // compared exactly.
    QStringList LogTexts() const {
        QStringList texts;
        for (const QString& line : FileLines(log.path()))
            texts << line.section(QLatin1Char('\t'), 1);
        return texts;
    }

    EngineEnvironment engine;
    ConversionSettings settings;
    platform::ScriptedPrompter prompter;
    // Declared after prompter, so it is destroyed first and never outlives the prompter it
    // installed.
    platform::ScopedPrompter prompts{&prompter};
    CActivityLog log;
};

// What the runner reported, in order.
struct Reports {
    QStringList events;
    // The lambdas are connected without a context object, so Qt calls them directly on whichever
    // thread emits; events has no lock, and the tests using Reports never pass the runner a fourth
    // argument.
    void Watch(BatchRunner& runner) {
        QObject::connect(&runner, &BatchRunner::progressChanged,
                         [this](int position) { events << QStringLiteral("progress %1").arg(position); });
        QObject::connect(&runner, &BatchRunner::textChanged, [this](const QString& text) { events << text; });
        QObject::connect(&runner, &BatchRunner::fileConverted,
                         [this](int index) { events << QStringLiteral("converted %1").arg(index); });
        QObject::connect(&runner, &BatchRunner::fileFailed, [this](int index, const QString& reason) {
            events << QStringLiteral("failed %1: %2").arg(index).arg(reason);
        });
    }
};

TEST_F(Batch, ConvertsInOrderReportsEachFileAndLogsItsResult) {
    engine.env().WriteFile(QStringLiteral("a.pdf"), "%PDF-1.4\n");
    engine.env().WriteFile(QStringLiteral("done.pdf"), "%PDF-1.4\n");
    BatchRunner runner({Item(QStringLiteral("a.pdf")), Item(QStringLiteral("missing.pdf")),
                        Item(QStringLiteral("done.pdf"), true)},
                       nullptr, log);
    Reports reports;
    reports.Watch(runner);
    const std::atomic<bool> stop{false};
    // stop is never set here, so Run goes through every item.
    runner.Run(stop);
    // Progress is a whole percentage of the items handled: with three items it goes 1/3 → 33, 2/3
    // → 66 (truncated) and 3/3 → 100, and the done item still gets its text and its progress but
    // no converted or failed report.
    EXPECT_EQ(
        reports.events,
        (QStringList{QStringLiteral("Current Converting ..a.pdf"), QStringLiteral("converted 0"),
                     QStringLiteral("progress 33"), QStringLiteral("Current Converting ..missing.pdf"),
                     QStringLiteral("failed 1: cannot read the source file (No such file or directory)"),
                     QStringLiteral("progress 66"), QStringLiteral("Current Converting ..done.pdf"),
                     QStringLiteral("progress 100")}));
    EXPECT_TRUE(testing_support::ReadFile(Path(QStringLiteral("a.png"))).startsWith("\x89PNG"));
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("done.png"))));
    // Only the two items that were attempted are logged, one line each; the done item leaves no
    // line.
    EXPECT_EQ(LogTexts(),
              (QStringList{Path(QStringLiteral("a.pdf")) + QStringLiteral(" was converted into ") +
                               Path(QStringLiteral("a.png")) + QStringLiteral(" successfully"),
                           Path(QStringLiteral("missing.pdf")) + QStringLiteral(" was converted into ") +
                               Path(QStringLiteral("missing.png")) + QStringLiteral(", failed")}));
}

TEST_F(Batch, OnceStoppedItEndsBeforeTheNextFileAndTheFileInHandFinishes) {
    engine.env().WriteFile(QStringLiteral("a.pdf"), "%PDF-1.4\n");
    engine.env().WriteFile(QStringLiteral("b.pdf"), "%PDF-1.4\n");
    BatchRunner runner({Item(QStringLiteral("a.pdf")), Item(QStringLiteral("b.pdf"))}, nullptr, log);
    std::atomic<bool> stop{false};
    QStringList converted;
    // Setting stop from inside the handler for the first file shows that the runner checks the
    // flag between files: b.pdf is never started, while a.png is complete.
    QObject::connect(&runner, &BatchRunner::fileConverted, [&](int index) {
        converted << QString::number(index);
        stop.store(true);
    });
    runner.Run(stop);
    EXPECT_EQ(converted, QStringList{QStringLiteral("0")});
    EXPECT_TRUE(QFileInfo::exists(Path(QStringLiteral("a.png"))));
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("b.png"))));
}

TEST_F(Batch, ADestinationTheUserKeepsIsNeitherConvertedNorLogged) {
    engine.env().WriteFile(QStringLiteral("a.pdf"), "%PDF-1.4\n");
    engine.env().WriteFile(QStringLiteral("a.png"), "old");
    // The one scripted answer refuses the question about replacing a.png.
    prompter.Answer(platform::IDNO);
    BatchRunner runner({Item(QStringLiteral("a.pdf"))}, nullptr, log);
    Reports reports;
    reports.Watch(runner);
    const std::atomic<bool> stop{false};
    runner.Run(stop);
    // A kept destination is neither a conversion nor a failure: only the file's text and the final
    // progress are reported.
    EXPECT_EQ(reports.events,
              (QStringList{QStringLiteral("Current Converting ..a.pdf"), QStringLiteral("progress 100")}));
    EXPECT_EQ(prompter.records().size(), 1);
    EXPECT_EQ(testing_support::ReadFile(Path(QStringLiteral("a.png"))), QByteArray("old"));
    EXPECT_TRUE(LogTexts().isEmpty());
}

// How each file of a batch ended, by index.
struct Outcomes {
    // Runs side by side can emit from worker threads through direct connections, so the map is
    // guarded.
    std::mutex lock;
    std::map<int, QString> byIndex;
    void Watch(BatchRunner& runner) {
        QObject::connect(&runner, &BatchRunner::fileConverted,
                         [this](int index) { Set(index, "converted"); });
        QObject::connect(&runner, &BatchRunner::fileFailed,
                         [this](int index, const QString& reason) { Set(index, "failed: " + reason); });
        QObject::connect(&runner, &BatchRunner::fileCancelled,
                         [this](int index) { Set(index, "cancelled"); });
    }
    void Set(int index, const QString& outcome) {
        std::lock_guard<std::mutex> guard(lock);
        // emplace returns false for an index already present, so a file reported twice, or with
        // two outcomes, fails the test.
        EXPECT_TRUE(byIndex.emplace(index, outcome).second) << "reported twice: " << index;
    }
};

// The parameter becomes the runner's fourth constructor argument; each value from 1 to 3 must give
// the same outcomes, log lines and output files.
class AtOnce : public Batch, public ::testing::WithParamInterface<int> {};

TEST_P(AtOnce, GivesWhatOneAtATimeGives) {
    QList<BatchItem> items;
    for (const char* name : {"a", "b", "c", "d", "e"}) {
        const QString file = QString::fromLatin1(name) + QStringLiteral(".pdf");
        // c.pdf is not written, so index 2 must fail with the missing-file reason whatever the
        // parameter.
        if (QLatin1String(name) != QLatin1String("c"))
            engine.env().WriteFile(file, "%PDF-1.4\n");
        items << Item(file);
    }
    // The done item, index 5, has no entry in the expected map: it reports no outcome at all.
    items << Item(QStringLiteral("done.pdf"), true);
    BatchRunner runner(items, nullptr, log, GetParam());
    Outcomes outcomes;
    outcomes.Watch(runner);
    const std::atomic<bool> stop{false};
    runner.Run(stop);
    const std::map<int, QString> expected{
        {0, "converted"},
        {1, "converted"},
        {2, "failed: cannot read the source file (No such file or directory)"},
        {3, "converted"},
        {4, "converted"}};
    EXPECT_EQ(outcomes.byIndex, expected);
    QStringList logged = LogTexts();
    // Lines may be written in any order when runs overlap, so both lists are sorted before they
    // are compared.
    logged.sort();
    QStringList expectedLog;
    for (const char* name : {"a", "b", "d", "e"})
        expectedLog << Path(QString::fromLatin1(name) + QStringLiteral(".pdf")) +
                           QStringLiteral(" was converted into ") +
                           Path(QString::fromLatin1(name) + QStringLiteral(".png")) +
                           QStringLiteral(" successfully");
    expectedLog << Path(QStringLiteral("c.pdf")) + QStringLiteral(" was converted into ") +
                       Path(QStringLiteral("c.png")) + QStringLiteral(", failed");
    expectedLog.sort();
    EXPECT_EQ(logged, expectedLog);
    for (const char* name : {"a", "b", "d", "e"}) {
        EXPECT_TRUE(testing_support::ReadFile(Path(QString::fromLatin1(name) + QStringLiteral(".png")))
                        .startsWith("\x89PNG"))
            << name;
    }
    // No '.rastelle-' folder or file may remain in the root after the run, whatever the parameter.
    EXPECT_TRUE(QDir(engine.env().root())
                    .entryList({QStringLiteral(".rastelle-*")}, QDir::AllEntries | QDir::Hidden)
                    .isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Files, AtOnce, ::testing::Values(1, 2, 3));

TEST_F(Batch, FilesOfTheSameOutputConvertOneAfterTheOtherEvenSideBySide) {
    // Two documents of one name from two folders, both into one output folder.
    engine.env().WriteFile(QStringLiteral("2024/report.pdf"), "%PDF-1.4\n");
    // Both report.pdf items derive out/report.png; with two runs allowed at once they must still
    // run in item order, so the second finds the first's output and asks about it.
    engine.env().WriteFile(QStringLiteral("2025/report.pdf"), "%PDF-1.4\n");
    engine.env().WriteFile(QStringLiteral("other.pdf"), "%PDF-1.4\n");
    // Set before Item is called, because each item copies the settings when it is built; nFolder 1
    // sends every output into strFolder.
    settings.nFolder = 1;
    settings.strFolder = Path(QStringLiteral("out/"));
    ASSERT_TRUE(QDir().mkpath(Path(QStringLiteral("out"))));
    // One yes is scripted, and exactly one question is expected, from the second report.
    prompter.Answer(platform::IDYES);
    BatchRunner runner({Item(QStringLiteral("2024/report.pdf")), Item(QStringLiteral("2025/report.pdf")),
                        Item(QStringLiteral("other.pdf"))},
                       nullptr, log, 2);
    Outcomes outcomes;
    outcomes.Watch(runner);
    const std::atomic<bool> stop{false};
    runner.Run(stop);
    EXPECT_EQ(outcomes.byIndex.size(), 3u);
    // The later one found the earlier one's output and asked, as it would have one after the other.
    const auto records = prompter.records();
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0].text,
              QStringLiteral("Do you want to replace the file: ") + Path(QStringLiteral("out/report.png")));
    // Filtering on report.pdf drops other.pdf's line, whose place in the log may vary; the two
    // reports must appear in item order.
    const QStringList logged = LogTexts().filter(QStringLiteral("report.pdf"));
    ASSERT_EQ(logged.size(), 2);
    EXPECT_TRUE(logged[0].startsWith(Path(QStringLiteral("2024/report.pdf"))));
    EXPECT_TRUE(logged[1].startsWith(Path(QStringLiteral("2025/report.pdf"))));
}

// A pageFiles job shares its key with the same job without it, and with any job whose explicit
// destination is its first page file, /a/r_0001.png; another folder or another stem gives another
// key.
TEST(BatchOutputKey, NamesThatCouldMeetShareAKey) {
    ConversionSettings settings;
    settings.nFileFormat = int(OutputFormat::Png);
    const auto key = [&](const char* source, bool pageFiles, const char* destination = "") {
        ConversionJob job = WindowJob(QByteArray(source), settings);
        job.pageFiles = pageFiles;
        job.destination = QByteArray(destination);
        return BatchRunner::OutputKey(job);
    };
    EXPECT_EQ(key("/a/r.pdf", false), key("/a/r.pdf", true));
    EXPECT_EQ(key("/a/r.pdf", true), key("/x.pdf", false, "/a/r_0001.png"));
    EXPECT_NE(key("/a/r.pdf", false), key("/b/r.pdf", false));
    EXPECT_NE(key("/a/r.pdf", false), key("/a/r2.pdf", false));
}

class Stopping : public Batch, public ::testing::WithParamInterface<int> {};

// With runs that hang, stopping must cancel each run already inside Ghostscript, start no further
// file, keep the old a.png in spite of the yes, write no c.png, log nothing and leave no private
// folder.
TEST_P(Stopping, EndsTheRunsInHandAtOnceAndKeepsWhatWasThere) {
    engine.env().WriteFile(QStringLiteral("a.pdf"), "%PDF-1.4\n");
    engine.env().WriteFile(QStringLiteral("b.pdf"), "%PDF-1.4\n");
    engine.env().WriteFile(QStringLiteral("c.pdf"), "%PDF-1.4\n");
    engine.env().WriteFile(QStringLiteral("a.png"), "old");
    engine.SetHangs(true);
    // The yes lets a.pdf's run reach Ghostscript despite the existing a.png, so the test shows
    // that a cancelled replacement keeps the old file.
    prompter.Answer(platform::IDYES);
    BatchRunner runner(
        {Item(QStringLiteral("a.pdf")), Item(QStringLiteral("b.pdf")), Item(QStringLiteral("c.pdf"))},
        nullptr, log, GetParam());
    Outcomes outcomes;
    outcomes.Watch(runner);
    std::atomic<bool> stop{false};
    // Run blocks while its runs hang, so it gets its own thread and stop is set from this one.
    std::thread batch([&] { runner.Run(stop); });
    // Cancel once the runs in hand are inside Ghostscript.
    const bool hanging =
        WaitFor([&] { return engine.Recorded().count(QStringLiteral("hanging")) == GetParam(); }, 30000);
    // stop is set and the thread joined before the assertion, so a timed-out wait still ends the
    // run instead of leaving a joinable thread to be destroyed.
    stop.store(true);
    batch.join();
    ASSERT_TRUE(hanging);
    std::map<int, QString> expected;
    // Only the first GetParam() indices were ever started; the others must report nothing.
    for (int i = 0; i < GetParam(); ++i)
        expected[i] = QStringLiteral("cancelled");
    EXPECT_EQ(outcomes.byIndex, expected);
    EXPECT_EQ(testing_support::ReadFile(Path(QStringLiteral("a.png"))), QByteArray("old"));
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("c.png"))));
    EXPECT_TRUE(LogTexts().isEmpty());
    EXPECT_TRUE(QDir(engine.env().root())
                    .entryList({QStringLiteral(".rastelle-*")}, QDir::AllEntries | QDir::Hidden)
                    .isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Files, Stopping, ::testing::Values(1, 2));

TEST_F(Batch, ARunPastTheTimeLimitIsEndedAndFails) {
    engine.env().WriteFile(QStringLiteral("a.pdf"), "%PDF-1.4\n");
    engine.SetHangs(true);
    // A one-second limit against runs that never return: the run is ended, reported failed with
    // the limit in its reason, logged as failed, and leaves no a.png.
    settings.nTimeLimitSeconds = 1;
    BatchRunner runner({Item(QStringLiteral("a.pdf"))}, nullptr, log);
    Outcomes outcomes;
    outcomes.Watch(runner);
    const std::atomic<bool> stop{false};
    runner.Run(stop);
    EXPECT_EQ(outcomes.byIndex, (std::map<int, QString>{{0, "failed: took longer than 1 s"}}));
    EXPECT_EQ(LogTexts(), QStringList{Path(QStringLiteral("a.pdf")) + QStringLiteral(" was converted into ") +
                                      Path(QStringLiteral("a.png")) + QStringLiteral(", failed")});
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("a.png"))));
}

} // namespace
