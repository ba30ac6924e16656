// A band across the top of a dialog: a horizontal gradient with an optional icon, a bold title and
// a one-line caption. Attaching it makes the dialog taller and moves the dialog's controls down.
#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QSize>
#include <QString>
#include <QWidget>
#include <functional>

class QDialog;
class QPainter;

class CSideBannerWnd : public QWidget {
    Q_OBJECT
public:
    // Fills a rectangle with a horizontal gradient from left to right.
    using GradientFillFunction =
        std::function<void(QPainter& painter, const QRect& rect, const QColor& left, const QColor& right)>;

    // The control id of the banner in its dialog.
    static constexpr int kBannerId = 0xFFF0;

    CSideBannerWnd();

    // Makes the dialog m_nSize pixels taller, moves its controls down by as much and places the
    // banner in the space this frees at the top. False without a dialog.
    bool AttachToDialog(QDialog* dialog);
    void SetTitle(const QString& title);
    void SetCaption(const QString& caption);
    // Stores the icon, drawn at the left and vertically centred; false when it has no picture.
    bool SetIcon(const QIcon& icon);

    QString GetTitle() const { return m_strTitle; }
    QString GetCaption() const { return m_strCaption; }
    QSize GetIconSize() const { return m_sizeIcon; }

    QDialog* m_pParent = nullptr;
    int m_nSize = 50;
    // The gradient painter; empty when none is available, which paints column by column.
    GradientFillFunction m_pfnGradientFill;
    int m_nMarginX = 5;
    int m_nMarginY = 3;
    int m_nCaptionIndent = 4;
    int m_nCaptionGap = 10;
    // The fonts, their heights in pixels for the screen: 11-point bold title, 8.5-point caption.
    QFont m_lfTitle;
    QFont m_lfCaption;
    QColor m_crFill1{255, 255, 255};
    QColor m_crFill2{128, 128, 192};
    QColor m_crEdge{0, 0, 0};
    QColor m_crTitle{0, 0, 0};
    QColor m_crCaption{0, 0, 0};

protected:
    virtual void DrawBackground(QPainter& painter, const QRect& rect);
    virtual void DrawTexts(QPainter& painter, QRect rect);
    virtual void DrawEdgeLine(QPainter& painter, const QRect& rect);
    // Draws the icon and narrows the rectangle left for the texts.
    virtual void DrawBannerIcon(QPainter& painter, QRect& rect);

    void paintEvent(QPaintEvent* event) override;

private:
    QString m_strTitle = QStringLiteral("This is the sample title");
    QString m_strCaption = QStringLiteral("This is the sample caption...");
    QIcon m_hIcon;
    QSize m_sizeIcon;
};
