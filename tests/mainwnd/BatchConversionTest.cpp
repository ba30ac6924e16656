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

#include <QAccessible>
#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

using namespace window_driver;
using namespace platform;

namespace {

// The user password of the locked copies. Its UTF-8 bytes are searched for in every file after the
// password tests, so it must not appear anywhere by chance.
const QString kPassword = QStringLiteral("s3cr3t-Pa55");

// Plain text with no PDF structure, so Ghostscript fails on it; it is the only source that is
// expected to fail.
const QByteArray kBrokenDocument = "This file is not a PDF document at all.\n";

class BatchTest : public BatchFixture {
protected:
    // Runs once for the whole suite, so every test shares these documents. StartDocuments comes
    // first because each MakeDocument and the locked copies write into s_documents.
    static void SetUpTestSuite() {
        StartDocuments();
        MakeDocument("one.pdf", SmallPage("One"));
        MakeDocument("two.pdf", SmallPage("Two"));
        MakeDocument("three.pdf", SmallPage("Three"));
        // Written as raw bytes, not through MakeDocument, so that it stays unreadable.
        MakeFile(s_documents->filePath(QStringLiteral("broken.pdf")), kBrokenDocument);
        // Copies of one.pdf that open only with the password kPassword.
        for (const char* name : {"locked.pdf", "locked2.pdf"}) {
            // The real Ghostscript rewrites one.pdf with pdfwrite. The user password is the one
            // needed to open the result, and the owner password is a separate value.
            QProcess gs;
            gs.start(QStringLiteral(GHOSTSCRIPT_EXECUTABLE),
                     {QStringLiteral("-q"), QStringLiteral("-dSAFER"), QStringLiteral("-dBATCH"),
                      QStringLiteral("-dNOPAUSE"), QStringLiteral("-sDEVICE=pdfwrite"),
                      QStringLiteral("-sOwnerPassword=owner"), QStringLiteral("-sUserPassword=") + kPassword,
                      QStringLiteral("-sOutputFile=") + s_documents->filePath(QString::fromLatin1(name)),
                      s_documents->filePath(QStringLiteral("one.pdf"))});
            // Up to two minutes; if Ghostscript hangs or fails, the suite's setup stops here, and
            // its error output is shown.
            ASSERT_TRUE(gs.waitForFinished(120000));
            ASSERT_EQ(gs.exitCode(), 0) << gs.readAllStandardError().toStdString();
        }
    }
};

struct BatchCase {
    const char* name;
    QStringList documents;
    // Whether to save one picture of the progress dialog when the first file starts.
    bool screenshot;
    friend void PrintTo(const BatchCase& c, std::ostream* os) { *os << c.name; }
};

// The text of the failures window's list, after the name a screen reader gives the list.
QString FindChildText(QDialog* details) {
    // Looked up by object name. Without the list there is no interface, and the empty result makes
    // the later content checks fail.
    auto* list = details->findChild<QPlainTextEdit*>(QStringLiteral("failures"));
    QAccessibleInterface* spoken = list ? QAccessible::queryAccessibleInterface(list) : nullptr;
    // The accessible name goes on the first line, so a startsWith check on the result reads what a
    // screen reader announces.
    return spoken ? spoken->text(QAccessible::Name) + QLatin1Char('\n') + list->toPlainText() : QString();
}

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
    // Collects each bar position. For three files the expected run is 0, then 33, 66 and 100,
    // which are 1/3, 2/3 and 3/3 of 100 as integers.
    QObject::connect(&window, &CTBListGuiBaseDlg::batchProgress,
                     [&](int position) { positions << position; });
    // The rows as each file after the first starts: the files before it show how they ended.
    QList<QStringList> rowsDuring;
    // texts[0] is the empty text the dialog opens with, so the first file's text brings the size
    // to 2. The "> 2" test therefore snapshots the rows from the second file on.
    QObject::connect(&window, &CTBListGuiBaseDlg::batchText, [&](const QString& text) {
        texts << text;
        if (text.startsWith(QStringLiteral("Current Converting ..")) && texts.size() > 2)
            rowsDuring << ColumnTexts(&window, 3);
        // Looked up on each text because the progress dialog exists only while the batch runs.
        auto* progress = window.findChild<CUPDialog*>();
        if (c.screenshot && progress && text.startsWith(QStringLiteral("Current Converting ..")) &&
            screenshot.isEmpty())
            screenshot = SaveScreenshot(progress, QStringLiteral("progress_dialog"));
    });
    // Queued before the run, because the completion box is modal and is answered from this queue.
    prompter.Answer(IDOK);
    // A batch with failures lists them with their reasons once it has ended.
    const bool anyBroken = !sources.filter(QStringLiteral("broken.pdf")).isEmpty();
    QString failures;
    if (anyBroken) {
        // Registered before RunWindow because the failures window is modal and would otherwise
        // block the batch's end.
        WhenModal<QDialog>(
            [&](QDialog* details) {
                failures = FindChildText(details);
                details->reject();
            },
            QStringLiteral("FailuresDialog"));
    }
    RunWindow(window, [&] {
        window.OnDropFiles(sources);
        // Button 106 starts the batch; the statuses and outputs checked below are its results.
        PressToolbarButton(&window, 106);

        QStringList statuses;
        int converted = 0;
        for (const QString& source : sources) {
            // Whether a file is good follows from its name alone: only broken.pdf is meant to
            // fail.
            const bool good = !source.endsWith(QStringLiteral("broken.pdf"));
            statuses << (good ? QStringLiteral("Completed") : QStringLiteral("Failed"));
            converted += good ? 1 : 0;
            if (good) {
                EXPECT_TRUE(IsPng(Output(source))) << Output(source).toStdString();
            }
        }
        EXPECT_EQ(ColumnTexts(&window, 3), statuses);
        // A failed row says why when the pointer rests on it; the others say nothing.
        QAbstractItemModel* rows = FindById<QTableView>(&window, 1001)->model();
        for (int row = 0; row < int(sources.size()); ++row) {
            const QString tip = rows->data(rows->index(row, 3), Qt::ToolTipRole).toString();
            if (statuses[row] == QStringLiteral("Failed")) {
                // A failure tip names the source and then gives the reason after ": ".
                EXPECT_TRUE(tip.startsWith(sources[row] + QStringLiteral(": "))) << tip.toStdString();
            } else {
                EXPECT_TRUE(tip.isEmpty()) << tip.toStdString();
            }
        }
        // Pane 104 counts only the files that converted, e.g. 2 when broken.pdf is among three.
        EXPECT_EQ(PaneText(&window, 104), QStringLiteral("%1 files converted successfully.").arg(converted));
    });

