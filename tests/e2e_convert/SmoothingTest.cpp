// Smoothing: pixolve converts a page of black text and a slanted black line on white into a 24-bit
// PNG at 72 dpi, once with bSmooth off and once with it on. Without smoothing every pixel is black
// or white; with it the edges of the letters and of the line take the grey levels between.
#include "tests/e2e_convert/ConvertHarness.h"

#include <QImage>
#include <QSet>

#include <gtest/gtest.h>

using e2econvert::ConvertTest;
using e2econvert::RunResult;

namespace {

// What a page's grey levels tell about its edges.
struct GreyLevels {
    int levels = 0;  // distinct grey values
    int between = 0; // pixels strictly between black and white
    int dark = 0;    // pixels darker than middle grey: the drawing itself
};

GreyLevels Measure(const QImage& picture) {
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    GreyLevels measured;
    QSet<int> seen;
    for (int y = 0; y < grey.height(); ++y) {
        const uchar* line = grey.constScanLine(y);
        for (int x = 0; x < grey.width(); ++x) {
            seen.insert(line[x]);
            measured.between += line[x] > 0 && line[x] < 255 ? 1 : 0;
            measured.dark += line[x] < 128 ? 1 : 0;
        }
    }
    measured.levels = int(seen.size());
    return measured;
}

TEST_F(ConvertTest, SmoothingPutsGreyLevelsAlongTheEdgesOfTextAndLines) {
    SetNumber("PNGnResolution", 72);
    SetNumber("PNGnColors", 0); // png16m: 24-bit colour
    const QString source = Source(QStringLiteral("text.pdf"));

    GreyLevels measured[2];
    for (const bool smooth : {false, true}) {
        SCOPED_TRACE(smooth ? "bSmooth TRUE" : "bSmooth FALSE");
        SetFlag("bSmooth", smooth);
        const QString destination = Path(smooth ? QStringLiteral("smooth.png") : QStringLiteral("sharp.png"));
        const RunResult run = Pixolve({"-f", "1", "-l", "1", "-i", source, "-o", destination});
        ASSERT_EQ(run.exitCode, 0) << run;
        const QImage picture(destination);
        ASSERT_FALSE(picture.isNull()) << destination.toStdString();
        EXPECT_EQ(picture.size(), QSize(595, 842));
        measured[smooth] = Measure(picture);
        // Both carry the drawing.
        EXPECT_GT(measured[smooth].dark, 500);
    }
    const GreyLevels& sharp = measured[0];
    const GreyLevels& smooth = measured[1];
    EXPECT_LE(sharp.levels, 2);
    EXPECT_EQ(sharp.between, 0);
    EXPECT_GE(smooth.levels, 8);
    EXPECT_GT(smooth.between, 500);
}

} // namespace
