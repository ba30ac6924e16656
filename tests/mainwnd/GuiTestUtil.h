// Helpers for driving modal windows in tests.
#pragma once

#include <QWidget>
#include <functional>

namespace gui_test {

// Runs body as soon as the modal loop that start() enters is running, then returns what start()
// returned. body must end the modal loop (or the test hangs until the ctest timeout).
int DuringModal(const std::function<int()>& start, const std::function<void()>& body);

// Finds a child widget by its control id (objectName).
template <typename T = QWidget> T* FindById(QWidget* parent, int id) {
    return parent->findChild<T*>(QString::number(id));
}

} // namespace gui_test
