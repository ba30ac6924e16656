// Input delivered the way the window system delivers it: through Qt's platform layer to the
// top-level window, so that a window blocked by a modal dialog gets nothing, as on a desktop.
// The GUI tests are built with QTEST_QPA_MOUSE_HANDLING, which makes the test library's mouse
// presses, releases and clicks on widgets take that way too; these helpers add what it lacks.
#pragma once

#ifndef QTEST_QPA_MOUSE_HANDLING
#error "GUI tests deliver mouse input through the platform layer: build them with QTEST_QPA_MOUSE_HANDLING"
#endif

#include <QPoint>
#include <Qt>

class QWidget;

namespace window_input {

// Moves the pointer over the widget to pos (its centre when pos is null): the pointer's position
// changes and the window under it gets the move, as when a mouse moves.
void MoveMouse(QWidget* widget, QPoint pos = QPoint());
// A key press and release, delivered to the widget's top-level window and so to its focus.
void KeyClick(QWidget* widget, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// What the close button of the window's title bar does: the window system asks the window to
// close. True when the window accepted.
bool CloseFromTitleBar(QWidget* window);

} // namespace window_input
