// Cancel while the batch has a file in hand: the run in hand is ended at once and its file keeps
// what it had; the progress dialog stays, in its shutting-down state, until the batch's worker
// thread has ended; until then the window takes no command; the rows then show what the batch
// really converted.
#include "app/RodaravEdovDlg.h"
#include "core/ActivityLog.h"
#include "mainwnd/ListParams.h"
#include "res/ResourceIds.h"
#include "settings/ConversionSettings.h"
#include "tests/mainwnd/BatchFixture.h"
#include "tests/support/WindowDriver.h"
#include "widgets/UPDialog.h"

#include <QApplication>
#include <QDate>
#include <QFile>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>

using namespace window_driver;
using namespace platform;

namespace {

constexpr int kCancelled = 0x10002;
const QString kInitiated = QStringLiteral("Termination Initiated..");
const QString kShuttingDown = QStringLiteral("Termination Complete ..Shutting Down !!");

const QByteArray kSmallPage = "%!PS\n<< /PageSize [300 200] >> setpagedevice\n"
                              "/Helvetica findfont 28 scalefont setfont 30 90 moveto (Page) show showpage\n";

// A4 pages covered with coloured tiles: at 600 dpi the first takes seconds, well past the waits
// after which the progress dialog used to close.
const QByteArray kBigDocument = "%!PS\n<< /PageSize [595 842] >> setpagedevice\n"
                                "/Helvetica findfont 48 scalefont setfont\n"
                                "1 1 40 { /n exch def\n"
                                "  0 1 29 { /i exch def 0 1 19 { /j exch def\n"
                                "    i 30 div j 20 div n 40 div setrgbcolor\n"
                                "    j 29.75 mul i 28 mul 29.75 28 rectfill } for } for\n"
                                "  0 setgray 100 400 moveto (Page) show showpage } for\n";

// Keeps the batch's worker thread in the first question to replace a file (asked on that thread)
// until Release(), then answers Yes. whenHeld runs on the window's thread once the worker waits.
class HeldQuestion {
public:
    HeldQuestion(ScriptedPrompter& prompter, QObject* context, std::function<void()> whenHeld) {
        prompter.AnswerWith([this, context, whenHeld](const PromptRequest& request) {
            if (!request.text.startsWith(QStringLiteral("Do you want to replace")) || m_asked)
                return SafeAnswer(request.type);
            m_asked = true;
            QMetaObject::invokeMethod(context, whenHeld, Qt::QueuedConnection);
            std::unique_lock<std::mutex> lock(m_mutex);
            // Bounded, so that a window that never releases it cannot hang the run.
            m_changed.wait_for(lock, std::chrono::seconds(120), [this] { return m_released; });
            return int(IDYES);
        });
    }
    void Release() {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }
    bool released() {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_released;
    }

private:
    std::atomic<bool> m_asked{false};
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_released = false;
};

class CancelTest : public BatchFixture {
protected:
    static void SetUpTestSuite() {
        StartDocuments();
        for (const char* name : {"one.pdf", "two.pdf", "three.pdf"})
            MakeDocument(name, kSmallPage);
        MakeDocument("big.pdf", kBigDocument);
    }
};

TEST_F(CancelTest, UntilTheWorkerHasEndedTheWindowNeitherRemovesNorConverts) {
    const QString first = Source(QStringLiteral("one.pdf"));
    const QString second = Source(QStringLiteral("two.pdf"));
    const QString third = Source(QStringLiteral("three.pdf"));
    // An earlier output: the worker asks whether to replace it, and is held there.
    MakeFile(Output(first), "an earlier output\n");
    CRodaravEdovDlg window({});
    QPointer<CUPDialog> progress;
    QStringList texts;
    int result = 0;
    bool endedWhileHeld = false;
    // What the window held while the worker was still in the file in hand.
    QStringList rowsMeanwhile;
    std::size_t recordsMeanwhile = 0;
    qsizetype dialogsMeanwhile = 0;
    bool progressShownMeanwhile = false;
    bool pressed = false;

    HeldQuestion held(prompter, &window, [&] {
        progress = window.findChild<CUPDialog*>();
        ASSERT_NE(progress, nullptr);
        QObject::connect(progress, &QDialog::finished, &window, [&](int code) {
            result = code;
            endedWhileHeld = !held.released();
        });
        auto* cancel = FindById<QPushButton>(progress, 2);
        ASSERT_NE(cancel, nullptr);
        QTest::mouseClick(cancel, Qt::LeftButton);
    });
    // Right after Cancel, and still once the dialog is past the waits after which it used to close.
    auto pressRemoveAndConvert = [&] {
        QTimer::singleShot(0, &window, [] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget()))
                ChooseMenuItem(menu, res::ID_MENU_REMOVE_FILE);
        });
        OpenListMenu(&window);
        PressToolbarButton(&window, res::ID_CONVERT);
        // Commands that reach the window by other ways than its input are refused too.
        window.OnCommand(res::ID_MENU_REMOVE_FILE);
        window.OnCommand(res::ID_CONVERT);
        window.OnDropFiles({third});
        rowsMeanwhile = ColumnTexts(&window, 1);
        recordsMeanwhile = window.m_fileList.size();
        dialogsMeanwhile = window.findChildren<CUPDialog*>().size();
        progressShownMeanwhile = progress && progress->isVisible();
    };
    QObject::connect(&window, &CTBListGuiBaseDlg::batchText, &window, [&](const QString& text) {
        texts << text;
        if (text == kInitiated) {
            QTimer::singleShot(0, &window, pressRemoveAndConvert);
        } else if (text == kShuttingDown && progress) {
            // Started after the dialog's own wait, so it fires after it.
            QTimer::singleShot(2 * progress->nTerminateWaitMs, &window, [&] {
                pressRemoveAndConvert();
                pressed = true;
                held.Release();
            });
        }
    });

    RunWindow(window, [&] {
        window.OnDropFiles({first, second});
        FindById<QTableView>(&window, res::IDC_FILELIST)->selectAll();
        PressToolbarButton(&window, res::ID_CONVERT);
        // OnConvert has returned: the file whose question was open when Cancel came was not converted.
        EXPECT_EQ(ColumnTexts(&window, 1), QStringList({first, second}));
        EXPECT_EQ(ColumnTexts(&window, 3), QStringList({QStringLiteral("Ready"), QStringLiteral("Ready")}));
        EXPECT_EQ(PaneText(&window, res::IDS_CONVERTED_PANE),
                  QStringLiteral("0 files converted successfully."));
    });

    ASSERT_TRUE(pressed);
    EXPECT_EQ(result, kCancelled);
    EXPECT_FALSE(endedWhileHeld) << "the progress dialog closed while the worker was still in a file";
    EXPECT_TRUE(progressShownMeanwhile);
    EXPECT_EQ(rowsMeanwhile, QStringList({first, second}));
    EXPECT_EQ(recordsMeanwhile, 2u);
    EXPECT_EQ(dialogsMeanwhile, 1);
    EXPECT_EQ(texts, QStringList({QString(), QStringLiteral("Current Converting ..one.pdf"), kInitiated,
                                  kShuttingDown}));
    // The replace question was the only box: no completion, no second batch.
    ASSERT_EQ(prompter.records().size(), 1);
    EXPECT_EQ(testing_support::ReadFile(Output(first)), QByteArray("an earlier output\n"));
    EXPECT_TRUE(LogTexts().isEmpty());
    EXPECT_FALSE(QFile::exists(Output(second)));
}

