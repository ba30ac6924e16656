// The main window from the keyboard, at any size, sorted by a column, and as it was left.
#include "about/AboutDlg.h"
#include "mainwnd/TBListGuiBaseDlg.h"
#include "res/ResourceIds.h"
#include "settings/ConversionSettings.h"
#include "settings/OptionDlg.h"
#include "tests/support/WindowDriver.h"
#include "widgets/UPDialog.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QTableView>
#include <QTest>
#include <QToolBar>
#include <gtest/gtest.h>

#include <functional>

using namespace window_driver;
using namespace platform;

namespace {

// A main window that notes the commands that would open a window of their own.
class NotingWindow : public CTBListGuiBaseDlg {
public:
    QStringList noted;
    void ShowOptionsDialog() override { noted << QStringLiteral("options"); }
    void ShowAboutDialog() override { noted << QStringLiteral("about"); }
    void OpenHelp() override { noted << QStringLiteral("help"); }
};

// Key events as the window system delivers them: to the window that has the focus.
void PressKeys(QWidget* window, Qt::Key key, Qt::KeyboardModifiers modifiers) {
    QApplication::setActiveWindow(window);
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : window;
    QTest::keyClick(target, key, modifiers);
}

class KeyboardTest : public WindowTest {};

struct KeyCase {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    const char* noted;  // what the window noted; "" when it opened a window that the case closes
    const char* opened; // the type of the window the keys open: "file dialog", "folder dialog", "message"
    friend void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }
};

