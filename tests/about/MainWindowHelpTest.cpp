// The main window's Help, About and Log commands and the system menu's About entry, with the
// main window run modally as the program runs it and input delivered through the window system.
#include "about/AboutDlg.h"
#include "about/HtmlHelp.h"
#include "app/RodaravEdovDlg.h"
#include "platform/Prompt.h"
#include "res/ResourceIds.h"
#include "tests/about/AboutTestUtil.h"
#include "tests/support/WindowDriver.h"
#include "tests/support/WindowInput.h"

#include <QApplication>
#include <QFileInfo>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QTreeWidget>
#include <QWindow>
#include <gtest/gtest.h>

using namespace about_test;

namespace {

using about_test::PrintTo;

using MainWindowHelpTest = AboutTest;

// The main window is never shown here; OnCommand is called directly, so the test checks only which
// topic and title the help window starts with.
TEST_F(MainWindowHelpTest, HelpCommandOpensTheOverviewOfTheHelpFile) {
    CRodaravEdovDlg window({});
    window.OnCommand(res::ID_HELP);
    QWidget* help = HtmlHelpWindow();
    ASSERT_NE(help, nullptr);
    auto* topic = help->findChild<QTextBrowser*>(QStringLiteral("HelpTopic"));
    ASSERT_NE(topic, nullptr);
    EXPECT_EQ(topic->source(), QUrl(QStringLiteral("chm:/overview.htm")));
    EXPECT_EQ(help->windowTitle(), QStringLiteral("Rastelle Help"));
    // HH_CLOSE_ALL with no owner and an empty path is expected to destroy the help window, so that
    // HtmlHelpWindow reports none afterwards.
    HtmlHelp(nullptr, QString(), HH_CLOSE_ALL);
    EXPECT_EQ(HtmlHelpWindow(), nullptr);
}

// One way of asking for the About box: name labels the generated test, systemMenu picks
// OnSysCommand over OnCommand, and id is the command passed.
struct AboutCommandCase {
    const char* name;
    bool systemMenu;
    int id;
};

class AboutCommandTest : public MainWindowHelpTest, public ::testing::WithParamInterface<AboutCommandCase> {};

TEST_P(AboutCommandTest, ShowsTheAboutDialogModally) {
    const AboutCommandCase c = GetParam();
    CRodaravEdovDlg window({});
    QString caption;
    // The zero-delay timer fires only once the About box's modal loop is running, because the call
    // below does not return while the box is open; the lambda records the caption and closes the
    // box so that the call can return.
    QTimer::singleShot(0, [&caption] {
        QWidget* about = QApplication::activeModalWidget();
        ASSERT_NE(about, nullptr);
        caption = about->windowTitle();
        about->close();
    });
    if (c.systemMenu)
        window.OnSysCommand(c.id);
    else
        window.OnCommand(c.id);
    // caption stays empty if the timer found no modal widget, so this also fails when no dialog
    // was shown.
    EXPECT_EQ(caption, QStringLiteral("About Rastelle"));
}

// The third case sets the two low bits of the system-menu id, so the About entry must still be
// recognised with those bits set.
INSTANTIATE_TEST_SUITE_P(Commands, AboutCommandTest,
                         ::testing::Values(AboutCommandCase{"Toolbar", false, res::ID_ABOUT},
                                           AboutCommandCase{"SystemMenu", true, res::IDM_ABOUTBOX},
                                           AboutCommandCase{"SystemMenuLowBitsSet", true,
                                                            res::IDM_ABOUTBOX | 0x3}),
                         [](const auto& info) { return std::string(info.param.name); });

// The help window has the keyboard focus, in front of the others, and lies wholly on its screen.
void ExpectInFrontAndOnScreen(QWidget* help) {
    // Focus can reach the help window some time after it is exposed, so the check polls for up to
    // 5 seconds instead of testing once.
    EXPECT_TRUE(
        QTest::qWaitFor([help] { return QGuiApplication::focusWindow() == help->windowHandle(); }, 5000))
        << "the help window is not in front";
    // availableGeometry leaves out the areas the desktop reserves, and frameGeometry includes the
    // title bar and borders, so the whole frame must fit in the usable part of the screen.
    const QRect screen = help->screen()->availableGeometry();
    EXPECT_TRUE(screen.contains(help->frameGeometry()))
        << "help at " << testing::PrintToString(help->frameGeometry()) << " on a screen of "
        << testing::PrintToString(screen);
}

// Returns null when the help window has no child with that object name.
QTextBrowser* Topic(QWidget* help) {
    return help->findChild<QTextBrowser*>(QStringLiteral("HelpTopic"));
}

// Follows the link to href in the topic shown, with a click.
void ClickLink(QTextBrowser* topic, const QString& href) {
    // FindLink gives a null cursor when the document has no link to href; a failed assertion here
    // returns from this helper only.
    const QTextCursor link = FindLink(topic->document(), href);
    ASSERT_FALSE(link.isNull()) << href.toStdString();
    // Selecting the link and scrolling it into view first makes cursorRect give its position
    // inside the visible viewport, so the click lands on the link text.
    topic->setTextCursor(link);
    topic->ensureCursorVisible();
    QTest::mouseClick(topic->viewport(), Qt::LeftButton, {}, topic->cursorRect(link).center());
}

// RunWindow runs the main window as the program does, so the help window must work while that loop
// is active, not only when opened directly.
TEST_F(MainWindowHelpTest, HelpOpensInFrontAndCanBeUsedAndClosedWhileTheMainWindowRuns) {
    CRodaravEdovDlg window({});
    window_driver::RunWindow(window, [&] {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window_driver::PressToolbarButton(&window, res::ID_HELP);
        // QPointer turns null once the help window is deleted, which the end of the test waits for
        // after the title-bar close.
        QPointer<QWidget> help = HtmlHelpWindow();
        ASSERT_NE(help, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(help));
        ExpectInFrontAndOnScreen(help);
        QTextBrowser* topic = Topic(help);
        ASSERT_NE(topic, nullptr);

        // A link inside the file, then the contents, then the scroll bar.
        ClickLink(topic, QStringLiteral("commandline.htm"));
        EXPECT_EQ(topic->source(), QUrl(QStringLiteral("chm:/commandline.htm")));
        auto* contents = help->findChild<QTreeWidget*>(QStringLiteral("HelpContents"));
        ASSERT_NE(contents, nullptr);
        // MatchRecursive also searches child entries, and MatchStartsWith accepts a title that
        // only begins with "Options".
        const QList<QTreeWidgetItem*> options =
            contents->findItems(QStringLiteral("Options"), Qt::MatchStartsWith | Qt::MatchRecursive);
        ASSERT_FALSE(options.isEmpty());
        QTest::mouseClick(contents->viewport(), Qt::LeftButton, {},
                          contents->visualItemRect(options.first()).center());
        EXPECT_EQ(topic->source(), QUrl(QStringLiteral("chm:/options.htm")));
        QScrollBar* bar = topic->verticalScrollBar();
        // The page-down check needs a topic taller than the view and a bar at the top; these
        // preconditions make a failure point at the topic rather than at the click.
        ASSERT_GT(bar->maximum(), 0) << "the topic fits without scrolling";
        ASSERT_EQ(bar->value(), 0);
        // Below the handle: a page further down.
        QTest::mouseClick(bar, Qt::LeftButton, {},
                          QPoint(bar->width() / 2, bar->height() - bar->width() - 2));
        EXPECT_GT(bar->value(), 0);

        // Help asked for again, from the main window in front, raises the same window.
        window.activateWindow();
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == window.windowHandle(); }, 5000));
        window_driver::PressToolbarButton(&window, res::ID_HELP);
        // The same window object is expected, not a new one, and its topic goes back to the
        // overview.
        EXPECT_EQ(HtmlHelpWindow(), help.data());
        ExpectInFrontAndOnScreen(help);
        EXPECT_EQ(topic->source(), QUrl(QStringLiteral("chm:/overview.htm")));

