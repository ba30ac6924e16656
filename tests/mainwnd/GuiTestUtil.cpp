/*
 * Queues body before start() blocks, so body runs inside start's modal loop.
 */
#include "tests/mainwnd/GuiTestUtil.h"

#include <QTimer>

namespace gui_test {

int DuringModal(const std::function<int()>& start, const std::function<void()>& body) {
    QTimer::singleShot(0, body);
    return start();
}

} // namespace gui_test
