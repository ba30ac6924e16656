#include "tests/support/WindowInput.h"

#include <QApplication>
#include <QCursor>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <dlfcn.h>
#include <gtest/gtest.h>

namespace window_input {

namespace {

// The platform window of the widget's top-level window; null (and a failure) when it is not shown.
QWindow* TopLevel(QWidget* widget) {
    if (!widget) {
        ADD_FAILURE() << "no widget to send input to";
        return nullptr;
    }
    QWindow* handle = widget->window()->windowHandle();
    if (!handle || !widget->window()->isVisible()) {
        ADD_FAILURE() << "the window of " << widget->objectName().toStdString() << " is not shown";
        return nullptr;
    }
    return handle;
}

} // namespace

void MoveMouse(QWidget* widget, QPoint pos) {
    if (!TopLevel(widget))
        return;
    // On the offscreen platform, placing the pointer sends the move to the window under it.
    QCursor::setPos(widget->mapToGlobal(pos.isNull() ? widget->rect().center() : pos));
    QApplication::processEvents();
}

void KeyClick(QWidget* widget, Qt::Key key, Qt::KeyboardModifiers modifiers) {
    if (QWindow* window = TopLevel(widget))
        QTest::keyClick(window, key, modifiers);
}

bool CloseFromTitleBar(QWidget* window) {
    // A window manager's close button reaches Qt as a close request of the platform layer, which
    // Qt refuses for a window that a modal dialog blocks. The test library offers no call for it,
    // so the platform layer's own entry point is looked up in the GUI library.
    using HandleClose = bool (*)(QWindow*);
    static const auto handleClose = reinterpret_cast<HandleClose>(::dlsym(
        RTLD_DEFAULT, "_ZN22QWindowSystemInterface16handleCloseEventINS_19SynchronousDeliveryEEEbP7QWindow"));
    if (!handleClose) {
        ADD_FAILURE() << "the GUI library has no close request of the platform layer";
        return false;
    }
    QWindow* handle = TopLevel(window);
    return handle && handleClose(handle);
}

} // namespace window_input
