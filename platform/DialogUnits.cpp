/*
 * Measures the font once and turns dialog units into pixels from its average character width and
 * its height, as the Rect, X and Y methods scale them.
 */
#include "platform/DialogUnits.h"

#include <QFontMetrics>

namespace platform {

DialogUnits::DialogUnits(const QFont& font) {
    const QFontMetrics metrics(font);
    const int letters =
        metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // letters is twice the average width times 26, so this rounds the average: for 52 letters 364
    // pixels wide, 364 / 26 = 14, (14 + 1) / 2 = 7, and X(8) = 8 * 7 / 4 = 14.
    m_baseWidth = (letters / 26 + 1) / 2;
    m_baseHeight = metrics.height();
}

int DialogUnits::X(int units) const {
    return units * m_baseWidth / 4;
}

int DialogUnits::Y(int units) const {
    return units * m_baseHeight / 8;
}

QRect DialogUnits::Rect(int x, int y, int width, int height) const {
    return QRect(X(x), Y(y), X(width), Y(height));
}

} // namespace platform
