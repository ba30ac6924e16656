// A batch run without any window: the order of work, what it reports, the log and stopping.
#include "engine/BatchRunner.h"
#include "core/ActivityLog.h"
#include "core/Paths.h"
#include "platform/Prompt.h"
#include "tests/engine/EngineTestUtil.h"

#include <atomic>

using namespace engine_tests;

namespace {

class Batch : public ::testing::Test {
protected:
    Batch() {
        engine.UseLibrary(FakeGhostscript());
        settings.nFileFormat = int(OutputFormat::Png);
        log.Open(engine.env().root() + QStringLiteral("/batch.log"));
    }
    QString Path(const QString& name) const { return engine.env().root() + QLatin1Char('/') + name; }
    BatchItem Item(const QString& name, bool done = false) const {
        return {WindowJob(NativePath(Path(name)), settings), name, done};
    }
    QStringList LogTexts() const {
        QStringList texts;
        for (const QString& line : FileLines(log.path()))
            texts << line.section(QLatin1Char('\t'), 1);
        return texts;
    }

    EngineEnvironment engine;
    ConversionSettings settings;
    platform::ScriptedPrompter prompter;
    platform::ScopedPrompter prompts{&prompter};
    CActivityLog log;
};

// What the runner reported, in order.
struct Reports {
    QStringList events;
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
    runner.Run(stop);
    EXPECT_EQ(
        reports.events,
        (QStringList{QStringLiteral("progress 33"), QStringLiteral("Current Converting ..a.pdf"),
                     QStringLiteral("converted 0"), QStringLiteral("progress 66"),
                     QStringLiteral("Current Converting ..missing.pdf"),
                     QStringLiteral("failed 1: cannot read the source file (No such file or directory)"),
                     QStringLiteral("progress 100"), QStringLiteral("Current Converting ..done.pdf")}));
    EXPECT_TRUE(testing_support::ReadFile(Path(QStringLiteral("a.png"))).startsWith("\x89PNG"));
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("done.png"))));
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
    prompter.Answer(platform::IDNO);
    BatchRunner runner({Item(QStringLiteral("a.pdf"))}, nullptr, log);
    Reports reports;
    reports.Watch(runner);
    const std::atomic<bool> stop{false};
    runner.Run(stop);
    EXPECT_EQ(reports.events,
              (QStringList{QStringLiteral("progress 100"), QStringLiteral("Current Converting ..a.pdf")}));
    EXPECT_EQ(prompter.records().size(), 1);
    EXPECT_EQ(testing_support::ReadFile(Path(QStringLiteral("a.png"))), QByteArray("old"));
    EXPECT_TRUE(LogTexts().isEmpty());
}

} // namespace
