/*
 * Draws a banner strip at the top of a dialog and makes room for it there. AttachToDialog grows
 * the dialog by m_nSize, shifts its child widgets down and then reparents the banner across the
 * top. Each paint renders into an off-screen pixmap at the device pixel ratio: first the
 * background and bottom edge line, then the icon and the two texts. The pixmap is then copied to
 * the widget in one step. The public colour, margin and font fields are read at paint time, so a
 * change shows on the next repaint.
 */
#include "widgets/SideBannerWnd.h"

#include <QApplication>
#include <QDialog>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QStyle>

namespace {

// The font of that face and point size as the screen shows it: its height is the point size at
// the screen's logical resolution, rounded to whole pixels.
QFont BannerFont(double points, bool bold) {
    QFont font(QApplication::font().family());
    font.setBold(bold);
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double dotsPerInch = screen ? screen->logicalDotsPerInchY() : 96.0;
    // Example: at 96 dpi an 11-point title gives 11 * 96 / 72 = 14.67, rounded to 15 pixels, and
    // 8.5 points give 11.33, rounded to 11.
    font.setPixelSize(qRound(points * dotsPerInch / 72.0));
    return font;
}

void LinearGradientFill(QPainter& painter, const QRect& rect, const QColor& left, const QColor& right) {
    // The gradient varies only along x, so every row gets the same colours.
    QLinearGradient gradient(rect.left(), 0, rect.left() + rect.width(), 0);
    gradient.setColorAt(0, left);
    gradient.setColorAt(1, right);
    painter.fillRect(rect, gradient);
}

} // namespace

CSideBannerWnd::CSideBannerWnd()
    : m_pfnGradientFill(LinearGradientFill), m_lfTitle(BannerFont(11, true)),
      m_lfCaption(BannerFont(8.5, false)) {
    // Every pixel is painted from the buffer: nothing needs erasing first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

bool CSideBannerWnd::AttachToDialog(QDialog* dialog) {
    if (!dialog)
        return false;
    m_pParent = dialog;
    QSize size = dialog->size();
    // rheight returns a reference, so the stored height itself grows by m_nSize.
    size.rheight() += m_nSize;
    // Equal minimum and maximum sizes mean a fixed-size dialog, where a plain resize would be
    // clamped back to the old size.
    if (dialog->minimumSize() == dialog->maximumSize())
        dialog->setFixedSize(size);
    else
        dialog->resize(size);
    // Runs before setParent, so on a first attach the banner is not yet a child; the self check
    // keeps it from being shifted on a repeat attach.
    for (QObject* child : dialog->children()) {
        auto* control = qobject_cast<QWidget*>(child);
        if (!control || control == this || control->isWindow())
            continue;
        control->move(control->x(), control->y() + m_nSize);
        control->update();
    }
    setParent(dialog);
    setObjectName(QString::number(kBannerId));
    setGeometry(0, 0, dialog->width(), m_nSize);
    show();
    return true;
}

void CSideBannerWnd::SetTitle(const QString& title) {
    m_strTitle = title;
    update();
}

void CSideBannerWnd::SetCaption(const QString& caption) {
    m_strCaption = caption;
    update();
}

bool CSideBannerWnd::SetIcon(const QIcon& icon) {
    m_hIcon = icon;
    // The picture the icon has at the desktop's standard icon size.
    const int standard = style()->pixelMetric(QStyle::PM_LargeIconSize, nullptr, this);
    m_sizeIcon = icon.isNull() ? QSize() : icon.actualSize(QSize(standard, standard));
    update();
    return !m_sizeIcon.isEmpty();
}

void CSideBannerWnd::paintEvent(QPaintEvent*) {
    const qreal ratio = devicePixelRatioF();
    // The pixmap is sized in physical pixels, and setting the ratio lets painting use logical
    // coordinates: on a 2x screen a 300x50 banner buffers 600x100 pixels.
    QPixmap buffer(size() * ratio);
    buffer.setDevicePixelRatio(ratio);
    {
        QPainter memory(&buffer);
        DrawBackground(memory, rect());
        DrawTexts(memory, rect());
    }
    QPainter(this).drawPixmap(0, 0, buffer);
}

void CSideBannerWnd::DrawBackground(QPainter& painter, const QRect& rect) {
    // Equal colours need no gradient. Without a gradient function, a screen of 8 bits or fewer
    // gets the flat right-hand colour.
    if (m_crFill1 == m_crFill2) {
        painter.fillRect(rect, m_crFill1);
    } else if (m_pfnGradientFill) {
        m_pfnGradientFill(painter, rect, m_crFill1, m_crFill2);
    } else if (screen() && screen()->depth() <= 8) {
        painter.fillRect(rect, m_crFill2);
    } else {
        // Column by column; each column's fill reaches the right edge and the next one paints
        // over all of it but its first column.
        const int n = rect.width() - 1;
        for (int i = 0; i <= n; ++i) {
            // Example: width 5 gives n = 4, so column 2 has end 0.5 and each channel lies halfway
            // between the two colours; with width 1, n is 0 and the single column takes the left
            // colour.
            const double end = n > 0 ? double(i) / n : 0.0;
            const double start = 1.0 - end;
            const QColor colour(int(m_crFill1.red() * start + m_crFill2.red() * end),
                                int(m_crFill1.green() * start + m_crFill2.green() * end),
                                int(m_crFill1.blue() * start + m_crFill2.blue() * end));
            painter.fillRect(QRect(rect.left() + i, rect.top(), rect.width() - i, rect.height()), colour);
        }
    }
    DrawEdgeLine(painter, rect);
}

void CSideBannerWnd::DrawEdgeLine(QPainter& painter, const QRect& rect) {
    // rect.bottom() is the last row inside the rectangle, so the line covers the banner's bottom
    // pixel row.
    painter.fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1), m_crEdge);
}

void CSideBannerWnd::DrawBannerIcon(QPainter& painter, QRect& rect) {
    const int x = rect.left() + m_nMarginX;
    // Example: for a top of 0, a height of 50 and a 32-pixel icon, y is 25 - 16 = 9.
    const int y = (rect.top() + rect.top() + rect.height()) / 2 - m_sizeIcon.height() / 2;
    painter.drawPixmap(x, y, m_hIcon.pixmap(m_sizeIcon, painter.device()->devicePixelRatioF()));
    // The texts then start after the icon, and DrawTexts adds m_nMarginX again.
    rect.setLeft(x + m_sizeIcon.width());
}

void CSideBannerWnd::DrawTexts(QPainter& painter, QRect rect) {
    if (!m_hIcon.isNull())
        DrawBannerIcon(painter, rect);
    painter.save();
    painter.setBackgroundMode(Qt::TransparentMode);
    // Each text is one line whose top is at the given point, drawn without clipping.
    auto drawAt = [&painter](int x, int y, const QString& text) {
        // drawText takes the baseline position, so adding the ascent puts the text's top at y.
        painter.drawText(QPoint(x, y + painter.fontMetrics().ascent()), text);
    };
    painter.setFont(m_lfTitle);
    painter.setPen(m_crTitle);
    drawAt(rect.left() + m_nMarginX, rect.top() + m_nMarginY, m_strTitle);
    painter.setFont(m_lfCaption);
    painter.setPen(m_crCaption);
    // Example: at 96 dpi the caption top is 3 + 10 + 15 = 28 pixels below the rectangle's top.
    drawAt(rect.left() + m_nMarginX + m_nCaptionIndent,
           rect.top() + m_nMarginY + m_nCaptionGap + m_lfTitle.pixelSize(), m_strCaption);
    painter.restore();
}
