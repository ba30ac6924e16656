// The Convert command with the real Ghostscript: the progress dialog, the statuses, the activity
// log and the replace question (a cancel has tests of its own, in CancelTest.cpp).
#include "app/RodaravEdovDlg.h"
#include "core/ActivityLog.h"
#include "mainwnd/ListParams.h"
#include "res/ResourceIds.h"
#include "settings/ConversionSettings.h"
#include "tests/mainwnd/BatchFixture.h"
#include "tests/support/WindowDriver.h"
#include "widgets/UPDialog.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

using namespace window_driver;
using namespace platform;

namespace {

// One small page with a line of text.
QByteArray SmallPage(const QByteArray& label) {
    return "%!PS\n<< /PageSize [300 200] >> setpagedevice\n/Helvetica findfont 28 scalefont setfont\n"
           "30 90 moveto (" +
           label + ") show\nshowpage\n";
}

const QByteArray kBrokenDocument = "This file is not a PDF document at all.\n";

class BatchTest : public BatchFixture {
protected:
    static void SetUpTestSuite() {
        StartDocuments();
        MakeDocument("one.pdf", SmallPage("One"));
        MakeDocument("two.pdf", SmallPage("Two"));
        MakeDocument("three.pdf", SmallPage("Three"));
        MakeFile(s_documents->filePath(QStringLiteral("broken.pdf")), kBrokenDocument);
    }
};

struct BatchCase {
    const char* name;
    QStringList documents;
    bool screenshot;
    friend void PrintTo(const BatchCase& c, std::ostream* os) { *os << c.name; }
};

class BatchRunTest : public BatchTest, public ::testing::WithParamInterface<BatchCase> {};

TEST_P(BatchRunTest, ConvertsEveryFileAndReportsTheCompletion) {
    const BatchCase c = GetParam();
    QStringList sources;
    for (const QString& document : c.documents)
        sources << Source(document);
    CRodaravEdovDlg window({});
    QList<int> positions;
    QStringList texts;
    QString screenshot;
    QObject::connect(&window, &CTBListGuiBaseDlg::batchProgress,
                     [&](int position) { positions << position; });
    QObject::connect(&window, &CTBListGuiBaseDlg::batchText, [&](const QString& text) {
        texts << text;
        auto* progress = window.findChild<CUPDialog*>();
        if (c.screenshot && progress && text.startsWith(QStringLiteral("Current Converting ..")) &&
            screenshot.isEmpty())
            screenshot = SaveScreenshot(progress, QStringLiteral("progress_dialog"));
    });
    prompter.Answer(IDOK);
    RunWindow(window, [&] {
        window.OnDropFiles(sources);
        PressToolbarButton(&window, 106);

        QStringList statuses;
        int converted = 0;
        for (const QString& source : sources) {
            const bool good = !source.endsWith(QStringLiteral("broken.pdf"));
            statuses << (good ? QStringLiteral("Completed") : QStringLiteral("Failed"));
            converted += good ? 1 : 0;
            if (good) {
                EXPECT_TRUE(IsPng(Output(source))) << Output(source).toStdString();
            }
        }
        EXPECT_EQ(ColumnTexts(&window, 3), statuses);
        EXPECT_EQ(PaneText(&window, 104), QStringLiteral("%1 files converted successfully.").arg(converted));
    });

    ASSERT_EQ(prompter.records().size(), 1);
    const auto completion = prompter.records().first();
    EXPECT_EQ(completion.text, QStringLiteral("Convert operation completed."));
    EXPECT_EQ(completion.title, QStringLiteral("Rastelle"));
    EXPECT_EQ(completion.type & MB_TYPEMASK, unsigned(MB_OK));
    EXPECT_EQ(completion.owner.data(), &window);

    QStringList expectedTexts = {QString()};
    QStringList expectedLog;
    for (const QString& source : sources) {
        expectedTexts << QStringLiteral("Current Converting ..") + QFileInfo(source).fileName();
        expectedLog << (source.endsWith(QStringLiteral("broken.pdf")) ? Failed(source) : Converted(source));
    }
    // The dialog starts at 0 with no text; each file then moves the bar when its conversion starts.
    EXPECT_EQ(positions, QList<int>({0, 33, 66, 100}));
    EXPECT_EQ(texts, expectedTexts);
    EXPECT_EQ(LogTexts(), expectedLog);
    if (c.screenshot) {
        ASSERT_FALSE(screenshot.isEmpty());
        EXPECT_GT(QFileInfo(screenshot).size(), 0);
        EXPECT_FALSE(QImage(screenshot).isNull());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Batches, BatchRunTest,
    ::testing::Values(BatchCase{"ThreeGoodFiles", {"one.pdf", "two.pdf", "three.pdf"}, true},
                      BatchCase{"BrokenFileAmongGoodOnes", {"one.pdf", "broken.pdf", "three.pdf"}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Files converted side by side end exactly as one after the other: the same rows, count, log
// lines (in any order) and output bytes.
class SideBySideTest : public BatchTest, public ::testing::WithParamInterface<int> {
protected:
    struct Outcome {
        QStringList statuses;
        QString count;
        QStringList log;
        QList<QByteArray> outputs;
    };
    Outcome Convert(const QStringList& sources, int atOnce) {
        g_settings.nFilesAtOnce = atOnce;
        const QStringList logBefore = LogTexts();
        Outcome outcome;
        CRodaravEdovDlg window({});
        prompter.Answer(IDOK);
        RunWindow(window, [&] {
            window.OnDropFiles(sources);
            PressToolbarButton(&window, res::ID_CONVERT);
            outcome.statuses = ColumnTexts(&window, 3);
            outcome.count = PaneText(&window, res::IDS_CONVERTED_PANE);
        });
        outcome.log = LogTexts().mid(logBefore.size());
        outcome.log.sort();
        for (const QString& source : sources) {
            outcome.outputs << testing_support::ReadFile(Output(source));
            QFile::remove(Output(source));
        }
        return outcome;
    }
};

TEST_P(SideBySideTest, EndsAsOneAtATime) {
    QStringList sources;
    for (const char* document : {"one.pdf", "broken.pdf", "two.pdf", "three.pdf"})
        sources << Source(QString::fromLatin1(document));
    const Outcome alone = Convert(sources, 1);
    const Outcome together = Convert(sources, GetParam());
    EXPECT_EQ(alone.statuses, QStringList({QStringLiteral("Completed"), QStringLiteral("Failed"),
                                           QStringLiteral("Completed"), QStringLiteral("Completed")}));
    EXPECT_EQ(together.statuses, alone.statuses);
    EXPECT_EQ(together.count, QStringLiteral("3 files converted successfully."));
    EXPECT_EQ(together.count, alone.count);
    EXPECT_EQ(together.log.size(), 4);
    EXPECT_EQ(together.log, alone.log);
    EXPECT_TRUE(alone.outputs[0].startsWith("\x89PNG"));
    EXPECT_EQ(together.outputs, alone.outputs);
}

INSTANTIATE_TEST_SUITE_P(Files, SideBySideTest, ::testing::Values(2, 3));

struct NothingReadyCase {
    const char* name;
    QList<int> statuses;
    friend void PrintTo(const NothingReadyCase& c, std::ostream* os) { *os << c.name; }
};

class NothingReadyTest : public BatchTest, public ::testing::WithParamInterface<NothingReadyCase> {};

TEST_P(NothingReadyTest, SaysNoConvertOperationIsNeededAndOpensNoDialog) {
    const NothingReadyCase c = GetParam();
    CRodaravEdovDlg window({});
    int progressReports = 0;
    QObject::connect(&window, &CTBListGuiBaseDlg::batchProgress, [&](int) { ++progressReports; });
    QStringList sources;
    RunWindow(window, [&] {
        const QStringList documents = {QStringLiteral("one.pdf"), QStringLiteral("broken.pdf")};
        for (int i = 0; i < c.statuses.size(); ++i)
            sources << Source(documents[i]);
        window.OnDropFiles(sources);
        auto record = window.m_fileList.begin();
        for (int status : c.statuses)
            (*record++)->nStatus = status;
        window.RefreshList();
        const QStringList before = ColumnTexts(&window, 3);
        PressToolbarButton(&window, 106);
        EXPECT_EQ(ColumnTexts(&window, 3), before);
    });
    ASSERT_EQ(prompter.records().size(), 1);
    EXPECT_EQ(prompter.records().first().text, QStringLiteral("No convert operation needed."));
    EXPECT_EQ(prompter.records().first().title, QStringLiteral("Rastelle"));
    EXPECT_EQ(prompter.records().first().type & MB_TYPEMASK, unsigned(MB_OK));
    EXPECT_EQ(prompter.records().first().owner.data(), &window);
    EXPECT_EQ(progressReports, 0);
    EXPECT_TRUE(LogTexts().isEmpty());
    for (const QString& source : sources)
        EXPECT_FALSE(QFile::exists(Output(source))) << Output(source).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Lists, NothingReadyTest,
                         ::testing::Values(NothingReadyCase{"EmptyList", {}},
                                           NothingReadyCase{"CompletedAndFailed",
                                                            {STATUS_COMPLETED, STATUS_FAILED}}),
                         [](const auto& info) { return std::string(info.param.name); });

struct ReplaceCase {
    const char* name;
    int answer;
    friend void PrintTo(const ReplaceCase& c, std::ostream* os) { *os << c.name; }
};

class ReplaceQuestionTest : public BatchTest, public ::testing::WithParamInterface<ReplaceCase> {};

TEST_P(ReplaceQuestionTest, AnswerDecidesWhetherTheOldOutputGoes) {
    const bool replace = GetParam().answer == IDYES;
    const QString source = Source(QStringLiteral("one.pdf"));
    const QByteArray oldOutput = "the output of an earlier run\n";
    MakeFile(Output(source), oldOutput);
    CRodaravEdovDlg window({});
    prompter.Answer(GetParam().answer);
    prompter.Answer(IDOK);
    RunWindow(window, [&] {
        window.OnDropFiles({source});
        PressToolbarButton(&window, 106);
        EXPECT_EQ(ColumnTexts(&window, 3),
                  QStringList(replace ? QStringLiteral("Completed") : QStringLiteral("Ready")));
    });
    const auto records = prompter.records();
    ASSERT_EQ(records.size(), 2);
    EXPECT_EQ(records[0].text, QStringLiteral("Do you want to replace the file: ") + Output(source));
    EXPECT_EQ(records[0].title, QStringLiteral("Rastelle"));
    EXPECT_EQ(records[0].type & MB_TYPEMASK, unsigned(MB_YESNO));
    EXPECT_EQ(records[0].owner.data(), &window);
    EXPECT_EQ(records[1].text, QStringLiteral("Convert operation completed."));
    if (replace) {
        EXPECT_TRUE(IsPng(Output(source)));
        EXPECT_EQ(LogTexts(), QStringList(Converted(source)));
    } else {
        EXPECT_EQ(testing_support::ReadFile(Output(source)), oldOutput);
        EXPECT_TRUE(LogTexts().isEmpty());
    }
    // Nothing is left behind beside the source and its output.
    EXPECT_EQ(QDir(work).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              QStringList({QStringLiteral("one.pdf"), QStringLiteral("one.png")}));
}

INSTANTIATE_TEST_SUITE_P(Answers, ReplaceQuestionTest,
                         ::testing::Values(ReplaceCase{"Yes", IDYES}, ReplaceCase{"No", IDNO}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
