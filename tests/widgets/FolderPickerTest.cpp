// The folder picker: its title and status line, the folder it returns, and a picture of it.
#include "tests/support/WindowDriver.h"
#include "widgets/FolderDialog.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

using namespace window_driver;

namespace {

// One pick: folder is absolute when it starts with "/", otherwise below the working folder;
// confirm chooses OK over Cancel.
struct PickCase {
    const char* name;
    const char* folder; // below the working folder, or absolute
    bool confirm;
    friend void PrintTo(const PickCase& c, std::ostream* os) { *os << c.name; }
};

class FolderPickerTest : public WindowTest, public ::testing::WithParamInterface<PickCase> {
protected:
    QString Folder(const char* folder) const {
        const QString name = QString::fromUtf8(folder);
        return name.startsWith(QLatin1Char('/')) ? name : Path(name);
    }
};

// The body runs inside the picker's modal loop. It records the dialog's labels and the status line
// before and after a click on the folder row, then ends the loop with the chosen button.
TEST_P(FolderPickerTest, StatusLineFollowsTheSelection) {
    const PickCase c = GetParam();
    const QString folder = Folder(c.folder);
    ASSERT_TRUE(QDir().mkpath(folder));
    CFolderDialog picker(nullptr);
    QStringList labels;
    // The placeholder makes the empty-status check fail if the body never ran, instead of passing
    // on a default empty string.
    QString statusAtStart = QStringLiteral("<not seen>");
    QString statusAfterClick;
    const int result = DuringModal([&] { return picker.DoModal(); },
                                   [&] {
                                       QDialog* window = picker.window();
                                       ASSERT_NE(window, nullptr);
                                       for (QLabel* label : window->findChildren<QLabel*>())
                                           labels << label->text();
                                       statusAtStart = picker.statusLine()->text();
                                       const bool clicked = ClickFolder(picker.tree(), folder);
                                       EXPECT_TRUE(clicked);
                                       statusAfterClick = picker.statusLine()->text();
                                       auto* buttons = window->findChild<QDialogButtonBox*>();
                                       QPushButton* press =
                                           buttons ? buttons->button(c.confirm ? QDialogButtonBox::Ok
                                                                               : QDialogButtonBox::Cancel)
                                                   : nullptr;
                                       // Without the button, or when the click did not select the
                                       // folder, the dialog is rejected so that the modal loop
                                       // still ends and the test reports its failures rather than
                                       // hanging.
                                       if (!press || !clicked) {
                                           window->reject();
                                           return;
                                       }
                                       QTest::mouseClick(press, Qt::LeftButton);
                                   });
    EXPECT_TRUE(labels.contains(QStringLiteral("Current Selected:")))
        << labels.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(statusAtStart, QString());
    // Paths longer than 35 characters show their first 35 plus "...". "/usr" (4 characters) is
    // shown whole, while the working-folder path with "/a folder with a long name/inside" appended
    // exceeds 35.
    if (folder.size() > 35) {
        EXPECT_EQ(statusAfterClick, folder.left(35) + QStringLiteral("..."));
    } else {
        EXPECT_EQ(statusAfterClick, folder);
    }
    // DoModal answers 1 for OK and 2 for Cancel. The returned folder is checked only after OK.
    if (c.confirm) {
        EXPECT_EQ(result, 1);
        EXPECT_EQ(picker.GetFolderPath(), folder);
    } else {
        EXPECT_EQ(result, 2);
    }
}

// A short absolute folder, a long nested folder and a cancelled pick; the case name becomes the
// test name.
INSTANTIATE_TEST_SUITE_P(Picks, FolderPickerTest,
                         ::testing::Values(PickCase{"ShortPathShownWholeAndChosen", "/usr", true},
                                           PickCase{"LongPathCutAndChosen",
                                                    "a folder with a long name/inside", true},
                                           PickCase{"CancelAfterMovingTheSelection", "elsewhere", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The input length, and the length the status text should end up with.
struct ShortenCase {
    int length;
    int shownLength;
    friend void PrintTo(const ShortenCase& c, std::ostream* os) { *os << c.length; }
};

class ShortenForStatusTest : public WindowTest, public ::testing::WithParamInterface<ShortenCase> {};

// The cut keeps 35 characters and adds "..." only when the input is longer: 35 stays 35, while 36
// and 200 both become 35 + 3 = 38.
TEST_P(ShortenForStatusTest, KeepsThirtyFiveCharactersAndMarksTheCut) {
    const QString text = QString(GetParam().length, QLatin1Char('x'));
    const QString shown = CFolderDialog::ShortenForStatus(text);
    EXPECT_EQ(shown.size(), GetParam().shownLength);
    EXPECT_TRUE(shown.startsWith(text.left(35)));
    EXPECT_EQ(shown.endsWith(QStringLiteral("...")), GetParam().length > 35);
}

INSTANTIATE_TEST_SUITE_P(Lengths, ShortenForStatusTest,
                         ::testing::Values(ShortenCase{0, 0}, ShortenCase{34, 34}, ShortenCase{35, 35},
                                           ShortenCase{36, 38}, ShortenCase{200, 38}),
                         [](const auto& info) { return "Length" + std::to_string(info.param.length); });

using FolderPickerScreenshotTest = WindowTest;

TEST_F(FolderPickerScreenshotTest, PictureWithAFolderSelected) {
    const QString folder = Path("Documents/Scanned letters/2025");
    ASSERT_TRUE(QDir().mkpath(folder));
    CFolderDialog picker(nullptr);
    QString path;
    QSize pictureSize;
    DuringModal([&] { return picker.DoModal(); },
                [&] {
                    EXPECT_TRUE(ClickFolder(picker.tree(), folder));
                    // The expected picture size in device pixels is taken while the window is
                    // still shown, before reject ends the loop.
                    pictureSize = picker.window()->size() * picker.window()->devicePixelRatio();
                    path = SaveScreenshot(picker.window(), QStringLiteral("folder_picker"));
                    picker.window()->reject();
                });
    const QImage picture(path);
    ASSERT_FALSE(picture.isNull()) << path.toStdString();
    EXPECT_GT(QFileInfo(path).size(), 0);
    // The saved PNG must have exactly the window's device-pixel size, so it is neither scaled nor
    // cropped.
    EXPECT_EQ(picture.size(), pictureSize);
}

} // namespace
