/*
 * Drives the program's windows from tests. It runs a modal window with the test body queued to run
 * inside its event loop, and polls for windows and popup menus to appear. It clicks toolbar
 * buttons, the list's context menu, menu items and folder-tree rows, finding controls by object
 * names formed from numeric ids. It reads list columns and pane texts, makes input files and PDFs
 * through Ghostscript, and saves screenshots. WindowTest gives each test an isolated environment
 * with a work folder and resets the window geometry that earlier tests saved. Most problems are
 * reported through gtest assertions rather than return values.
 */
#include "tests/support/WindowDriver.h"

#include "engine/RenderWorker.h"
#include "mainwnd/TBListGuiBaseDlg.h"
#include "settings/ConversionSettings.h"
#include "tests/support/WindowInput.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QProcess>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <memory>

namespace {
// Batches run Ghostscript in a worker; a window test has threads, so the worker is started as a
// program of its own: pixolve.
[[maybe_unused]] const bool kWorkerNamed = (RenderWorker::SetExecutable(QStringLiteral(PIXOLVE_PATH)), true);
} // namespace

namespace window_driver {

namespace {

// How long a window that a test waits for may take to appear.
constexpr int kAppearDeadlineMs = 20000;

} // namespace

int DuringModal(const std::function<int()>& start, const std::function<void()>& body) {
    // body has to be queued before start is called, because start blocks until the modal loop
    // ends. The zero-delay timer fires only once that loop is processing events.
    QTimer::singleShot(0, body);
    return start();
}

int RunWindow(CTBListGuiBaseDlg& window, const std::function<void()>& body) {
    return DuringModal([&] { return window.DoModal(); },
                       [&] {
                           body();
                           // done still runs after body returns early from a failed fatal
                           // assertion. This closes the window so DoModal returns, and its result
                           // is handed back.
                           window.done(QDialog::Rejected);
                       });
}

void WhenWindowAppears(std::function<QWidget*()> find, std::function<void(QWidget*)> act,
                       std::function<void()> giveUp) {
    // Owned by the application, so that a watch still pending when a test ends (or whose deferred
    // deletion no event loop ran) goes with the application instead of leaking.
    auto* poll = new QTimer(qApp);
    // Polls every 5 ms. The deadline starts counting when the watch is set up, not at the first
    // tick.
    poll->setInterval(5);
    const auto deadline = std::make_shared<QDeadlineTimer>(kAppearDeadlineMs);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, deadline, find, act, giveUp] {
        if (QWidget* window = find()) {
            // The timer is stopped before act runs, so a second tick cannot fire act again while
            // act is still busy, for example inside a nested modal loop.
            poll->stop();
            poll->deleteLater();
            act(window);
        } else if (deadline->hasExpired()) {
            poll->stop();
            poll->deleteLater();
            ADD_FAILURE() << "the expected window did not appear";
            // giveUp lets the caller end whatever is waiting on the window, such as an open
            // popup's event loop.
            giveUp();
        }
    });
    poll->start();
}

QWidget* ActiveModal() {
    return QApplication::activeModalWidget();
}

void RejectActiveModal() {
    // Only a QDialog is rejected; any other modal widget is left open.
    if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
        dialog->reject();
}

void WhenPopup(std::function<void(QMenu*)> act) {
    WhenWindowAppears([]() -> QWidget* { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); },
                      [act](QWidget* menu) { act(static_cast<QMenu*>(menu)); },
                      [] {
                          // When no menu appears in time, whatever popup is open gets closed so
                          // its loop can end.
                          if (QWidget* popup = QApplication::activePopupWidget())
                              popup->close();
                      });
}

void PressToolbarButton(QWidget* window, int command) {
    // Toolbar buttons are found by an object name equal to their command number.
    auto* button = window->findChild<QToolButton*>(QString::number(command));
    ASSERT_NE(button, nullptr) << "toolbar button " << command;
    QTest::mouseClick(button, Qt::LeftButton);
}

void OpenListMenu(QWidget* window) {
    auto* list = FindById<QTableView>(window, 1001);
    ASSERT_NE(list, nullptr);
    // The list control has id 1001. A right click at the centre of its viewport opens the context
    // menu.
    QTest::mouseClick(list->viewport(), Qt::RightButton, {}, list->viewport()->rect().center());
}

