// What the main window shows once it has initialised: the toolbar with its tooltips, the list's
// place and columns, the status panes, the size texts, and a picture of the window.
#include "mainwnd/ListParams.h"
#include "mainwnd/TBListGuiBaseDlg.h"
#include "tests/support/WindowDriver.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QStatusBar>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <gtest/gtest.h>

using namespace window_driver;

namespace {

// Ids that FindById looks up to reach the toolbar and the status bar, so the window must give its
// bars these same ids.
constexpr int kToolbarId = 0xE800;
constexpr int kStatusBarId = 0xE801;

// One expected toolbar entry, in the order the actions must come. A command of zero marks a
// separator; its null text and tooltip are never read, because the loop moves on before using
// them.
struct ToolbarPosition {
    int command; // 0: separator
    const char* text;
    const char* tooltip;
};

// Eleven entries: eight buttons and three separators. The action count is asserted against this
// table, so a button added to the window needs an entry here at the same position.
const ToolbarPosition kToolbar[] = {
    {105, "+ Files", "Add files to the convert list"},
    {113, "+ Folder", "Add the whole files in the folder to the convert list"},
    {106, "Convert", "Convert the files now"},
    {0, nullptr, nullptr},
    {107, "Options", "Settings for converting"},
    {115, "Log", "Open the log folder"},
    {0, nullptr, nullptr},
    {108, "Help", "Get help"},
    {109, "About", "Who make this program"},
    {0, nullptr, nullptr},
    {112, "Exit", "Exits application"},
};

// Sends a tooltip request to a control, as hovering does; true when some window answered it.
bool RequestTooltip(QWidget* control) {
    // The request carries the control's centre in both local and global coordinates, as hovering
    // there would. The result is the event's accepted flag after delivery, so it relies on the
    // receiver ignoring a request it has no tooltip for.
    const QPoint centre = control->rect().center();
    QHelpEvent request(QEvent::ToolTip, centre, control->mapToGlobal(centre));
    QApplication::sendEvent(control, &request);
    return request.isAccepted();
}

using LayoutTest = WindowTest;

// Walks the toolbar's actions in step with kToolbar. Each separator must have no tooltip and must
// decline the request. Each button must have its command number as the object name of both the
// action and the widget, its text, a non-null icon, text under the icon, a size of at least 40 by
// 40, and exactly the listed tooltip.
TEST_F(LayoutTest, ToolbarHoldsElevenPositionsWithTextsPicturesAndTooltips) {
    CTBListGuiBaseDlg window;
    RunWindow(window, [&] {
        auto* toolbar = FindById<QToolBar>(&window, kToolbarId);
        ASSERT_NE(toolbar, nullptr);
        const QList<QAction*> actions = toolbar->actions();
        // The count is asserted first so that the indexed walk below cannot run past kToolbar.
        ASSERT_EQ(actions.size(), int(std::size(kToolbar)));
        for (int position = 0; position < actions.size(); ++position) {
            const ToolbarPosition& expected = kToolbar[position];
            QAction* action = actions[position];
            QWidget* control = toolbar->widgetForAction(action);
            // Tags each failure in this pass with its position, since the same expectations repeat
            // for every entry.
            SCOPED_TRACE(testing::Message() << "position " << position);
            ASSERT_NE(control, nullptr);
            if (!expected.command) {
                EXPECT_TRUE(action->isSeparator());
                EXPECT_TRUE(action->toolTip().isEmpty());
                EXPECT_FALSE(RequestTooltip(control)) << "a separator must decline the tooltip request";
                continue;
            }
            EXPECT_FALSE(action->isSeparator());
            EXPECT_EQ(action->objectName(), QString::number(expected.command));
            EXPECT_EQ(control->objectName(), QString::number(expected.command));
            EXPECT_EQ(action->text(), QString::fromLatin1(expected.text));
            EXPECT_FALSE(action->icon().isNull());
            auto* button = qobject_cast<QToolButton*>(control);
            ASSERT_NE(button, nullptr);
            EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
            EXPECT_GE(button->width(), 40);
            EXPECT_GE(button->height(), 40);
            // The request goes to the button first so that QToolTip::text then reads the tip this
            // request put up; the two checks depend on this order.
            EXPECT_TRUE(RequestTooltip(button));
            EXPECT_EQ(QToolTip::text(), QString::fromLatin1(expected.tooltip));
        }
        // Hides the last tip shown so none stays visible after the callback returns.
        QToolTip::hideText();
    });
}

// One window size. An invalid size leaves the window at its own size. A zero in widths means that
// the column's width comes from the window width W. For example, W = 600 gives 100, 300, 100 and
// 110.
struct ClientSize {
    const char* name;
    QSize size;    // invalid: the size the dialog template gives
    int widths[4]; // 0: W / 6, W / 2, W / 6 and W / 6 + 10 of the window's own width W
    // Lets gtest print the case by its name rather than as raw bytes.
    friend void PrintTo(const ClientSize& c, std::ostream* os) { *os << c.name; }
};

class ColumnWidthTest : public WindowTest, public ::testing::WithParamInterface<ClientSize> {};

// Places the list at (4, 42), w - 4 wide and h - 67 tall. Its bottom row is then h - 26, so 25
// rows are left under it for the status bar. Also checks the four column widths, the header titles
// and left alignment.
TEST_P(ColumnWidthTest, ListSitsBetweenTheBarsWithColumnsFromTheClientWidth) {
    const ClientSize c = GetParam();
    CTBListGuiBaseDlg window;
    // Only valid sizes are applied. The DialogTemplate case keeps whatever size the window opens
    // with.
    if (c.size.isValid())
        window.setFixedSize(c.size);
    RunWindow(window, [&] {
        const int w = window.width();
        const int h = window.height();
        auto* list = FindById<QTableView>(&window, 1001);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->geometry(), QRect(4, 42, w - 4, h - 67));
        // Zeros fall back to the formulas, so the DialogTemplate case checks the rule at an
        // unknown width. The formulas use integer division: W = 605 gives 605 / 6 = 100 and 605 /
        // 2 = 302.
        const int expected[4] = {c.widths[0] ? c.widths[0] : w / 6, c.widths[1] ? c.widths[1] : w / 2,
                                 c.widths[2] ? c.widths[2] : w / 6, c.widths[3] ? c.widths[3] : w / 6 + 10};
        for (int column = 0; column < 4; ++column)
            EXPECT_EQ(list->columnWidth(column), expected[column]) << "column " << column;
        const QStringList titles = {QStringLiteral("File Name"), QStringLiteral("File Path"),
                                    QStringLiteral("File Size"), QStringLiteral("Status")};
        for (int column = 0; column < 4; ++column) {
            EXPECT_EQ(list->model()->headerData(column, Qt::Horizontal).toString(), titles[column]);
            // Only the horizontal bits are compared, so a vertical flag next to AlignLeft still
            // passes.
            EXPECT_EQ(list->model()->headerData(column, Qt::Horizontal, Qt::TextAlignmentRole).toInt() &
                          Qt::AlignHorizontal_Mask,
                      Qt::AlignLeft);
        }
    });
}

