// What the Options dialog stores is what the next conversion uses: the format, colour choice and
// resolution set in the dialog decide the file that the real Ghostscript writes.
#include "core/Paths.h"
#include "engine/Conversion.h"
#include "tests/settings/OptionsHarness.h"

#include <QComboBox>
#include <QLineEdit>
#include <QProcess>
#include <QtEndian>
#include <gtest/gtest.h>
#include <optional>

using namespace options;

namespace {

// One page of 144 by 216 points: 60 by 90 pixels at 30 dpi.
const QByteArray kPage = "%!PS\n<< /PageSize [144 216] >> setpagedevice\n"
                         "0.2 0.6 0.9 setrgbcolor 10 10 124 196 rectfill\n"
                         "1 0 0 setrgbcolor 40 40 64 64 rectfill showpage\n";

// The IHDR fields that the test checks.
struct PngHeader {
    quint32 width = 0;
    quint32 height = 0;
    int bitDepth = 0;
    int colourType = 0;
};

// The IHDR chunk, which a PNG file holds first, right after its signature.
std::optional<PngHeader> ReadPngHeader(const QByteArray& data) {
    // 29 bytes are 8 of signature, 4 of chunk length, 4 of chunk type and 13 of IHDR data.
    if (data.size() < 29 || !data.startsWith("\x89PNG\r\n\x1a\n") || data.mid(12, 4) != "IHDR")
        return std::nullopt;
    const auto* bytes = reinterpret_cast<const uchar*>(data.constData());
    // Width and height are big-endian at offsets 16 and 20; bit depth and colour type are single
    // bytes at 24 and 25.
    return PngHeader{qFromBigEndian<quint32>(bytes + 16), qFromBigEndian<quint32>(bytes + 20), bytes[24],
                     bytes[25]};
}

using OptionsReachConversionTest = OptionsTest;

TEST_F(OptionsReachConversionTest, PngBlackAndWhiteAtThirtyDpiAfterOk) {
    // The input PDF is made by running Ghostscript's pdfwrite device on the PostScript page.
    const QString postscript = window_driver::MakeFile(Path(QStringLiteral("page.ps")), kPage);
    const QString input = Path(QStringLiteral("page.pdf"));
    QProcess gs;
    gs.start(QStringLiteral(GHOSTSCRIPT_EXECUTABLE),
             {QStringLiteral("-q"), QStringLiteral("-dSAFER"), QStringLiteral("-dBATCH"),
              QStringLiteral("-dNOPAUSE"), QStringLiteral("-sDEVICE=pdfwrite"),
              QStringLiteral("-sOutputFile=") + input, postscript});
    // The wait is capped at two minutes, so a hung Ghostscript fails the test instead of blocking
    // it.
    ASSERT_TRUE(gs.waitForFinished(120000));
    ASSERT_EQ(gs.exitCode(), 0) << gs.readAllStandardError().toStdString();

    COptionDlg dialog;
    // The format is set on page 148 first; the PNG page 3007 is then reached through the tree.
    const int result = RunOptions(dialog, [&] {
        auto* formats = Control<QComboBox>(dialog, 148, 206);
        ASSERT_NE(formats, nullptr);
        formats->setCurrentIndex(formats->findText(QStringLiteral("PNG format")));
        ASSERT_TRUE(ClickTreeItem(dialog, QStringLiteral("PNG format")));
        auto* colours = Control<QComboBox>(dialog, 3007, 3008);
        ASSERT_NE(colours, nullptr);
        colours->setCurrentIndex(colours->findText(QStringLiteral("2 colors (Black/White)")));
        Control<QLineEdit>(dialog, 3007, 1004)->setText(QStringLiteral("30"));
        // RunOptions rejects any dialog left open, so the Accepted check below holds only if this
        // press closes it.
        Press(&dialog, 1);
    });
    ASSERT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(g_settings.nFileFormat, int(OutputFormat::Png));
    EXPECT_EQ(g_settings.PNGnColors, 3);
    EXPECT_EQ(g_settings.PNGnResolution, 30);

    ConversionJob job = WindowJob(NativePath(input), g_settings);
    ASSERT_TRUE(PrepareOutputPath(job, nullptr));
    const QString output = PathFromNative(job.destination);
    // The output keeps the input's base name and folder and swaps .pdf for .png.
    EXPECT_EQ(output, Path(QStringLiteral("page.png")));
    ASSERT_TRUE(ConvertFile(job));
    const std::optional<PngHeader> header = ReadPngHeader(testing_support::ReadFile(output));
    ASSERT_TRUE(header.has_value()) << output.toStdString();
    // 144 points is 2 inches, so 30 dpi gives 60 pixels; 216 points give 90.
    EXPECT_EQ(header->width, 60u);
    EXPECT_EQ(header->height, 90u);
    EXPECT_EQ(header->bitDepth, 1);
    EXPECT_EQ(header->colourType, 0); // grey
    // Nothing in the run asked the user anything.
    EXPECT_TRUE(prompter.records().isEmpty());
}

} // namespace