TEST_F(CancelTest, DuringAConversionTheRunInHandEndsAndItsFileKeepsWhatItHad) {
    g_settings.PNGnResolution = 600;
    const QString big = Source(QStringLiteral("big.pdf"));
    MakeFile(Output(big), "an earlier output\n");
    prompter.Answer(IDYES);
    const QStringList later = {Source(QStringLiteral("two.pdf")), Source(QStringLiteral("three.pdf"))};
    CRodaravEdovDlg window({});
    QList<int> positions;
    QStringList texts;
    int result = 0;
    int statusAtEnd = -1;
    QObject::connect(&window, &CTBListGuiBaseDlg::batchProgress, &window,
                     [&](int position) { positions << position; });
    QObject::connect(&window, &CTBListGuiBaseDlg::batchText, &window, [&](const QString& text) {
        texts << text;
        if (text != QStringLiteral("Current Converting ..big.pdf"))
            return;
        auto* progress = window.findChild<CUPDialog*>();
        ASSERT_NE(progress, nullptr);
        QObject::connect(progress, &QDialog::finished, &window, [&](int code) {
            result = code;
            statusAtEnd = StatusOf(window, big);
        });
        // Pressed once the dialog has shown the text and the worker has gone on to convert.
        QTimer::singleShot(0, progress, [progress] {
            auto* cancel = FindById<QPushButton>(progress, 2);
            ASSERT_NE(cancel, nullptr);
            QTest::mouseClick(cancel, Qt::LeftButton);
        });
    });
    RunWindow(window, [&] {
        window.OnDropFiles(QStringList(big) + later);
        PressToolbarButton(&window, res::ID_CONVERT);
        EXPECT_EQ(ColumnTexts(&window, 3),
                  QStringList({QStringLiteral("Ready"), QStringLiteral("Ready"), QStringLiteral("Ready")}));
        EXPECT_EQ(PaneText(&window, res::IDS_CONVERTED_PANE),
                  QStringLiteral("0 files converted successfully."));
    });

    EXPECT_EQ(result, kCancelled);
    EXPECT_EQ(statusAtEnd, STATUS_READY);
    ASSERT_GE(texts.size(), 3);
    EXPECT_EQ(texts.mid(0, 3),
              QStringList({QString(), QStringLiteral("Current Converting ..big.pdf"), kInitiated}));
    EXPECT_EQ(texts.mid(3), texts.size() > 3 ? QStringList(kShuttingDown) : QStringList());
    // Nothing of the batch was done.
    EXPECT_EQ(positions, QList<int>({0}));
    EXPECT_EQ(prompter.records().size(), 1); // the replace question
    EXPECT_EQ(testing_support::ReadFile(Output(big)), QByteArray("an earlier output\n"));
    EXPECT_TRUE(LogTexts().isEmpty());
    for (const QString& source : later)
        EXPECT_FALSE(QFile::exists(Output(source))) << Output(source).toStdString();
}

} // namespace