    // Exactly one message box appeared: the completion notice. No file asked whether to replace an
    // output.
    ASSERT_EQ(prompter.records().size(), 1);
    const auto completion = prompter.records().first();
    EXPECT_EQ(completion.text, QStringLiteral("Convert operation completed."));
    EXPECT_EQ(completion.title, QStringLiteral("Rastelle"));
    // MB_TYPEMASK keeps only the button bits, so icon flags do not affect the check.
    EXPECT_EQ(completion.type & MB_TYPEMASK, unsigned(MB_OK));
    EXPECT_EQ(completion.owner.data(), &window);

    // The dialog's first text is empty, followed by one "Current Converting .." line per file in
    // list order.
    QStringList expectedTexts = {QString()};
    QStringList expectedLog;
    for (const QString& source : sources) {
        expectedTexts << QStringLiteral("Current Converting ..") + QFileInfo(source).fileName();
        expectedLog << (source.endsWith(QStringLiteral("broken.pdf")) ? Failed(source) : Converted(source));
    }
    // Each row showed its end before the batch ended.
    QList<QStringList> expectedRows;
    // For "BrokenFileAmongGoodOnes" the snapshots are [Completed, Ready, Ready] and then
    // [Completed, Failed, Ready]. The last file has no later start, so its end is never
    // snapshotted here.
    QStringList shown(sources.size(), QStringLiteral("Ready"));
    for (qsizetype i = 0; i + 1 < sources.size(); ++i) {
        shown[i] = sources[i].endsWith(QStringLiteral("broken.pdf")) ? QStringLiteral("Failed")
                                                                     : QStringLiteral("Completed");
        expectedRows << shown;
    }
    EXPECT_EQ(rowsDuring, expectedRows);
    EXPECT_EQ(failures.contains(QStringLiteral("broken.pdf: ")), anyBroken) << failures.toStdString();
    if (anyBroken) {
        EXPECT_TRUE(failures.startsWith(QStringLiteral("1 file could not be converted:\n")))
            << failures.toStdString();
    }
    // The dialog starts at 0 with no text; each file then moves the bar when it ends.
    EXPECT_EQ(positions, QList<int>({0, 33, 66, 100}));
    EXPECT_EQ(texts, expectedTexts);
    // Converted files and the failed one each leave one log line, in list order.
    EXPECT_EQ(LogTexts(), expectedLog);
    if (c.screenshot) {
        // The screenshot was taken while the batch ran, and it must be a readable, non-empty
        // image.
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
    // Everything the two runs are compared by.
    struct Outcome {
        QStringList statuses;
        QString count;
        QStringList log;
        QList<QByteArray> outputs;
    };
    // Runs one whole batch with nFilesAtOnce files at a time and collects its outcome. Each output
    // is removed afterwards so that the next run finds nothing to replace and asks no replace
    // question.
    Outcome Convert(const QStringList& sources, int atOnce) {
        // A global setting, so it is set again before every run.
        g_settings.nFilesAtOnce = atOnce;
        // The log keeps growing across runs, so only the lines after this count belong to this
        // run.
        const QStringList logBefore = LogTexts();
        Outcome outcome;
        CRodaravEdovDlg window({});
        prompter.Answer(IDOK);
        // broken.pdf always fails, so the failures window always opens and must be closed.
        WhenModal<QDialog>([](QDialog* details) { details->reject(); }, QStringLiteral("FailuresDialog"));
        RunWindow(window, [&] {
            window.OnDropFiles(sources);
            PressToolbarButton(&window, res::ID_CONVERT);
            outcome.statuses = ColumnTexts(&window, 3);
            outcome.count = PaneText(&window, res::IDS_CONVERTED_PANE);
        });
        outcome.log = LogTexts().mid(logBefore.size());
        // Sorted because files converted side by side may finish and log in any order.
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
    // Parameters 2 and 3 are compared against the run with one file at a time.
    const Outcome together = Convert(sources, GetParam());
    EXPECT_EQ(alone.statuses, QStringList({QStringLiteral("Completed"), QStringLiteral("Failed"),
                                           QStringLiteral("Completed"), QStringLiteral("Completed")}));
    EXPECT_EQ(together.statuses, alone.statuses);
    EXPECT_EQ(together.count, QStringLiteral("3 files converted successfully."));
    EXPECT_EQ(together.count, alone.count);
    // Four lines: one per file, including the failed one.
    EXPECT_EQ(together.log.size(), 4);
    EXPECT_EQ(together.log, alone.log);
    EXPECT_TRUE(alone.outputs[0].startsWith("\x89PNG"));
    // Side-by-side runs must write byte for byte the same outputs.
    EXPECT_EQ(together.outputs, alone.outputs);
}

INSTANTIATE_TEST_SUITE_P(Files, SideBySideTest, ::testing::Values(2, 3));

// Documents that need a password: the user is asked for it (again once when it did not work),
// may skip one or all that remain, and the password is written nowhere.
struct PasswordCase {
    const char* name;
    QStringList documents;
    QList<QPair<int, QString>> answers; // to the password questions, in order
    QStringList statuses;
    int questions;
    const char* reason; // in the failures window; empty when nothing failed
    friend void PrintTo(const PasswordCase& c, std::ostream* os) { *os << c.name; }
};

class PasswordTest : public BatchTest, public ::testing::WithParamInterface<PasswordCase> {};

TEST_P(PasswordTest, IsAskedForAndNeverWritten) {
    const PasswordCase& c = GetParam();
    QStringList sources;
    for (const QString& document : c.documents)
        sources << Source(document);
    // The answers are queued in order, one for each password question the batch asks.
    for (const auto& [answer, secret] : c.answers)
        prompter.AnswerSecret(answer, secret);
    // After the password answers comes the completion notice.
    prompter.Answer(IDOK);
    QString failures;
    // A failures window is expected only when a reason is given.
    if (*c.reason) {
        WhenModal<QDialog>(
            [&](QDialog* details) {
                failures = FindChildText(details);
                details->reject();
            },
            QStringLiteral("FailuresDialog"));
    }
    CRodaravEdovDlg window({});
    RunWindow(window, [&] {
        window.OnDropFiles(sources);
        PressToolbarButton(&window, res::ID_CONVERT);
        EXPECT_EQ(ColumnTexts(&window, 3), c.statuses);
    });
    const auto records = prompter.records();
    int asked = 0;
    for (const auto& record : records)
        asked += record.text.contains(QStringLiteral("password")) ? 1 : 0;
    EXPECT_EQ(asked, c.questions);
    if (*c.reason) {
        EXPECT_TRUE(failures.contains(QString::fromLatin1(c.reason))) << failures.toStdString();
    } else {
        EXPECT_TRUE(failures.isEmpty()) << failures.toStdString();
    }
    for (qsizetype i = 0; i < sources.size(); ++i) {
        // A file has a PNG output exactly when its row says Completed.
        EXPECT_EQ(IsPng(Output(sources[i])), c.statuses[i] == QStringLiteral("Completed")) << i;
    }
    // Neither the log, nor the settings, nor any other file holds the password.
    QDirIterator files(env.root(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    // Every file under the environment root is searched, hidden and system files included, so the
    // log and the settings are covered too.
    while (files.hasNext()) {
        const QString file = files.next();
        EXPECT_FALSE(testing_support::ReadFile(file).contains(kPassword.toUtf8())) << file.toStdString();
    }
}

// "WrongTwice": after the second wrong answer the locked file fails while one.pdf still converts.
// "AllSkipped": a single answer skips locked2.pdf as well, so only one question is asked.
INSTANTIATE_TEST_SUITE_P(
    Documents, PasswordTest,
    ::testing::Values(
        PasswordCase{"Right", {"locked.pdf"}, {{SECRET_GIVEN, kPassword}}, {"Completed"}, 1, ""},
        PasswordCase{"WrongThenRight",
                     {"locked.pdf"},
                     {{SECRET_GIVEN, "nope"}, {SECRET_GIVEN, kPassword}},
                     {"Completed"},
                     2,
                     ""},
        PasswordCase{"WrongTwice",
                     {"locked.pdf", "one.pdf"},
                     {{SECRET_GIVEN, "nope"}, {SECRET_GIVEN, "still not"}},
                     {"Failed", "Completed"},
                     2,
                     "the password did not work"},
        PasswordCase{
            "Skipped", {"locked.pdf"}, {{SECRET_SKIP, ""}}, {"Failed"}, 1, "This file requires a password"},
        PasswordCase{"AllSkipped",
                     {"locked.pdf", "one.pdf", "locked2.pdf"},
                     {{SECRET_SKIP_ALL, ""}},
                     {"Failed", "Completed", "Failed"},
                     1,
                     "This file requires a password"}),
    [](const auto& info) { return std::string(info.param.name); });

// A file of many pages moves the bar within its share as its pages are done.
TEST_F(BatchTest, ALongFileMovesTheBarAsItsPagesAreDone) {
    // Four PostScript pages; each sets its own page size and prints one word.
    QByteArray pages = "%!PS\n";
    for (int page = 1; page <= 4; ++page)
        pages += "<< /PageSize [300 200] >> setpagedevice /Helvetica findfont 28 scalefont setfont 30 90 "
                 "moveto (Page) show showpage\n";
    const QString source = Path(QStringLiteral("four.pdf"));
    MakePdf(source, pages);
    // One output file per page, so the file's progress can be followed page by page.
    g_settings.bSeparate = 1;
    CRodaravEdovDlg window({});
    QList<int> positions;
    QObject::connect(&window, &CTBListGuiBaseDlg::batchProgress,
                     [&](int position) { positions << position; });
    prompter.Answer(IDOK);
    RunWindow(window, [&] {
        window.OnDropFiles({source});
        PressToolbarButton(&window, res::ID_CONVERT);
        EXPECT_EQ(ColumnTexts(&window, 3), QStringList(QStringLiteral("Completed")));
    });
    // One file of four pages: each page moves the bar by a quarter of 100.
    EXPECT_EQ(positions, QList<int>({0, 25, 50, 75, 100}));
}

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
        // Only as many documents as statuses are added, so "EmptyList" adds nothing.
        for (int i = 0; i < c.statuses.size(); ++i)
            sources << Source(documents[i]);
        window.OnDropFiles(sources);
        // Statuses are written into the list's records directly, then RefreshList shows them, so
        // no file is left Ready.
        auto record = window.m_fileList.begin();
        for (int status : c.statuses)
            (*record++)->nStatus = status;
        window.RefreshList();
        const QStringList before = ColumnTexts(&window, 3);
        // Button 106 finds no Ready row to convert.
        PressToolbarButton(&window, 106);
        // The rows keep the statuses they had before the button was pressed.
        EXPECT_EQ(ColumnTexts(&window, 3), before);
    });
    ASSERT_EQ(prompter.records().size(), 1);
    EXPECT_EQ(prompter.records().first().text, QStringLiteral("No convert operation needed."));
    EXPECT_EQ(prompter.records().first().title, QStringLiteral("Rastelle"));
    EXPECT_EQ(prompter.records().first().type & MB_TYPEMASK, unsigned(MB_OK));
    EXPECT_EQ(prompter.records().first().owner.data(), &window);
    // No progress was reported, so the progress dialog was never started.
    EXPECT_EQ(progressReports, 0);
    EXPECT_TRUE(LogTexts().isEmpty());
    // Nothing was written for any source, whatever its status.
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
    // An old output is put in place first, so the question must come up.
    MakeFile(Output(source), oldOutput);
    CRodaravEdovDlg window({});
    // Two answers are queued: first the reply to the replace question, then the OK for the
    // completion notice.
    prompter.Answer(GetParam().answer);
    prompter.Answer(IDOK);
    RunWindow(window, [&] {
        window.OnDropFiles({source});
        PressToolbarButton(&window, 106);
        // Declining leaves the row Ready instead of marking it failed.
        EXPECT_EQ(ColumnTexts(&window, 3),
                  QStringList(replace ? QStringLiteral("Completed") : QStringLiteral("Ready")));
    });
    const auto records = prompter.records();
    // The replace question and the completion notice, in that order.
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
        // A declined file writes no log line.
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