class ShortcutTest : public KeyboardTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(ShortcutTest, KeysRunTheirToolbarCommands) {
    const KeyCase& c = GetParam();
    NotingWindow window;
    bool opened = false;
    const QString kind = QString::fromLatin1(c.opened);
    if (kind == QStringLiteral("file dialog")) {
        WhenModal<QFileDialog>([&](QFileDialog* dialog) {
            opened = true;
            dialog->reject();
        });
    } else if (kind == QStringLiteral("folder dialog")) {
        WhenWindowAppears([] { return ActiveModal(); },
                          [&](QWidget*) {
                              opened = true;
                              RejectActiveModal();
                          },
                          [] {});
    } else if (kind == QStringLiteral("message")) {
        prompter.Answer(IDOK);
    }
    RunWindow(window, [&] { PressKeys(&window, c.key, c.modifiers); });
    EXPECT_EQ(window.noted.join(' '), QString::fromLatin1(c.noted));
    if (kind == QStringLiteral("message")) {
        ASSERT_EQ(prompter.records().size(), 1);
        EXPECT_EQ(prompter.records().first().text, QStringLiteral("No convert operation needed."));
    } else if (!kind.isEmpty()) {
        EXPECT_TRUE(opened);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ShortcutTest,
    ::testing::Values(KeyCase{"CtrlO", Qt::Key_O, Qt::ControlModifier, "", "file dialog"},
                      KeyCase{"CtrlShiftO", Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier, "",
                              "folder dialog"},
                      KeyCase{"F5", Qt::Key_F5, Qt::NoModifier, "", "message"},
                      KeyCase{"CtrlP", Qt::Key_P, Qt::ControlModifier, "options", ""},
                      KeyCase{"F1", Qt::Key_F1, Qt::NoModifier, "help", ""},
                      KeyCase{"CtrlI", Qt::Key_I, Qt::ControlModifier, "about", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(KeyboardTest, CtrlQAsksBeforeItEnds) {
    CTBListGuiBaseDlg window;
    prompter.Answer(IDYES);
    const int result = DuringModal([&] { return window.DoModal(); },
                                   [&] { PressKeys(&window, Qt::Key_Q, Qt::ControlModifier); });
    EXPECT_EQ(result, IDOK);
    ASSERT_EQ(prompter.records().size(), 1);
    EXPECT_EQ(prompter.records().first().text, QStringLiteral("Do you want to exit?"));
}

// Delete takes the selected rows; Shift+F10 and the menu key open the list's menu; Tab walks the
// toolbar's buttons to the list.
TEST_F(KeyboardTest, TheListIsUsableWithoutAMouse) {
    QStringList files;
    for (int i = 0; i < 3; ++i)
        files << MakeFile(Path(QStringLiteral("file%1.pdf").arg(i)));
    CTBListGuiBaseDlg window;
    RunWindow(window, [&] {
        window.OnDropFiles(files);
        auto* list = FindById<QTableView>(&window, res::IDC_FILELIST);
        ASSERT_NE(list, nullptr);
        list->setFocus();
        list->selectRow(1);
        PressKeys(&window, Qt::Key_Delete, Qt::NoModifier);
        EXPECT_EQ(ColumnTexts(&window, 1), QStringList({files[0], files[2]}));

        for (const QKeyCombination keys : {QKeyCombination(Qt::ShiftModifier, Qt::Key_F10),
                                           QKeyCombination(Qt::NoModifier, Qt::Key_Menu)}) {
            QString shown;
            WhenPopup([&](QMenu* menu) {
                shown = menu->objectName();
                menu->close();
            });
            PressKeys(&window, keys.key(), keys.keyboardModifiers());
            EXPECT_EQ(shown, QString::number(res::IDR_LIST_MENU));
        }

        // From the first button, Tab reaches every button and then the list.
        auto* toolbar = FindById<QToolBar>(&window, res::AFX_IDW_TOOLBAR);
        QWidget* first = FindById(toolbar, res::ID_ADD_FILES);
        ASSERT_NE(first, nullptr);
        first->setFocus(Qt::TabFocusReason);
        QStringList reached;
        for (int i = 0; i < 9 && QApplication::focusWidget() != list; ++i) {
            reached << QApplication::focusWidget()->objectName();
            PressKeys(&window, Qt::Key_Tab, Qt::NoModifier);
        }
        QStringList buttons;
        for (const int command : {res::ID_ADD_FILES, res::ID_ADD_FOLDER, res::ID_CONVERT, res::ID_OPTIONS,
                                  res::ID_LOG, res::ID_HELP, res::ID_ABOUT, res::ID_EXIT})
            buttons << QString::number(command);
        EXPECT_EQ(reached, buttons);
        EXPECT_EQ(QApplication::focusWidget(), list);
        // Screen readers name every control.
        QList<QWidget*> controls = {list, toolbar, FindById(&window, res::AFX_IDW_STATUS_BAR)};
        for (const QString& id : buttons)
            controls << toolbar->findChild<QWidget*>(id);
        for (QWidget* control : controls) {
            ASSERT_NE(control, nullptr);
            EXPECT_FALSE(control->accessibleName().isEmpty()) << control->objectName().toStdString();
        }
    });
}

// At any size the list keeps its place between the bars and the columns their shares.
TEST_F(KeyboardTest, ResizedTheListFollowsTheWindow) {
    CTBListGuiBaseDlg window;
    RunWindow(window, [&] {
        auto* list = FindById<QTableView>(&window, res::IDC_FILELIST);
        ASSERT_NE(list, nullptr);
        for (const QSize size : {QSize(900, 600), QSize(1200, 800)}) {
            window.resize(size);
            EXPECT_EQ(list->geometry(), QRect(4, 42, size.width() - 4, size.height() - 67));
            EXPECT_EQ(list->columnWidth(1), size.width() / 2);
        }
        // A column the user widened keeps its share of the width.
        list->horizontalHeader()->resizeSection(0, 299); // a quarter of the list's 1196 pixels
        window.resize(QSize(604, 500));
        EXPECT_EQ(list->columnWidth(0), 150);
    });
}

// A click on a header sorts the rows, a second click turns the order round; sizes sort as numbers.
TEST_F(KeyboardTest, HeadersSortTheRowsAndTheBatchOrder) {
    const QString big = MakeFile(Path(QStringLiteral("b.pdf")), QByteArray(20000, 'x'));
    const QString small = MakeFile(Path(QStringLiteral("a10.pdf")), QByteArray(900, 'x'));
    const QString middle = MakeFile(Path(QStringLiteral("a9.pdf")), QByteArray(3000, 'x'));
    CTBListGuiBaseDlg window;
    RunWindow(window, [&] {
        window.OnDropFiles({big, small, middle});
        auto* list = FindById<QTableView>(&window, res::IDC_FILELIST);
        QHeaderView* header = list->horizontalHeader();
        const auto clickHeader = [&](int column) {
            const int x = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
        };
        clickHeader(2);
        EXPECT_EQ(ColumnTexts(&window, 0), QStringList({"a10.pdf", "a9.pdf", "b.pdf"}));
        clickHeader(2);
        EXPECT_EQ(ColumnTexts(&window, 0), QStringList({"b.pdf", "a9.pdf", "a10.pdf"}));
        clickHeader(0);
        EXPECT_EQ(ColumnTexts(&window, 0), QStringList({"a9.pdf", "a10.pdf", "b.pdf"}));
        // The records, which the batch converts in order, are in the order shown.
        QStringList records;
        for (const auto& record : window.m_fileList)
            records << record->strFileName;
        EXPECT_EQ(records, ColumnTexts(&window, 0));
    });
}

// The size, place and state the window was left in come back; a kept size larger than the screen
// is fitted into it.
TEST_F(KeyboardTest, TheWindowOpensAsItWasLeft) {
    {
        CTBListGuiBaseDlg window;
        RunWindow(window, [&] {
            window.resize(700, 450);
            window.move(30, 40);
        });
    }
    EXPECT_EQ(g_settings.nWindowWidth, 700);
    EXPECT_EQ(g_settings.nWindowHeight, 450);
    EXPECT_EQ(g_settings.nWindowX, 30);
    EXPECT_EQ(g_settings.nWindowY, 40);
    EXPECT_EQ(g_settings.bWindowMaximized, 0);
    {
        CTBListGuiBaseDlg window;
        RunWindow(window, [&] {
            EXPECT_EQ(window.size(), QSize(700, 450));
            EXPECT_EQ(window.pos(), QPoint(30, 40));
        });
    }
    g_settings.nWindowWidth = 100000;
    g_settings.nWindowHeight = 100000;
    g_settings.bWindowMaximized = 1;
    CTBListGuiBaseDlg window;
    RunWindow(window, [&] {
        const QSize screen = QApplication::primaryScreen()->availableGeometry().size();
        EXPECT_LE(window.normalGeometry().width(), screen.width());
        EXPECT_LE(window.normalGeometry().height(), screen.height());
        EXPECT_TRUE(window.isMaximized());
    });
    EXPECT_EQ(g_settings.bWindowMaximized, 1);
}

// The controls a user works with, each as a whole: the parts Qt builds inside a control (a spin
// box's edit, a view's scroll bars) speak for it.
bool IsControl(const QWidget* widget) {
    return qobject_cast<const QAbstractButton*>(widget) || qobject_cast<const QLineEdit*>(widget) ||
           qobject_cast<const QComboBox*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget) ||
           qobject_cast<const QAbstractItemView*>(widget) || qobject_cast<const QProgressBar*>(widget);
}

// The controls of window that a screen reader would announce without a name.
QStringList UnnamedControls(QWidget* window) {
    QStringList unnamed;
    for (QWidget* control : window->findChildren<QWidget*>()) {
        if (!IsControl(control))
            continue;
        bool part = false;
        for (QWidget* up = control->parentWidget(); up && up != window; up = up->parentWidget())
            part = part || IsControl(up) || up->objectName().startsWith(QLatin1String("qt_"));
        if (part || control->objectName().startsWith(QLatin1String("qt_")))
            continue;
        QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(control);
        if (!spoken || spoken->text(QAccessible::Name).trimmed().isEmpty())
            unnamed << QStringLiteral("%1 %2").arg(QString::fromLatin1(control->metaObject()->className()),
                                                   control->objectName());
    }
    return unnamed;
}

struct NamedWindowCase {
    const char* name;
    std::function<QStringList()> unnamed; // makes the window ready as the program would, and looks
    friend void PrintTo(const NamedWindowCase& c, std::ostream* os) { *os << c.name; }
};

class ScreenReaderTest : public KeyboardTest, public ::testing::WithParamInterface<NamedWindowCase> {};

TEST_P(ScreenReaderTest, EveryControlHasAName) {
    EXPECT_EQ(GetParam().unnamed(), QStringList());
}

const NamedWindowCase kNamedWindowCases[] = {
    {"MainWindow",
     [] {
         CTBListGuiBaseDlg window;
         QStringList unnamed;
         RunWindow(window, [&] { unnamed = UnnamedControls(&window); });
         return unnamed;
     }},
    {"Options",
     [] {
         COptionDlg options;
         return UnnamedControls(&options);
     }},
    {"About",
     [] {
         CAboutDlg about;
         about.show();
         return UnnamedControls(&about);
     }},
    {"Progress",
     [] {
         CUPDialog progress(nullptr, [](UPWorkerData*) { return true; });
         return UnnamedControls(&progress);
     }},
};

INSTANTIATE_TEST_SUITE_P(Windows, ScreenReaderTest, ::testing::ValuesIn(kNamedWindowCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
