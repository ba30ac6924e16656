// The help file built beside pixolve, and the help window that shows it.
#include "about/AboutDlg.h"
#include "about/ChmFile.h"
#include "about/HtmlHelp.h"
#include "tests/about/AboutTestUtil.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QTest>
#include <QTextBrowser>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace about_test;

namespace {

using about_test::PrintTo;

using HelpTest = AboutTest;

// The compiled help file that the build puts in its bin folder.
QString BuiltHelpFile() {
    return testing_support::BinaryDir() + QStringLiteral("/bin/help.chm");
}

// Topics are looked up with a leading slash, while DefaultTopic and the window type give bare
// names. The window type is found as "mainwin" although the default window reads "Mainwin", so the
// lookup must ignore case. An unknown name such as "Other" must give no value.
TEST_F(HelpTest, BuiltHelpFileHoldsTheTopicsAndTheMainWindowType) {
    CChmFile file;
    ASSERT_TRUE(file.Open(BuiltHelpFile()));
    for (const char* topic : {"/overview.htm", "/window.htm", "/options.htm", "/commandline.htm",
                              "/files.htm", "/toc.hhc", "/help.css", "/rastelle.png"})
        EXPECT_TRUE(file.Contains(QString::fromUtf8(topic))) << topic;
    EXPECT_TRUE(file.Read(QStringLiteral("/overview.htm"))->contains("Rastelle converts PDF documents"));
    EXPECT_TRUE(file.Read(QStringLiteral("/commandline.htm"))->contains("253"));
    EXPECT_EQ(file.Title(), QStringLiteral("Rastelle Help"));
    EXPECT_EQ(file.DefaultTopic(), QStringLiteral("overview.htm"));
    EXPECT_EQ(file.DefaultWindow(), QStringLiteral("Mainwin"));
    const std::optional<CChmFile::WindowType> window = file.FindWindowType(QStringLiteral("mainwin"));
    ASSERT_TRUE(window.has_value());
    EXPECT_EQ(window->caption, QStringLiteral("Rastelle Help"));
    EXPECT_EQ(window->defaultFile, QStringLiteral("overview.htm"));
    EXPECT_EQ(window->contentsFile, QStringLiteral("toc.hhc"));
    EXPECT_FALSE(file.FindWindowType(QStringLiteral("Other")).has_value());
}

// A document resource may come back as raw bytes, a QImage or a QPixmap, and each is turned into a
// QImage. Any other type gives a null image of size 0x0, so the size check fails rather than the
// test crashing.
QImage ImageOf(const QVariant& resource) {
    if (resource.typeId() == QMetaType::QByteArray)
        return QImage::fromData(resource.toByteArray());
    if (resource.typeId() == QMetaType::QImage)
        return resource.value<QImage>();
    if (resource.typeId() == QMetaType::QPixmap)
        return resource.value<QPixmap>().toImage();
    return {};
}

// The test opens help, checks the window, its first topic, an embedded image and the contents
// tree, then follows a link inside the file. Finally it asks for help again and expects the same
// window back, reset to the overview.
TEST_F(HelpTest, OpenHelpShowsTheOverviewFollowsLinksInsideTheFileAndKeepsOneWindow) {
    // The copy beside the running program comes first: an installed one is only looked for without it.
    ASSERT_EQ(HelpFilePath(), QApplication::applicationDirPath() + QStringLiteral("/help.chm"));
    ASSERT_TRUE(QFile::exists(HelpFilePath()));
    OpenHelp();
    QWidget* window = HtmlHelpWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Rastelle Help"));
    auto* topic = window->findChild<QTextBrowser*>(QStringLiteral("HelpTopic"));
    auto* contents = window->findChild<QTreeWidget*>(QStringLiteral("HelpContents"));
    ASSERT_TRUE(topic && contents);
    EXPECT_EQ(topic->source(), QUrl(QStringLiteral("chm:/overview.htm")));
    EXPECT_TRUE(topic->toPlainText().contains(QStringLiteral("Rastelle converts PDF documents")));
    // The image is fetched through the document's resource lookup, which is how the topic's HTML
    // reaches a picture stored in the file; it must be the 64x64 picture.
    EXPECT_EQ(ImageOf(topic->document()->resource(QTextDocument::ImageResource,
                                                  QUrl(QStringLiteral("rastelle.png"))))
                  .size(),
              QSize(64, 64));
    // The contents tree has five top-level entries, and its current item follows the topic being
    // shown.
    EXPECT_EQ(contents->topLevelItemCount(), 5);
    ASSERT_NE(contents->currentItem(), nullptr);
    EXPECT_EQ(contents->currentItem()->text(0), QStringLiteral("What Rastelle does"));
    EXPECT_TRUE(QFile::exists(SaveScreenshot(window, QStringLiteral("help_window"))));

    // A click on a link to another topic of the file.
    QTextCursor link = FindLink(topic->document(), QStringLiteral("commandline.htm"));
    ASSERT_FALSE(link.isNull());
    topic->setTextCursor(link);
    topic->ensureCursorVisible();
    QTest::mouseClick(topic->viewport(), Qt::LeftButton, {}, topic->cursorRect(link).center());
    EXPECT_EQ(topic->source(), QUrl(QStringLiteral("chm:/commandline.htm")));
    EXPECT_TRUE(topic->toPlainText().contains(QStringLiteral("Exit codes")));
    ASSERT_NE(contents->currentItem(), nullptr);
    EXPECT_EQ(contents->currentItem()->text(0), QStringLiteral("The command line"));

    // The next request raises the same window at the overview again.
    OpenHelp();
    EXPECT_EQ(HtmlHelpWindow(), window);
    EXPECT_EQ(topic->source(), QUrl(QStringLiteral("chm:/overview.htm")));
    EXPECT_EQ(beeps.count(), 0);
}

struct MissingCase {
    const char* name;
    const char* content; // null: no file at all
};

class MissingHelpTest : public HelpTest, public ::testing::WithParamInterface<MissingCase> {};

// A missing file, or one that is not a compiled help file, must make HtmlHelp return null. It must
// also leave no help window, no beep and no message box. The topic string has the form
// path::/topic>window.
TEST_P(MissingHelpTest, AHelpFileThatCannotBeReadShowsNothing) {
    const MissingCase c = GetParam();
    const QString path = c.content ? env.WriteFile(QStringLiteral("help.chm"), c.content)
                                   : env.root() + QStringLiteral("/help.chm");
    // Counting top-level widgets before and after also catches a window that was made but never
    // registered as the help window.
    const int windowsBefore = QApplication::topLevelWidgets().size();

    EXPECT_EQ(HtmlHelp(nullptr, path + QStringLiteral("::/overview.htm>Mainwin"), HH_DISPLAY_TOPIC), nullptr);

    EXPECT_EQ(HtmlHelpWindow(), nullptr);
    EXPECT_EQ(QApplication::topLevelWidgets().size(), windowsBefore);
    EXPECT_EQ(beeps.count(), 0);
    EXPECT_TRUE(prompter.records().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(HelpFiles, MissingHelpTest,
                         ::testing::Values(MissingCase{"Missing", nullptr},
                                           MissingCase{"NotAHelpFile", "<html>not compiled</html>"}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