        // The close button of its title bar closes it; the main window goes on.
        EXPECT_TRUE(window_input::CloseFromTitleBar(help));
        EXPECT_TRUE(QTest::qWaitFor([&] { return help.isNull(); }, 5000));
        EXPECT_EQ(HtmlHelpWindow(), nullptr);
        // Closing help must not end the main window's run.
        EXPECT_TRUE(window.isVisible());
    });
    // No beep and no message may occur during the whole run.
    EXPECT_EQ(beeps.count(), 0);
    EXPECT_TRUE(prompter.records().isEmpty());
}

TEST_F(MainWindowHelpTest, HelpFromTheAboutDialogCanBeUsedWhileTheDialogRuns) {
    CRodaravEdovDlg window({});
    bool aboutRan = false;
    bool aboutOpenAfterHelp = false;
    window_driver::RunWindow(window, [&] {
        // The callback is registered before the toolbar press, so it is in place when the About
        // dialog becomes modal.
        window_driver::WhenModal<CAboutDlg>([&](CAboutDlg* about) {
            aboutRan = true;
            // The guard clicks control 1 on every exit from the callback, failed assertions
            // included, so the About box closes and the run can finish.
            const auto closeAbout =
                qScopeGuard([about] { QTest::mouseClick(FindById<QWidget>(about, 1), Qt::LeftButton); });
            // Control 1005 is a hyperlink in the About box; clicking it must open help while the
            // box is still modal.
            QTest::mouseClick(FindById<CXHyperLink>(about, 1005), Qt::LeftButton);
            QPointer<QWidget> help = HtmlHelpWindow();
            ASSERT_NE(help, nullptr);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(help));
            ExpectInFrontAndOnScreen(help);
            ClickLink(Topic(help), QStringLiteral("window.htm"));
            EXPECT_EQ(Topic(help)->source(), QUrl(QStringLiteral("chm:/window.htm")));
            EXPECT_TRUE(window_input::CloseFromTitleBar(help));
            EXPECT_TRUE(QTest::qWaitFor([&] { return help.isNull(); }, 5000));
            // Read before the guard closes the box, so it tells whether closing help left the
            // About box open.
            aboutOpenAfterHelp = about->isVisible();
        });
        window_driver::PressToolbarButton(&window, res::ID_ABOUT);
    });
    EXPECT_TRUE(aboutRan);
    EXPECT_TRUE(aboutOpenAfterHelp);
    EXPECT_TRUE(prompter.records().isEmpty());
}

