// The About dialog run modally: its texts, banner and links, and the help link.
#include "about/AboutDlg.h"
#include "about/HtmlHelp.h"
#include "platform/DialogUnits.h"
#include "platform/Registry.h"
#include "tests/about/AboutTestUtil.h"
#include "tests/support/WindowInput.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <gtest/gtest.h>

using namespace about_test;

namespace {

using about_test::PrintTo;

// Control ids of the banner and the two links. FindById looks them up as objectNames, so they must
// match the numbers the dialog gives its children.
constexpr int kBannerId = 0xFFF0;
constexpr int kHomePageId = 1004;
constexpr int kHelpLinkId = 1005;
// Every link of the dialog uses kLink both unvisited and visited, and the lighter kHover while the
// mouse is over it.
const QColor kLink(0, 0, 255);
const QColor kHover(100, 100, 255);

using AboutDialogTest = AboutTest;

// One case for each place the home page can come from. target is both the link target and the
// tooltip the home link must show.
struct HomePageCase {
    const char* name;
    const char* stored; // strHomePage in the registry; null: no such value
    const char* target;
};

class AboutDialogHomePageTest : public AboutDialogTest, public ::testing::WithParamInterface<HomePageCase> {};

// The stored value is written before the dialog is made, so the dialog finds it however early it
// reads it. A null stored writes nothing, and the dialog must fall back on its default target.
TEST_P(AboutDialogHomePageTest, ShowsProductVersionCopyrightBannerAndLinks) {
    const HomePageCase c = GetParam();
    if (c.stored) {
        platform::RegKey key;
        ASSERT_EQ(key.Create(platform::Hive::CurrentUser,
                             QStringLiteral("Software\\Quillworks\\zovodarevu\\Links")),
                  platform::ERROR_SUCCESS);
        ASSERT_EQ(key.SetString(QStringLiteral("strHomePage"), QString::fromUtf8(c.stored)),
                  platform::ERROR_SUCCESS);
    }
    CAboutDlg dialog;
    // Dialog units are taken from the dialog's own font. The expected size adds 50 pixels at the
    // top for the banner, which sits at (0, 0, width, 50). That is why the OK button's dialog-unit
    // rectangle is also moved down by 50.
    const platform::DialogUnits units(dialog.font());
    RunModal(dialog, [&] {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("About Rastelle"));
        EXPECT_EQ(FindById<QLabel>(&dialog, 1001)->text(), QStringLiteral("About Rastelle"));
        EXPECT_EQ(FindById<QLabel>(&dialog, 1002)->text(),
                  QStringLiteral("Copyright (C) 2026 Quillworks. All rights reserved."));
        EXPECT_EQ(dialog.size(), QSize(units.X(271), units.Y(140) + 50));
        auto* ok = FindById<QPushButton>(&dialog, 1);
        EXPECT_EQ(ok->geometry(), units.Rect(212, 117, 54, 16).translated(0, 50));
        EXPECT_TRUE(ok->isDefault());

        auto* banner = FindById<CSideBannerWnd>(&dialog, kBannerId);
        ASSERT_NE(banner, nullptr);
        EXPECT_EQ(banner->geometry(), QRect(0, 0, dialog.width(), 50));
        EXPECT_EQ(banner->GetTitle(), QStringLiteral("Rastelle V3.5"));
        EXPECT_EQ(banner->GetCaption(),
                  QStringLiteral("Convert PDF document into Tiff, Jpeg, Bmp, Eps, Png file..."));
        // The banner's fill and edge colours are read straight from its fields; no accessor
        // exposes them.
        EXPECT_EQ(banner->m_crFill1, QColor(235, 235, 255));
        EXPECT_EQ(banner->m_crFill2, QColor(128, 128, 255));
        EXPECT_EQ(banner->m_crEdge, QColor(0, 0, 0));
        EXPECT_EQ(banner->GetIconSize(), QSize(32, 32));

        auto* home = FindById<CXHyperLink>(&dialog, kHomePageId);
        auto* help = FindById<CXHyperLink>(&dialog, kHelpLinkId);
        ASSERT_TRUE(home && help);
        EXPECT_EQ(home->text(), QStringLiteral("Visit HomePage"));
        EXPECT_EQ(home->GetLinkTarget(), QString::fromUtf8(c.target));
        EXPECT_EQ(home->toolTip(), QString::fromUtf8(c.target));
        EXPECT_EQ(help->text(), QStringLiteral("Open Help File"));
        EXPECT_EQ(help->toolTip(), QString());
        // Both links must look alike: underlined, the same colours, not yet visited, and starting
        // 7 dialog units from the left.
        for (CXHyperLink* link : {home, help}) {
            EXPECT_TRUE(link->font().underline());
            EXPECT_EQ(link->GetLinkColour(), kLink);
            EXPECT_EQ(link->GetVisitedColour(), kLink);
            EXPECT_EQ(link->GetHoverColour(), kHover);
            EXPECT_FALSE(link->GetVisited());
            EXPECT_EQ(link->geometry().left(), units.X(7));
            EXPECT_EQ(link->palette().color(QPalette::WindowText), kLink);
        }
        // Only the default case saves a screenshot. All three cases would otherwise write the same
        // about_dialog.png.
        if (!c.stored) {
            EXPECT_TRUE(QFile::exists(SaveScreenshot(&dialog, QStringLiteral("about_dialog"))));
        }
    });
}

