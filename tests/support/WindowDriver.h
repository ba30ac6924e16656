// Driving the main window, its file list and the windows it opens, in-process on the offscreen
// platform: modal loops, controls found by their id, the rows of the list and screenshots.
#pragma once

#include "platform/Prompt.h"
#include "tests/support/TestSupport.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>

class CTBListGuiBaseDlg;
class QMenu;
class QTreeView;

namespace window_driver {

// Runs body as soon as the modal loop that start() enters is running, then returns what start()
// returned. body must end the modal loop.
int DuringModal(const std::function<int()>& start, const std::function<void()>& body);

// Initialises and runs the window modally, runs body in it, then ends it without the exit
// question (the exit question has tests of its own). A failed assertion in body still ends it.
int RunWindow(CTBListGuiBaseDlg& window, const std::function<void()>& body);

// A child control by its id (objectName).
template <typename T = QWidget> T* FindById(QWidget* parent, int id) {
    return parent->findChild<T*>(QString::number(id));
}

// Waits, with events running, until find() answers a window and then runs act on it. When none
// appears within the deadline the test fails and giveUp() runs, so that no modal loop is left open.
void WhenWindowAppears(std::function<QWidget*()> find, std::function<void(QWidget*)> act,
                       std::function<void()> giveUp);

// The modal window in front, and a way to end it (rejecting it when it is a dialog).
QWidget* ActiveModal();
void RejectActiveModal();

// The modal dialog of type T (its objectName, when given, must match) as soon as it runs.
template <typename T> void WhenModal(std::function<void(T*)> act, const QString& objectName = QString());
// The popup menu as soon as it shows.
void WhenPopup(std::function<void(QMenu*)> act);

// Clicks the toolbar button of a command.
void PressToolbarButton(QWidget* window, int command);
// Right-clicks in the file list (control 1001): its context menu opens.
void OpenListMenu(QWidget* window);
// Chooses the item of a command in an open menu with the keyboard.
void ChooseMenuItem(QMenu* menu, int command);

// The texts of one column of the file list (control 1001), top to bottom.
QStringList ColumnTexts(QWidget* window, int column);
// The text of the status pane with that indicator id.
QString PaneText(QWidget* window, int paneId);

// Writes a file (folders are made); returns its path.
QString MakeFile(const QString& path, const QByteArray& content = QByteArrayLiteral("%PDF-1.4\n"));
// Makes a PDF document at path from PostScript with Ghostscript's pdfwrite device.
void MakePdf(const QString& path, const QByteArray& postscript);

// Selects the folder in a folder tree with a mouse click on its row; true when it became current.
bool ClickFolder(QTreeView* tree, const QString& path);

// Saves the picture of a widget as <build folder>/screenshots/<name>.png; returns the file's path.
QString SaveScreenshot(QWidget* widget, const QString& name);

// Every test gets fresh per-user folders, a working folder and a scripted prompter.
class WindowTest : public ::testing::Test {
protected:
    WindowTest();
    // A path in the working folder.
    QString Path(const QString& relative) const;

    testing_support::IsolatedEnvironment env;
    QString work;
    platform::ScriptedPrompter prompter;
    platform::ScopedPrompter scope{&prompter};
};

template <typename T> void WhenModal(std::function<void(T*)> act, const QString& objectName) {
    WhenWindowAppears(
        [objectName]() -> QWidget* {
            T* window = qobject_cast<T*>(ActiveModal());
            return window && (objectName.isEmpty() || window->objectName() == objectName) ? window : nullptr;
        },
        [act](QWidget* window) { act(static_cast<T*>(window)); }, RejectActiveModal);
}

} // namespace window_driver