// The fixed sizes show the rounding down: 600 and 605 give the same sixths but 300 against 302 for
// the path column. The case name becomes the test's suffix.
INSTANTIATE_TEST_SUITE_P(Layout, ColumnWidthTest,
                         ::testing::Values(ClientSize{"Client600", QSize(600, 400), {100, 300, 100, 110}},
                                           ClientSize{"Client605", QSize(605, 330), {100, 302, 100, 110}},
                                           ClientSize{"DialogTemplate", QSize(), {0, 0, 0, 0}}),
                         [](const auto& info) { return std::string(info.param.name); });

// QRect::bottom is top + height - 1, hence the height - 1 for the status bar's last row and the
// strict less-than checks: touching edges are allowed, and one shared row counts as covering.
TEST_F(LayoutTest, BarsSpanTheWindowAboveAndBelowTheListWithoutCoveringIt) {
    CTBListGuiBaseDlg window;
    RunWindow(window, [&] {
        auto* toolbar = FindById<QToolBar>(&window, kToolbarId);
        auto* statusBar = FindById<QStatusBar>(&window, kStatusBarId);
        auto* list = FindById<QTableView>(&window, 1001);
        ASSERT_NE(toolbar, nullptr);
        ASSERT_NE(statusBar, nullptr);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(toolbar->geometry().top(), 0);
        EXPECT_EQ(toolbar->width(), window.width());
        EXPECT_EQ(statusBar->geometry().bottom(), window.height() - 1);
        EXPECT_EQ(statusBar->width(), window.width());
        EXPECT_GE(statusBar->height(), 23);
        EXPECT_LT(toolbar->geometry().bottom(), list->geometry().top()) << "the toolbar covers the list";
        EXPECT_LT(list->geometry().bottom(), statusBar->geometry().top()) << "the status bar covers the list";
    });
}