struct LogCase {
    const char* name;
    int openerExit; // of the desktop's opener
    bool message;
    bool byKey; // Ctrl+L in place of the toolbar button
};

class LogCommandTest : public MainWindowHelpTest, public ::testing::WithParamInterface<LogCase> {};

TEST_P(LogCommandTest, OpensTheLogFolderWithoutWaitingAndSaysSoWhenItCannot) {
    const LogCase c = GetParam();
    // The fake opener, named xdg-open in the environment's bin folder, exits with c.openerExit;
    // below, ran() marks that it started and runs() counts finished runs, and it keeps running
    // until Release.
    const FakeProgram opener(env.root() + QStringLiteral("/bin"), QStringLiteral("xdg-open"), c.openerExit,
                             true, true);
    CRodaravEdovDlg window({});
    window_driver::RunWindow(window, [&] {
        // The opener must get the absolute folder that holds the log file.
        const QString folder = QFileInfo(window.m_log.path()).absolutePath();
        if (c.byKey) {
            // Making the window active lets the shortcut apply; the key goes to the focus widget
            // when there is one, else to the window.
            QApplication::setActiveWindow(&window);
            QWidget* focus = QApplication::focusWidget();
            QTest::keyClick(focus ? focus : &window, Qt::Key_L, Qt::ControlModifier);
        } else {
            window_driver::PressToolbarButton(&window, res::ID_LOG);
        }
        // The window goes on while the opener runs.
        EXPECT_EQ(opener.runs(), 0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return opener.ran(); }, 20000));
        EXPECT_EQ(opener.arguments(), QStringList(folder));
        EXPECT_TRUE(prompter.records().isEmpty());

        opener.Release();
        ASSERT_TRUE(QTest::qWaitFor([&] { return opener.runs() == 1; }, 20000));
        if (c.message) {
            // The message can only come after the opener exits non-zero, so it is awaited rather
            // than checked at once.
            ASSERT_TRUE(QTest::qWaitFor([&] { return !prompter.records().isEmpty(); }, 20000));
            const auto records = prompter.records();
            ASSERT_EQ(records.size(), 1);
            EXPECT_EQ(records[0].text,
                      QStringLiteral("The log folder can't be opened. Please open \"%1\" in a file manager.")
                          .arg(folder));
            EXPECT_EQ(records[0].title, QStringLiteral("Rastelle"));
            // The message must belong to the main window.
            EXPECT_EQ(records[0].owner.data(), &window);
        } else {
            EXPECT_TRUE(prompter.records().isEmpty());
        }
    });
}

// Exit code 3 is the only failing case and the only one expecting the message.
INSTANTIATE_TEST_SUITE_P(Openers, LogCommandTest,
                         ::testing::Values(LogCase{"FileManagerShowsIt", 0, false, false},
                                           LogCase{"NothingCanShowIt", 3, true, false},
                                           LogCase{"CtrlLOpensItToo", 0, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
