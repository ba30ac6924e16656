// How files enter and leave the main window's list: the file dialog, a folder and its subfolders,
// the folder picker, drops, and the list's context menu.
#include "core/Paths.h"
#include "mainwnd/ListParams.h"
#include "mainwnd/TBListGuiBaseDlg.h"
#include "res/ResourceIds.h"
#include "tests/support/WindowDriver.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTreeView>
#include <QUrl>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace window_driver;
using namespace platform;

namespace {

// Marks that no file dialog has opened yet, so that a dialog with an empty object name still
// differs from no dialog at all when the test compares opened.
const QString kNoDialogYet = QStringLiteral("<none>");

// Types names into the file dialog's name box, as a user does for several files at once.
QStringList ChooseInFileDialog(QFileDialog* dialog, const QString& folder, const QStringList& names) {
    // The folder is set first so that the bare names typed below are read inside it. Each name is
    // wrapped in double quotes and the quoted names are joined by spaces, the way the name box
    // takes several files; selectedFiles() then returns the full paths it parsed. If the box is
    // not found, a failure is recorded and the empty list makes the caller's size check fail.
    dialog->setDirectory(folder);
    auto* nameBox = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    EXPECT_NE(nameBox, nullptr);
    if (!nameBox)
        return {};
    QStringList quoted;
    for (const QString& name : names)
        quoted << QLatin1Char('"') + name + QLatin1Char('"');
    nameBox->setText(quoted.join(QLatin1Char(' ')));
    return dialog->selectedFiles();
}

// Joins each name to the folder with one '/', keeping the given order; for example ("/w",
// {"a.pdf", "b.pdf"}) gives {"/w/a.pdf", "/w/b.pdf"}. The order matters, since the result is
// compared with row texts as they stand.
QStringList Prefixed(const QString& folder, const QStringList& names) {
    QStringList paths;
    for (const QString& name : names)
        paths << folder + QLatin1Char('/') + name;
    return paths;
}

using FileListTest = WindowTest;

TEST_F(FileListTest, FileDialogAddsTheChosenFilesOnceEachWithExactNames) {
    for (const char* name : {"Report.PDF", "report.pdf", "other.pdf"})
        MakeFile(Path(QString::fromLatin1(name)));
    CTBListGuiBaseDlg window;
    RunWindow(window, [&] {
        // These are filled inside the modal callback, because the dialog is gone once
        // PressToolbarButton returns.
        QStringList filters;
        QFileDialog::FileMode mode = QFileDialog::AnyFile;
        QStringList firstChoice;
        WhenModal<QFileDialog>([&](QFileDialog* dialog) {
            filters = dialog->nameFilters();
            mode = dialog->fileMode();
            firstChoice = ChooseInFileDialog(dialog, work, {"Report.PDF", "report.pdf"});
            static_cast<QDialog*>(dialog)->accept(); // the Open button
        });
        PressToolbarButton(&window, res::ID_ADD_FILES);
        EXPECT_EQ(filters, QStringList(QStringLiteral("PDF Files (*.pdf)")));
        EXPECT_EQ(mode, QFileDialog::ExistingFiles);
        ASSERT_EQ(firstChoice.size(), 2);
        // Two files that differ in case only are two files.
        EXPECT_EQ(ColumnTexts(&window, 1), firstChoice);

        // Choosing a listed file again lists it once.
        QStringList secondChoice;
        WhenModal<QFileDialog>([&](QFileDialog* dialog) {
            secondChoice = ChooseInFileDialog(dialog, work, {"report.pdf", "other.pdf"});
            static_cast<QDialog*>(dialog)->accept(); // the Open button
        });
        PressToolbarButton(&window, res::ID_ADD_FILES);
        ASSERT_EQ(secondChoice.size(), 2);
        // Only other.pdf is new, so it is appended after the first two rows and report.pdf is not
        // listed again.
        EXPECT_EQ(ColumnTexts(&window, 1), firstChoice + QStringList(Path("other.pdf")));
        EXPECT_EQ(ColumnTexts(&window, 0),
                  QStringList({QStringLiteral("Report.PDF"), QStringLiteral("report.pdf"),
                               QStringLiteral("other.pdf")}));
        EXPECT_EQ(PaneText(&window, res::IDS_FILES_PANE), QStringLiteral("Files: 3"));
    });
    // No prompt box was raised at any point: the repeated choice is dropped without asking.
    EXPECT_TRUE(prompter.records().isEmpty());
}

// One cancelled chooser: the toolbar command that opens it, the object name WhenModal waits for,
// and whether the list model is still reset after the cancel. PrintTo gives gtest the case's name.
struct CancelCase {
    const char* name;
    int command;
    const char* dialogName;
    bool rebuildsRows;
    friend void PrintTo(const CancelCase& c, std::ostream* os) { *os << c.name; }
};

class CancelledChooserTest : public WindowTest, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(CancelledChooserTest, AddsNothing) {
    const CancelCase c = GetParam();
    CTBListGuiBaseDlg window;
    RunWindow(window, [&] {
        window.OnDropFiles({MakeFile(Path("listed.pdf"))});
        // A status that only a rebuild brings into the converted-files pane.
        (*window.m_fileList.begin())->nStatus = STATUS_COMPLETED;
        auto* list = FindById<QTableView>(&window, res::IDC_FILELIST);
        ASSERT_NE(list, nullptr);
        // Each rebuild of the rows shows up as one modelReset, so this spy counts rebuilds.
        QSignalSpy rebuilds(list->model(), &QAbstractItemModel::modelReset);
        bool cancelled = false;
        WhenModal<QDialog>(
            [&](QDialog* dialog) {
                cancelled = true;
                dialog->reject();
            },
            QString::fromLatin1(c.dialogName));
        PressToolbarButton(&window, c.command);
        EXPECT_TRUE(cancelled);
        EXPECT_EQ(ColumnTexts(&window, 1), QStringList(Path("listed.pdf")));
        // With the record set to STATUS_COMPLETED, a rebuild after the cancelled file dialog turns
        // the pane to 1 converted. The folder picker's cancel resets nothing, so the pane keeps
        // its earlier 0.
        EXPECT_EQ(rebuilds.size(), c.rebuildsRows ? 1 : 0);
        EXPECT_EQ(PaneText(&window, res::IDS_CONVERTED_PANE),
                  c.rebuildsRows ? QStringLiteral("1 files converted successfully.")
                                 : QStringLiteral("0 files converted successfully."));
    });
}

// The generator names each test after its case, for example
// Choosers/CancelledChooserTest.AddsNothing/FolderPickerLeavesTheRowsAlone.
INSTANTIATE_TEST_SUITE_P(Choosers, CancelledChooserTest,
                         ::testing::Values(CancelCase{"FileDialogStillRebuildsTheRows", res::ID_ADD_FILES,
                                                      "AddFilesDialog", true},
                                           CancelCase{"FolderPickerLeavesTheRowsAlone", res::ID_ADD_FOLDER,
                                                      "FolderDialog", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A tree with PDF files at several depths, other files, an empty folder, a link to a folder and a
// link loop. Returns its root.
QString MakeTree(const QString& root) {
    // Seven PDF files in all, counting the upper-case B.PDF and the hidden file; .txt files and
    // the name with no extension must not be listed.
    for (const char* name : {"a.pdf", "B.PDF", ".hidden.pdf", "notes.txt", "noextension", "sub1/c.pdf",
                             "sub1/deeper/d.pdf", "sub1/deeper/e.txt", "sub2/f.pdf", "sub2/g.pdf"})
        MakeFile(root + QLatin1Char('/') + QString::fromLatin1(name));
    QDir().mkpath(root + QStringLiteral("/empty"));
    // If this link were followed, sub1's files would be listed a second time under link-to-sub1.
    EXPECT_TRUE(QFile::link(root + QStringLiteral("/sub1"), root + QStringLiteral("/link-to-sub1")));
    // This link points back at the root, so following it would walk the tree again and again
    // without end.
    EXPECT_TRUE(QFile::link(root, root + QStringLiteral("/sub2/loop")));
    return root;
}

// Whether the paths below each of folders come one after another in paths (depth first: a subfolder
// is finished before its parent goes on).
bool EachFolderIsListedInOneRun(const QStringList& paths, const QStringList& folders) {
    // For each folder, finds the first and last index of the paths under it and counts them. They
    // form one run only when last - first + 1 equals the count; for example, indices 2, 3 and 5
    // give 4 against 3, so the result is false. The '/' added to the prefix keeps "sub1" from
    // matching "sub10". A folder with no paths at all passes.
    for (const QString& folder : folders) {
        const QString prefix = folder + QLatin1Char('/');
        qsizetype first = -1, last = -1, count = 0;
        for (qsizetype i = 0; i < paths.size(); ++i) {
            if (!paths[i].startsWith(prefix))
                continue;
            first = first < 0 ? i : first;
            last = i;
            ++count;
        }
        if (count > 0 && last - first + 1 != count)
            return false;
    }
    return true;
}

TEST_F(FileListTest, FolderAddsItsPdfFilesDepthFirstWithoutFollowingLinks) {
    const QString root = MakeTree(Path("tree"));
    CTBListGuiBaseDlg window;
    RunWindow(window, [&] {
        // Rows are refreshed before they are read, as after every direct AddFolder or AddFile in
        // these tests.
        window.AddFolder(root, true);
        window.RefreshList();
        const QStringList listed = ColumnTexts(&window, 1);
        EXPECT_TRUE(EachFolderIsListedInOneRun(listed, Prefixed(root, {"sub1", "sub1/deeper", "sub2"})))
            << listed.join(QLatin1Char('\n')).toStdString();
        // Sibling order is not checked, so the names are sorted by code point. '.' comes before
        // 'B', which comes before 'a', which gives the order in the expected list.
        QStringList sorted = listed;
        sorted.sort();
        EXPECT_EQ(sorted, Prefixed(root, {".hidden.pdf", "B.PDF", "a.pdf", "sub1/c.pdf", "sub1/deeper/d.pdf",
                                          "sub2/f.pdf", "sub2/g.pdf"}));
        EXPECT_EQ(PaneText(&window, res::IDS_FILES_PANE), QStringLiteral("Files: 7"));
    });
}

TEST_F(FileListTest, ANameThatIsNotUtf8IsListedWithItsBytesKept) {
    const QString root = Path("latin1");
    ASSERT_TRUE(QDir().mkpath(root));
    // The byte 0xE9 on its own is not valid UTF-8. open() with O_EXCL creates the file under
    // exactly these bytes, without going through QString.
    const QByteArray name = QFile::encodeName(root) + "/caf\xe9.pdf";
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
    // Added through + Folder, and dropped from a file manager, which sends the name's bytes
    // percent-encoded in its list of URIs.
    for (const bool dropped : {false, true}) {
        // The same file is added in each of two ways, each in a new window; the trace labels any
        // failure with the way used.
        SCOPED_TRACE(dropped ? "dropped" : "+ Folder");
        CTBListGuiBaseDlg window;
        RunWindow(window, [&] {
            if (dropped) {
                QMimeData data;
                data.setData(QStringLiteral("text/uri-list"),
                             "file://" + name.toPercentEncoding("/") + "\r\n");
                const QPoint at = FindById<QTableView>(&window, res::IDC_FILELIST)->geometry().center();
                QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(&window, &enter);
                QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(&window, &drop);
            } else {
                window.AddFolder(root, true);
            }
            window.RefreshList();
            // The row shows U+FFFD in place of the byte, yet the record's path, turned back into
            // native form, must give the original bytes.
            EXPECT_EQ(ColumnTexts(&window, 1), QStringList{root + QStringLiteral("/caf\uFFFD.pdf")});
            ASSERT_EQ(window.m_fileList.size(), 1u);
            EXPECT_EQ(NativePath((*window.m_fileList.begin())->strFilePath), name);
        });
    }
}

TEST_F(FileListTest, FolderWithoutRecursionAddsOnlyItsOwnFiles) {
    const QString root = MakeTree(Path("tree"));
    CTBListGuiBaseDlg window;
    RunWindow(window, [&] {
        // The trailing '/' checks that the listed paths still get a single separator. Without
        // recursion, only the three files at the top level are listed.
        window.AddFolder(root + QLatin1Char('/'), false);
        window.RefreshList();
        QStringList listed = ColumnTexts(&window, 1);
        listed.sort();
        EXPECT_EQ(listed, Prefixed(root, {".hidden.pdf", "B.PDF", "a.pdf"}));
    });
}

TEST_F(FileListTest, FolderChosenInThePickerIsAddedWithItsSubfolders) {
    const QString root = MakeTree(Path("tree"));
    CTBListGuiBaseDlg window;
    RunWindow(window, [&] {
        bool clicked = false;
        WhenModal<QDialog>(
            [&](QDialog* picker) {
                auto* tree = picker->findChild<QTreeView*>(QStringLiteral("folders"));
                auto* buttons = picker->findChild<QDialogButtonBox*>();
                if (!tree || !buttons) {
                    ADD_FAILURE() << "the picker has no folder tree or no buttons";
                    picker->reject();
                    return;
                }
                // Only sub1 is chosen, so the rows are its two files in this order, with nothing
                // from the root or from sub2.
                clicked = ClickFolder(tree, root + QStringLiteral("/sub1"));
                QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
            },
            QStringLiteral("FolderDialog"));
        PressToolbarButton(&window, res::ID_ADD_FOLDER);
        EXPECT_TRUE(clicked);
        EXPECT_EQ(ColumnTexts(&window, 1), Prefixed(root, {"sub1/c.pdf", "sub1/deeper/d.pdf"}));
        EXPECT_EQ(PaneText(&window, res::IDS_FILES_PANE), QStringLiteral("Files: 2"));
    });
}

struct DropCase {
    const char* name;
    QStringList listed;   // added before the drop
    QStringList dropped;  // "folder" is a folder with a PDF file in it
    QStringList expected; // the rows after the drop
    friend void PrintTo(const DropCase& c, std::ostream* os) { *os << c.name; }
};

// Call hands the paths straight to OnDropFiles. Event sends a drag-enter event and then a drop
// event carrying file URLs, and checks that the window accepts both.
enum class Delivery { Call, Event };
void PrintTo(Delivery delivery, std::ostream* os) {
    *os << (delivery == Delivery::Call ? "OnDropFiles" : "drop event");
}

class DropTest : public WindowTest, public ::testing::WithParamInterface<std::tuple<DropCase, Delivery>> {};

TEST_P(DropTest, AddsEveryDroppedPdfNotYetListed) {
    const auto& [c, delivery] = GetParam();
    // The folder case needs a PDF inside the folder, so that "adds nothing" means the folder was
    // not walked, not that it was empty.
    MakeFile(Path("folder/inside.pdf"));
    for (const QStringList& names : {c.listed, c.dropped}) {
        for (const QString& name : names) {
            if (name != QStringLiteral("folder"))
                MakeFile(Path(name));
        }
    }
    CTBListGuiBaseDlg window;
    RunWindow(window, [&] {
        for (const QString& name : c.listed)
            ASSERT_TRUE(window.AddFile(Path(name)));
        window.RefreshList();
        const QStringList dropped = Prefixed(work, c.dropped);
        if (delivery == Delivery::Call) {
            window.OnDropFiles(dropped);
        } else {
            QMimeData data;
            QList<QUrl> urls;
            for (const QString& path : dropped)
                urls << QUrl::fromLocalFile(path);
            data.setUrls(urls);
            auto* list = FindById<QTableView>(&window, res::IDC_FILELIST);
            ASSERT_NE(list, nullptr);
            const QPoint at = list->geometry().center();
            QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(&window, &enter);
            EXPECT_TRUE(enter.isAccepted());
            QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(&window, &drop);
            EXPECT_TRUE(drop.isAccepted());
        }
        EXPECT_EQ(ColumnTexts(&window, 1), Prefixed(work, c.expected));
        // Column 0 holds the bare file name and column 1 the full path; both keep the order in
        // which the files were added.
        EXPECT_EQ(ColumnTexts(&window, 0), c.expected);
        EXPECT_EQ(PaneText(&window, res::IDS_FILES_PANE), QStringLiteral("Files: %1").arg(c.expected.size()));
    });
}

// Each case gives the files listed first, the files dropped, and the rows expected after the drop.
// For example, in FirstOfThreeListed a.pdf stays once and b.pdf and c.pdf follow it. In
// NameColumnShowsTheFileName only the one PDF of three dropped files is listed.
const DropCase kDrops[] = {
    {"FirstOfThreeListed", {"a.pdf"}, {"a.pdf", "b.pdf", "c.pdf"}, {"a.pdf", "b.pdf", "c.pdf"}},
    {"FolderAddsNothing", {}, {"folder"}, {}},
    {"CaseDifferenceIsAnotherFile", {"report.pdf"}, {"Report.PDF"}, {"report.pdf", "Report.PDF"}},
    {"NameColumnShowsTheFileName", {}, {"notes.txt", "Report.pdf", "picture.png"}, {"Report.pdf"}},
    {"SameFileTwiceInOneDrop", {}, {"a.pdf", "a.pdf"}, {"a.pdf"}},
};

// Five cases times two deliveries give ten tests, named for example FolderAddsNothing_Event.
INSTANTIATE_TEST_SUITE_P(Drops, DropTest,
                         ::testing::Combine(::testing::ValuesIn(kDrops),
                                            ::testing::Values(Delivery::Call, Delivery::Event)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) == Delivery::Call ? "_Call" : "_Event");
                         });

TEST_F(FileListTest, ListMenuOffersAddAndRemoveAndAddOpensTheFileDialog) {
    CTBListGuiBaseDlg window;
    RunWindow(window, [&] {
        QList<std::pair<QString, QString>> items;
        QString menuId;
        // Registered before the menu opens. It records every item and then chooses Add File, which
        // must open the file dialog caught below.
        WhenPopup([&](QMenu* menu) {
            menuId = menu->objectName();
            for (QAction* action : menu->actions())
                items.append({action->text(), action->objectName()});
            ChooseMenuItem(menu, res::ID_MENU_ADD_FILE);
        });
        QString opened = kNoDialogYet;
        WhenModal<QFileDialog>([&](QFileDialog* dialog) {
            opened = dialog->objectName();
            dialog->reject();
        });
        OpenListMenu(&window);
        // The menu and its actions carry their resource ids, written as text, as their object
        // names.
        EXPECT_EQ(menuId, QStringLiteral("183"));
        const QList<std::pair<QString, QString>> expected = {
            {QStringLiteral("&Add File"), QStringLiteral("32795")},
            {QStringLiteral("&Remove File"), QStringLiteral("32796")}};
        EXPECT_EQ(items, expected);
        EXPECT_EQ(opened, QStringLiteral("AddFilesDialog"));
    });
}

struct RemovalCase {
    const char* name;
    QList<int> selected;
    QList<int> remaining;
    friend void PrintTo(const RemovalCase& c, std::ostream* os) { *os << c.name; }
};

class RemovalTest : public WindowTest, public ::testing::WithParamInterface<RemovalCase> {};

TEST_P(RemovalTest, RemoveFileTakesTheSelectedRowsAndKeepsTheOrder) {
    const RemovalCase c = GetParam();
    QStringList files;
    // Five files, file0.pdf to file4.pdf, listed in that order, so row i is files[i].
    for (int i = 0; i < 5; ++i)
        files << MakeFile(Path(QStringLiteral("file%1.pdf").arg(i)));
    CTBListGuiBaseDlg window;
    RunWindow(window, [&] {
        window.OnDropFiles(files);
        auto* list = FindById<QTableView>(&window, res::IDC_FILELIST);
        ASSERT_NE(list, nullptr);
        // Selection starts empty, so that only the Ctrl-clicks below decide which rows are
        // selected.
        list->clearSelection();
        for (int row : c.selected) {
            const QRect cell = list->visualRect(list->model()->index(row, 1));
            // Ctrl-click on the path cell adds each row to the selection without dropping the rows
            // already selected.
            QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, cell.center());
        }
        // Checks that the clicks really selected the rows before the removal is judged.
        ASSERT_EQ(list->selectionModel()->selectedRows().size(), c.selected.size());
        WhenPopup([](QMenu* menu) { ChooseMenuItem(menu, res::ID_MENU_REMOVE_FILE); });
        OpenListMenu(&window);
        QStringList expected;
        for (int row : c.remaining)
            expected << files[row];
        EXPECT_EQ(ColumnTexts(&window, 1), expected);
        EXPECT_EQ(PaneText(&window, res::IDS_FILES_PANE), QStringLiteral("Files: %1").arg(expected.size()));
        // The records went with their rows.
        EXPECT_EQ(window.m_fileList.size(), std::size_t(expected.size()));
        for (const QString& path : files)
            EXPECT_EQ(window.IsInList(path), expected.contains(path)) << path.toStdString();
    });
}

// AdjacentRows removes rows 1 to 3 in one block, and NothingSelected must leave all five rows in
// place.
INSTANTIATE_TEST_SUITE_P(Removal, RemovalTest,
                         ::testing::Values(RemovalCase{"ThreeOfFive", {0, 2, 4}, {1, 3}},
                                           RemovalCase{"AdjacentRows", {1, 2, 3}, {0, 4}},
                                           RemovalCase{"NothingSelected", {}, {0, 1, 2, 3, 4}}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