// Pane 102 only needs some non-blank text. Pane 103 counts the listed files, and pane 104 counts
// the records whose status is completed.
TEST_F(LayoutTest, StatusPanesCountTheFilesAndTheCompletedOnes) {
    CTBListGuiBaseDlg window;
    RunWindow(window, [&] {
        EXPECT_FALSE(PaneText(&window, 102).trimmed().isEmpty());
        EXPECT_EQ(PaneText(&window, 103), QStringLiteral("Files: 0"));
        EXPECT_EQ(PaneText(&window, 104), QStringLiteral("0 files converted successfully."));

        window.OnDropFiles({MakeFile(Path("a.pdf")), MakeFile(Path("b.pdf")), MakeFile(Path("c.pdf"))});
        EXPECT_EQ(PaneText(&window, 103), QStringLiteral("Files: 3"));
        EXPECT_EQ(PaneText(&window, 104), QStringLiteral("0 files converted successfully."));

        (*std::next(window.m_fileList.begin()))->nStatus = STATUS_COMPLETED;
        // The status was set on the record itself, so RefreshList runs before the panes and the
        // status column are read.
        window.RefreshList();
        EXPECT_EQ(PaneText(&window, 104), QStringLiteral("1 files converted successfully."));
        // Records left alone read "Ready". The order follows the order of the drop.
        EXPECT_EQ(ColumnTexts(&window, 3), QStringList({QStringLiteral("Ready"), QStringLiteral("Completed"),
                                                        QStringLiteral("Ready")}));

        // Adding more keeps the count of completed files.
        window.OnDropFiles({MakeFile(Path("d.pdf"))});
        EXPECT_EQ(PaneText(&window, 103), QStringLiteral("Files: 4"));
        EXPECT_EQ(PaneText(&window, 104), QStringLiteral("1 files converted successfully."));
    });
}

struct SizeText {
    std::uint64_t bytes;
    const char* text;
    friend void PrintTo(const SizeText& c, std::ostream* os) { *os << c.bytes; }
};

class FileSizeTextTest : public WindowTest, public ::testing::WithParamInterface<SizeText> {};

// Checks FormatFileSize on its own; no window is opened.
TEST_P(FileSizeTextTest, MatchesTheSizeColumnRule) {
    EXPECT_EQ(FormatFileSize(GetParam().bytes), QString::fromLatin1(GetParam().text));
}

// Up to 1024 bytes the size is shown in K with two decimals: 1000 / 1024 = 0.977 gives 0.98K. From
// 1025 to 1048576 it is whole K, rounded: 10000 / 1024 = 9.77 gives 10K, and 1048575 gives 1024K.
// Above that it is M with two decimals: 5000000 / 1048576 = 4.768 gives 4.77M.
INSTANTIATE_TEST_SUITE_P(Sizes, FileSizeTextTest,
                         ::testing::Values(SizeText{0, "0.00K"}, SizeText{512, "0.50K"},
                                           SizeText{1000, "0.98K"}, SizeText{1024, "1.00K"},
                                           SizeText{1025, "1K"}, SizeText{10000, "10K"},
                                           SizeText{1048575, "1024K"}, SizeText{1048576, "1024K"},
                                           SizeText{1048577, "1.00M"}, SizeText{5000000, "4.77M"},
                                           SizeText{123456789, "117.74M"},
                                           SizeText{4294967296ull, "4096.00M"}),
                         [](const auto& info) { return "Bytes" + std::to_string(info.param.bytes); });

// The size column is filled when the files are added, from the bytes in each file. 512 bytes and
// 5000000 bytes give the same texts as the cases of the size rule.
TEST_F(LayoutTest, SizeColumnShowsTheSizeOfTheFileWhenAdded) {
    CTBListGuiBaseDlg window;
    RunWindow(window, [&] {
        window.OnDropFiles({MakeFile(Path("small.pdf"), QByteArray(512, 'x')),
                            MakeFile(Path("large.pdf"), QByteArray(5000000, 'x'))});
        EXPECT_EQ(ColumnTexts(&window, 2), QStringList({QStringLiteral("0.50K"), QStringLiteral("4.77M")}));
    });
}

// Four files of mixed sizes, with the first marked completed and the second failed, so that the
// picture shows several statuses and several size units. The image is loaded from disk after the
// window has closed.
TEST_F(LayoutTest, ScreenshotOfTheWindowWithListedFiles) {
    CTBListGuiBaseDlg window;
    QString path;
    QSize pictureSize;
    RunWindow(window, [&] {
        window.OnDropFiles(
            {MakeFile(Path("Annual Report 2025.pdf"), QByteArray(250000, 'x')),
             MakeFile(Path("scans/Invoice-0042.pdf"), QByteArray(1200, 'x')),
             MakeFile(Path("letters/a rather long file name for a letter.pdf"), QByteArray(3000000, 'x')),
             MakeFile(Path("Notes.pdf"), QByteArray(300, 'x'))});
        // Post-increment marks the first two records in list order; the four dropped files make
        // sure both exist.
        auto records = window.m_fileList.begin();
        (*records++)->nStatus = STATUS_COMPLETED;
        (*records++)->nStatus = STATUS_FAILED;
        window.RefreshList();
        // The size is taken in device pixels, because the saved picture is compared at that
        // resolution.
        pictureSize = window.size() * window.devicePixelRatio();
        path = SaveScreenshot(&window, QStringLiteral("main_window"));
    });
    const QImage picture(path);
    ASSERT_FALSE(picture.isNull()) << path.toStdString();
    EXPECT_GT(QFileInfo(path).size(), 0);
    EXPECT_EQ(picture.size(), pictureSize);
}

} // namespace
