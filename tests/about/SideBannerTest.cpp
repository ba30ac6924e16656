// The banner across the top of a dialog: where it goes when attached, where its icon and texts
// are drawn, and how its background is filled.
#include "tests/about/AboutTestUtil.h"
#include "widgets/SideBannerWnd.h"

#include <QDialog>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <gtest/gtest.h>

using namespace about_test;

namespace {

using about_test::PrintTo;

// Id under which the attached banner must be found among the dialog's children.
constexpr int kBannerId = 0xFFF0;

// A dialog of client size 300 x 200 with a button at y 10 and a banner attached to it.
struct BannerDialog {
    // The button is placed before attaching, so AttachToDialog has to move it; attached keeps the
    // result for the test to assert.
    BannerDialog() {
        dialog.resize(300, 200);
        button = new QPushButton(QStringLiteral("Button"), &dialog);
        button->setGeometry(20, 10, 80, 24);
        attached = banner.AttachToDialog(&dialog);
    }
    QDialog dialog;
    QPushButton* button = nullptr;
    CSideBannerWnd banner;
    bool attached = false;
};

using SideBannerTest = AboutTest;

// Attaching adds 50 pixels of height (200 to 250), moves the button down by the same 50 (y 10 to
// 60) and puts the banner over the top 300 x 50 strip; a null dialog is refused.
TEST_F(SideBannerTest, AttachingGrowsTheDialogMovesItsControlsAndCoversTheTop) {
    BannerDialog d;
    ASSERT_TRUE(d.attached);
    EXPECT_EQ(d.dialog.size(), QSize(300, 250));
    EXPECT_EQ(d.button->geometry(), QRect(20, 60, 80, 24));
    EXPECT_EQ(FindById<CSideBannerWnd>(&d.dialog, kBannerId), &d.banner);
    EXPECT_EQ(d.banner.geometry(), QRect(0, 0, 300, 50));
    EXPECT_EQ(d.banner.m_pParent, &d.dialog);
    EXPECT_FALSE(CSideBannerWnd().AttachToDialog(nullptr));
}

TEST_F(SideBannerTest, FontsTakeTheirHeightFromThePointSizeOnA96DotScreen) {
    // The expected pixel sizes hold only at 96 logical dots per inch, so the test stops on any
    // other screen.
    ASSERT_EQ(QGuiApplication::primaryScreen()->logicalDotsPerInchY(), 96);
    CSideBannerWnd banner;
    EXPECT_EQ(banner.m_lfTitle.pixelSize(), 15); // 11 * 96 / 72 = 14.67
    EXPECT_TRUE(banner.m_lfTitle.bold());
    EXPECT_EQ(banner.m_lfCaption.pixelSize(), 11); // 8.5 * 96 / 72 = 11.33
    EXPECT_FALSE(banner.m_lfCaption.bold());
}

// Red title, blue caption and green icon on white, so that each can be found in the picture.
bool IsTitleInk(QRgb p) {
    // Red must exceed both other channels by more than 40, so (255, 200, 200) counts as title ink
    // and the paler (255, 230, 230) of an edge blended with white does not.
    return qRed(p) - qBlue(p) > 40 && qRed(p) - qGreen(p) > 40;
}
bool IsCaptionInk(QRgb p) {
    return qBlue(p) - qRed(p) > 40 && qBlue(p) - qGreen(p) > 40;
}
bool IsIconInk(QRgb p) {
    // The icon is pure green, so exact equality is enough; neither text colour has any green.
    return p == qRgb(0, 255, 0);
}

// Where the ink of a text lies when its top-left corner is at (0, 0).
QRect ReferenceInk(const QFont& font, const QColor& colour, const QString& text,
                   const std::function<bool(QRgb)>& matches) {
    // The text is drawn with the banner's font and colour on white, so its ink box can be shifted
    // to where each line should start and compared with the banner's own picture.
    QImage image(400, 60, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(colour);
    painter.drawText(image.rect(), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
    painter.end();
    return InkBox(image, matches);
}

struct TextPlacement {
    const char* name;
    bool icon;
    QPoint title;   // top-left corner of the title line
    QPoint caption; // top-left corner of the caption line
};

class BannerTextTest : public SideBannerTest, public ::testing::WithParamInterface<TextPlacement> {};

TEST_P(BannerTextTest, TitleAndCaptionStartWhereTheIconLeavesRoom) {
    const TextPlacement c = GetParam();
    BannerDialog d;
    CSideBannerWnd& banner = d.banner;
    // White fills and edge leave the title, caption and icon as the only ink.
    banner.m_crFill1 = banner.m_crFill2 = banner.m_crEdge = QColor(Qt::white);
    banner.m_crTitle = QColor(255, 0, 0);
    banner.m_crCaption = QColor(0, 0, 255);
    if (c.icon) {
        QPixmap square(32, 32);
        square.fill(QColor(0, 255, 0));
        ASSERT_TRUE(banner.SetIcon(QIcon(square)));
        EXPECT_EQ(banner.GetIconSize(), QSize(32, 32));
    }
    const QImage picture = Picture(&banner);

    // The icon sits 5 pixels from the left and 9 from the top, the middle of the 50-pixel banner:
    // (50 - 32) / 2 = 9.
    EXPECT_EQ(InkBox(picture, IsIconInk), c.icon ? QRect(5, 9, 32, 32) : QRect());
    // With the icon the title starts at 5 + 32 + 5 = 42, the left margin, the icon's width and a
    // gap of 5.
    EXPECT_EQ(
        InkBox(picture, IsTitleInk),
        ReferenceInk(banner.m_lfTitle, banner.m_crTitle, banner.GetTitle(), IsTitleInk).translated(c.title));
    EXPECT_EQ(InkBox(picture, IsCaptionInk),
              ReferenceInk(banner.m_lfCaption, banner.m_crCaption, banner.GetCaption(), IsCaptionInk)
                  .translated(c.caption));
}

// Caption: 4 pixels further right than the title, at y = 3 + 10 + 15 (the title font's height).
INSTANTIATE_TEST_SUITE_P(Icon, BannerTextTest,
                         ::testing::Values(TextPlacement{"WithoutIcon", false, {5, 3}, {9, 28}},
                                           TextPlacement{"With32PixelIcon", true, {42, 3}, {46, 28}}),
                         [](const auto& info) { return std::string(info.param.name); });

struct FillCase {
    const char* name;
    QColor fill1;
    QColor fill2;
    bool gradientFunction; // false: the function is missing and the columns are painted one by one
    QColor firstColumn;
    QColor lastColumn;
    int tolerance; // per channel
};

class BannerFillTest : public SideBannerTest, public ::testing::WithParamInterface<FillCase> {};

TEST_P(BannerFillTest, BackgroundRunsFromTheLeftColourToTheRightOneAboveTheEdgeLine) {
    const FillCase c = GetParam();
    BannerDialog d;
    CSideBannerWnd& banner = d.banner;
    banner.m_crFill1 = c.fill1;
    banner.m_crFill2 = c.fill2;
    banner.m_crEdge = QColor(255, 0, 0);
    // Empty title and caption leave only fill and edge in the picture.
    banner.SetTitle(QString());
    banner.SetCaption(QString());
    if (!c.gradientFunction)
        banner.m_pfnGradientFill = nullptr;
    const QImage picture = Picture(&banner);
    ASSERT_EQ(picture.size(), QSize(300, 50));

    // Each channel may differ by up to the case's tolerance, to allow for gradient rounding.
    auto near = [&c](QRgb pixel, const QColor& expected) {
        return std::abs(qRed(pixel) - expected.red()) <= c.tolerance &&
               std::abs(qGreen(pixel) - expected.green()) <= c.tolerance &&
               std::abs(qBlue(pixel) - expected.blue()) <= c.tolerance;
    };
    int wrong = 0;
    // Rows 0 to 48 only; row 49 is the edge line, checked next.
    for (int y = 0; y < 49; ++y) {
        wrong += !near(picture.pixel(0, y), c.firstColumn);
        wrong += !near(picture.pixel(299, y), c.lastColumn);
    }
    EXPECT_EQ(wrong, 0) << "first column " << testing::PrintToString(QColor(picture.pixel(0, 0)))
                        << ", last column " << testing::PrintToString(QColor(picture.pixel(299, 0)));
    // Pure red must make up exactly the bottom row, 300 x 1 at y 49.
    EXPECT_EQ(InkBox(picture, [](QRgb p) { return p == qRgb(255, 0, 0); }), QRect(0, 49, 300, 1));
    // With equal colours no pixel other than the edge may differ from the fill.
    if (c.fill1 == c.fill2) {
        EXPECT_EQ(InkBox(picture, [&c](QRgb p) { return p != c.fill1.rgb() && p != qRgb(255, 0, 0); }),
                  QRect());
    }
}

// Only the gradient-function case allows 2 per channel; column painting must hit both end colours
// exactly.
INSTANTIATE_TEST_SUITE_P(
    Fills, BannerFillTest,
    ::testing::Values(
        FillCase{"FlatWhenBothColoursAreEqual",
                 {90, 140, 200},
                 {90, 140, 200},
                 true,
                 {90, 140, 200},
                 {90, 140, 200},
                 0},
        FillCase{
            "GradientFunction", {255, 255, 255}, {128, 128, 192}, true, {255, 255, 255}, {128, 128, 192}, 2},
        FillCase{"ColumnsWithoutGradientFunction",
                 {235, 235, 255},
                 {128, 128, 255},
                 false,
                 {235, 235, 255},
                 {128, 128, 255},
                 0},
        FillCase{
            "FlatWithoutGradientFunction", {10, 20, 30}, {10, 20, 30}, false, {10, 20, 30}, {10, 20, 30}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
