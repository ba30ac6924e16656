// The main window's Help command, its About command and the system menu's About entry.
#include "AboutDlg.h"
#include "AboutTestUtil.h"
#include "HtmlHelp.h"
#include "Prompt.h"
#include "ResourceIds.h"
#include "RodaravEdovDlg.h"

#include <QApplication>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <gtest/gtest.h>

using namespace about_test;

namespace {

using MainWindowHelpTest = AboutTest;

TEST_F(MainWindowHelpTest, HelpCommandOpensTheOverviewOfTheHelpFile) {
    CRodaravEdovDlg window({});
    window.OnCommand(res::ID_HELP);
    QWidget* help = HtmlHelpWindow();
    ASSERT_NE(help, nullptr);
    auto* topic = help->findChild<QTextBrowser*>(QStringLiteral("HelpTopic"));
    ASSERT_NE(topic, nullptr);
    EXPECT_EQ(topic->source(), QUrl(QStringLiteral("chm:/overview.htm")));
    EXPECT_EQ(help->windowTitle(), QStringLiteral("Rastelle Help"));
    HtmlHelp(nullptr, QString(), HH_CLOSE_ALL);
    EXPECT_EQ(HtmlHelpWindow(), nullptr);
}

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
    EXPECT_EQ(caption, QStringLiteral("About Rastelle"));
}

INSTANTIATE_TEST_SUITE_P(Commands, AboutCommandTest,
                         ::testing::Values(AboutCommandCase{"Toolbar", false, res::ID_ABOUT},
                                           AboutCommandCase{"SystemMenu", true, res::IDM_ABOUTBOX},
                                           AboutCommandCase{"SystemMenuLowBitsSet", true,
                                                            res::IDM_ABOUTBOX | 0x3}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
