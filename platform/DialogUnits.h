// Converting dialog-template units into pixels.
#pragma once

#include <QFont>
#include <QRect>

namespace platform {

// A horizontal dialog unit is a quarter of the font's average character width, a vertical one
// an eighth of its height, as for dialog templates.
class DialogUnits {
public:
    explicit DialogUnits(const QFont& font);
    int X(int units) const;
    int Y(int units) const;
    QRect Rect(int x, int y, int width, int height) const;
    int baseWidth() const { return m_baseWidth; }
    int baseHeight() const { return m_baseHeight; }

private:
    int m_baseWidth;
    int m_baseHeight;
};

} // namespace platform