// An empty stored value leaves the default target in place, just as a missing one does. Each case
// is named after its name field.
INSTANTIATE_TEST_SUITE_P(
    HomePage, AboutDialogHomePageTest,
    ::testing::Values(HomePageCase{"Default", nullptr, "https://www.quillworks.example/rastelle"},
                      HomePageCase{"EmptySettingKeepsDefault", "", "https://www.quillworks.example/rastelle"},
                      HomePageCase{"FromTheSetting", "https://rastelle.example.org/",
                                   "https://rastelle.example.org/"}),
    [](const auto& info) { return std::string(info.param.name); });

// Runs once for each link id.
class AboutDialogLinkTest : public AboutDialogTest, public ::testing::WithParamInterface<int> {};

// The mouse is first parked near the bottom-right corner, away from both links, so moving onto the
// link counts as an arrival. The hover colour must show at once. The return to kLink is polled for
// up to 2 s, since the link may notice the mouse leaving only later.
TEST_P(AboutDialogLinkTest, HoveringTurnsTheLinkLighterAndKeepsItUnderlined) {
    CAboutDlg dialog;
    RunModal(dialog, [&] {
        auto* link = FindById<CXHyperLink>(&dialog, GetParam());
        ASSERT_NE(link, nullptr);
        // Mouse moves only reach a window that is shown on screen, so the test waits for it first.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        const QPoint away(dialog.width() - 5, dialog.height() - 5);
        window_input::MoveMouse(&dialog, away);
        window_input::MoveMouse(link);
        EXPECT_EQ(link->palette().color(QPalette::WindowText), kHover);
        EXPECT_TRUE(link->font().underline());
        window_input::MoveMouse(&dialog, away);
        EXPECT_TRUE(QTest::qWaitFor([link] { return !link->IsHovering(); }, 2000));
        EXPECT_EQ(link->palette().color(QPalette::WindowText), kLink);
        EXPECT_TRUE(link->font().underline());
    });
}

INSTANTIATE_TEST_SUITE_P(Links, AboutDialogLinkTest, ::testing::Values(kHomePageId, kHelpLinkId),
                         [](const auto& info) { return info.param == kHomePageId ? "HomePage" : "Help"; });

// A click on the help link must open the help window while the modal dialog stays up, and must
// mark the link visited. After the body, RunModal accepts the dialog, and no beep or message box
// may have appeared.
TEST_F(AboutDialogTest, HelpLinkOpensTheOverviewAndLeavesTheDialogOpen) {
    CAboutDlg dialog;
    const int result = RunModal(dialog, [&] {
        auto* help = FindById<CXHyperLink>(&dialog, kHelpLinkId);
        ASSERT_NE(help, nullptr);
        QTest::mouseClick(help, Qt::LeftButton);
        // HtmlHelpWindow returns the one help window, or null when none is open.
        auto* window = HtmlHelpWindow();
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(window->windowTitle(), QStringLiteral("Rastelle Help"));
        auto* topic = window->findChild<QTextBrowser*>(QStringLiteral("HelpTopic"));
        ASSERT_NE(topic, nullptr);
        EXPECT_EQ(topic->source(), QUrl(QStringLiteral("chm:/overview.htm")));
        EXPECT_TRUE(topic->toPlainText().contains(QStringLiteral("Rastelle converts PDF documents")));
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_TRUE(help->GetVisited());
    });
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(beeps.count(), 0);
    EXPECT_TRUE(prompter.records().isEmpty());
}

} // namespace