void ChooseMenuItem(QMenu* menu, int command) {
    QAction* item = menu->findChild<QAction*>(QString::number(command));
    ASSERT_NE(item, nullptr) << "menu item " << command;
    // The item is made active and then Return is pressed, so the menu handles the choice the way a
    // keyboard user's choice is handled.
    menu->setActiveAction(item);
    window_input::KeyClick(menu, Qt::Key_Return);
}

QStringList ColumnTexts(QWidget* window, int column) {
    QStringList texts;
    auto* list = window->findChild<QTableView*>(QStringLiteral("1001"));
    // A missing list yields one marker text instead of an empty list, so a failed comparison shows
    // why.
    if (!list)
        return {QStringLiteral("<no list control>")};
    const QAbstractItemModel* model = list->model();
    for (int row = 0; row < model->rowCount(); ++row)
        texts << model->index(row, column).data().toString();
    return texts;
}

QString PaneText(QWidget* window, int paneId) {
    auto* pane = FindById<QLabel>(window, paneId);
    return pane ? pane->text() : QStringLiteral("<no pane %1>").arg(paneId);
}

QString MakeFile(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // This is a non-fatal check, so the path is still returned and the write is still attempted
    // after an open failure.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(content);
    return path;
}

void MakePdf(const QString& path, const QByteArray& postscript) {
    // The PostScript source is kept next to the PDF, at the same path with ".ps" appended.
    const QString source = MakeFile(path + QStringLiteral(".ps"), postscript);
    QProcess gs;
    gs.start(QStringLiteral(GHOSTSCRIPT_EXECUTABLE),
             {QStringLiteral("-q"), QStringLiteral("-dSAFER"), QStringLiteral("-dBATCH"),
              QStringLiteral("-dNOPAUSE"), QStringLiteral("-sDEVICE=pdfwrite"),
              QStringLiteral("-sOutputFile=") + path, source});
    // Ghostscript gets up to two minutes to finish. A timeout or a non-zero exit fails the test,
    // and the exit message shows its standard error.
    ASSERT_TRUE(gs.waitForFinished(120000)) << path.toStdString();
    ASSERT_EQ(gs.exitCode(), 0) << path.toStdString() << ": " << gs.readAllStandardError().toStdString();
}

bool ClickFolder(QTreeView* tree, const QString& path) {
    auto* model = qobject_cast<QFileSystemModel*>(tree->model());
    if (!model)
        return false;
    // QFileSystemModel loads folders lazily, so a path it has not loaded yet gives an invalid
    // index and the function returns false.
    const QModelIndex index = model->index(path);
    if (!index.isValid())
        return false;
    for (QModelIndex parent = index.parent(); parent.isValid(); parent = parent.parent())
        tree->expand(parent);
    tree->scrollTo(index);
    const QRect row = tree->visualRect(index);
    // The row has an empty rectangle when it has not been laid out; false is returned then instead
    // of clicking at a wrong place.
    if (row.isEmpty())
        return false;
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, row.center());
    // The result is true only when the click actually made the folder current.
    return tree->currentIndex() == index;
}

QString SaveScreenshot(QWidget* widget, const QString& name) {
    const QString folder = testing_support::BinaryDir() + QStringLiteral("/screenshots");
    QDir().mkpath(folder);
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".png");
    // The old screenshot is removed first, so a failed save cannot leave an earlier image that
    // looks current.
    QFile::remove(path);
    EXPECT_TRUE(widget->grab().save(path, "PNG")) << path.toStdString();
    return path;
}

WindowTest::WindowTest() : work(env.root() + QStringLiteral("/work")) {
    QDir().mkpath(work);
    // Every window opens as it would on a first run: a window an earlier test closed kept its
    // size and place in the settings.
    const ConversionSettings fresh;
    // Only the size, position and maximised flag are copied from default settings. The other
    // fields of the global g_settings keep whatever earlier tests left in them.
    g_settings.nWindowWidth = fresh.nWindowWidth;
    g_settings.nWindowHeight = fresh.nWindowHeight;
    g_settings.nWindowX = fresh.nWindowX;
    g_settings.nWindowY = fresh.nWindowY;
    g_settings.bWindowMaximized = fresh.bWindowMaximized;
}

QString WindowTest::Path(const QString& relative) const {
    return work + QLatin1Char('/') + relative;
}

} // namespace window_driver
