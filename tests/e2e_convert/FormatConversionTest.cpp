// Every output format with every colour choice its settings offer: pixolve converts the first page
// of an A4 document, and the file written has the format, colour layout and size the device implies.
#include "tests/e2e_convert/ConvertHarness.h"
#include "tests/e2e_convert/ImageHeaders.h"

#include <gtest/gtest.h>

using e2econvert::Converted;
using e2econvert::ConvertTest;
using e2econvert::RunResult;
using imageheaders::Describe;
using testing_support::ReadFile;

namespace {

// 595 x 842 points at 30 dpi.
constexpr int kPageWidth30 = 248;
// 595 * 30 / 72 = 247.9 and 842 * 30 / 72 = 350.8, rounded to the nearest pixel. The tests compare
// with a tolerance of one, so a device that truncates to 247 x 350 also passes.
constexpr int kPageHeight30 = 351;

// One row of the parameter table: the setting to change, and the header fields the destination
// must show afterwards.
struct FormatCase {
    const char* device;      // what the choice sends to Ghostscript; names the test
    const char* extension;   // of the destination, which picks the format
    const char* choiceValue; // the setting that holds the colour choice (or language level)
    // The value stored under choiceValue; for the PS and EPS rows it is a language level rather
    // than a colour index.
    int choice;
    const char* format; // what the file turns out to be
    const char* layout;
    // How many images Describe must count: BMP files in a row, TIFF pages or %%Page: comments. It
    // is 4 for the two separation BMP devices and 1 for every other row.
    int images;
    int width; // pixels, or for PostScript the bounding box in points
    int height;
};

// Lets gtest print a case as its device and setting instead of raw bytes.
void PrintTo(const FormatCase& c, std::ostream* os) {
    *os << c.device << " (" << c.choiceValue << " " << c.choice << ")";
}

// PostScript keeps the page in points; EPS keeps the first page's drawing, 50 50 300 400.
const FormatCase kFormatCases[] = {
    {"jpeg", "jpg", "JPGnColors", 0, "JPEG", "SOF C0, components 3", 1, kPageWidth30, kPageHeight30},
    {"jpeggray", "jpg", "JPGnColors", 1, "JPEG", "SOF C0, components 1", 1, kPageWidth30, kPageHeight30},

    {"tiff24nc", "tif", "TIFFnColors", 0, "TIFF", "bps 8, spp 3, compression 1", 1, kPageWidth30,
     kPageHeight30},
    {"tiff12nc", "tif", "TIFFnColors", 1, "TIFF", "bps 4, spp 3, compression 1", 1, kPageWidth30,
     kPageHeight30},
    {"tiffcrle", "tif", "TIFFnColors", 2, "TIFF", "bps 1, spp 1, compression 2", 1, kPageWidth30,
     kPageHeight30},
    {"tiffg3", "tif", "TIFFnColors", 3, "TIFF", "bps 1, spp 1, compression 3", 1, kPageWidth30,
     kPageHeight30},
    {"tiffg32d", "tif", "TIFFnColors", 4, "TIFF", "bps 1, spp 1, compression 3", 1, kPageWidth30,
     kPageHeight30},
    {"tiffg4", "tif", "TIFFnColors", 5, "TIFF", "bps 1, spp 1, compression 4", 1, kPageWidth30,
     kPageHeight30},
    {"tifflzw", "tif", "TIFFnColors", 6, "TIFF", "bps 1, spp 1, compression 5", 1, kPageWidth30,
     kPageHeight30},
    {"tiffpack", "tif", "TIFFnColors", 7, "TIFF", "bps 1, spp 1, compression 32773", 1, kPageWidth30,
     kPageHeight30},

    {"bmp32b", "bmp", "BMPnColors", 0, "BMP", "bpp 32, compression 0", 1, kPageWidth30, kPageHeight30},
    {"bmp16m", "bmp", "BMPnColors", 1, "BMP", "bpp 24, compression 0", 1, kPageWidth30, kPageHeight30},
    {"bmp256", "bmp", "BMPnColors", 2, "BMP", "bpp 8, compression 0", 1, kPageWidth30, kPageHeight30},
    {"bmp16", "bmp", "BMPnColors", 3, "BMP", "bpp 4, compression 0", 1, kPageWidth30, kPageHeight30},
    // The separation devices write one complete BMP per colourant (C, M, Y, K), one after the other.
    {"bmpsep8", "bmp", "BMPnColors", 4, "BMP", "bpp 8, compression 0", 4, kPageWidth30, kPageHeight30},
    {"bmpsep1", "bmp", "BMPnColors", 5, "BMP", "bpp 1, compression 0", 4, kPageWidth30, kPageHeight30},
    {"bmpgray", "bmp", "BMPnColors", 6, "BMP", "bpp 8, compression 0", 1, kPageWidth30, kPageHeight30},

    {"png16m", "png", "PNGnColors", 0, "PNG", "depth 8, colour type 2", 1, kPageWidth30, kPageHeight30},
    {"png256", "png", "PNGnColors", 1, "PNG", "depth 8, colour type 3", 1, kPageWidth30, kPageHeight30},
    {"png16", "png", "PNGnColors", 2, "PNG", "depth 4, colour type 3", 1, kPageWidth30, kPageHeight30},
    {"pngmono", "png", "PNGnColors", 3, "PNG", "depth 1, colour type 0", 1, kPageWidth30, kPageHeight30},

    // pcxcmyk packs the four one-bit colourants into four bits of one plane.
    {"pcxcmyk", "pcx", "PCXnColors", 0, "PCX", "bpp 4, planes 1, palette 0", 1, kPageWidth30, kPageHeight30},
    {"pcx24b", "pcx", "PCXnColors", 1, "PCX", "bpp 8, planes 3, palette 1", 1, kPageWidth30, kPageHeight30},
    {"pcx256", "pcx", "PCXnColors", 2, "PCX", "bpp 8, planes 1, palette 1", 1, kPageWidth30, kPageHeight30},
    {"pcx16", "pcx", "PCXnColors", 3, "PCX", "bpp 1, planes 4, palette 0", 1, kPageWidth30, kPageHeight30},
    {"pcxmono", "pcx", "PCXnColors", 4, "PCX", "bpp 1, planes 1, palette 2", 1, kPageWidth30, kPageHeight30},
    {"pcxgray", "pcx", "PCXnColors", 5, "PCX", "bpp 8, planes 1, palette 2", 1, kPageWidth30, kPageHeight30},

    {"ps2write_level1", "ps", "PSnLanguageLevel", 0, "PS", "%!PS-Adobe-3.0", 1, 595, 842},
    {"ps2write_level3", "ps", "PSnLanguageLevel", 3, "PS", "%!PS-Adobe-3.0", 1, 595, 842},
    {"eps2write_level1_5", "eps", "EPSnLanguageLevel", 1, "EPS", "%!PS-Adobe-3.0 EPSF-3.0", 1, 250, 350},
    {"eps2write_level2", "eps", "EPSnLanguageLevel", 2, "EPS", "%!PS-Adobe-3.0 EPSF-3.0", 1, 250, 350},
};

// Each instance starts from the ConvertTest baseline settings, plus the one choice its row sets.
class FormatConversion : public ConvertTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(FormatConversion, FirstPageBecomesAFileOfTheDevicesFormatLayoutAndSize) {
    const FormatCase& c = GetParam();
    // Overrides only the row's own setting; every other setting keeps the constructor's value,
    // including 30 dpi.
    SetNumber(c.choiceValue, c.choice);
    const QString source = Source(QStringLiteral("document.pdf"));
    const QString destination = Path(QStringLiteral("page.") + QLatin1String(c.extension));

    // Asks for page 1 through page 1 of the three-page document, so several images in one file can
    // only come from the device itself.
    const RunResult run = Pixolve({"-f", "1", "-l", "1", "-i", source, "-o", destination});
    // On failure the test stops here and streams the RunResult, which shows the exit status and
    // standard error.
    ASSERT_EQ(run.exitCode, 0) << run;

    // Describe identifies the format from the file's bytes, not from its extension, so a device
    // that writes another format shows up as a format or layout mismatch.
    const auto description = Describe(ReadFile(destination));
    ASSERT_TRUE(description.has_value()) << "not a known format: " << destination.toStdString();
    EXPECT_EQ(description->format, QString::fromLatin1(c.format));
    EXPECT_EQ(description->layout, QString::fromLatin1(c.layout));
    EXPECT_EQ(description->images, c.images);
    // For the PS and EPS rows these are bounding-box points. EPS expects 250 x 350, from the box
    // 50 50 300 400: 300 - 50 and 400 - 50.
    EXPECT_NEAR(description->width, c.width, 1);
    EXPECT_NEAR(description->height, c.height, 1);
    // The log must hold exactly one line, the success text for this source and destination, so an
    // extra or failed conversion entry also fails the test.
    EXPECT_EQ(LogLines(), QStringList{Converted(source, destination)});
    // Only the copied source and the destination may remain; any other file left in the working
    // folder fails here.
    EXPECT_EQ(Entries(),
              QStringList({QStringLiteral("document.pdf"), QStringLiteral("page.") + c.extension}));
}

// The device name becomes the test name, and gtest needs these names to be unique, so each device
// may appear only once in the table.
INSTANTIATE_TEST_SUITE_P(EveryChoice, FormatConversion, ::testing::ValuesIn(kFormatCases),
                         [](const auto& info) { return std::string(info.param.device); });

// A page and a PNG resolution, with the pixel size expected from them.
struct SizeCase {
    const char* name;
    const char* fixture;
    int resolution;
    int width;
    int height;
};

void PrintTo(const SizeCase& c, std::ostream* os) {
    *os << c.fixture << " at " << c.resolution << " dpi";
}

// Landscape swaps the two 30 dpi sizes; at 72 dpi there is one pixel per point, giving 595 x 842.
const SizeCase kSizeCases[] = {
    {"PortraitAt30", "document.pdf", 30, kPageWidth30, kPageHeight30},
    {"LandscapeAt30", "landscape.pdf", 30, kPageHeight30, kPageWidth30},
    {"PortraitAt72", "document.pdf", 72, 595, 842},
};

class PixelSize : public ConvertTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(PixelSize, FollowsThePageAndTheResolutionSetting) {
    const SizeCase& c = GetParam();
    // Only a PNG is written here, so only the PNG resolution is changed from the baseline of 30.
    SetNumber("PNGnResolution", c.resolution);
    const QString source = Source(QLatin1String(c.fixture));
    const QString destination = Path(QStringLiteral("page.png"));

    const RunResult run = Pixolve({"-f", "1", "-l", "1", "-i", source, "-o", destination});
    ASSERT_EQ(run.exitCode, 0) << run;
    const auto description = Describe(ReadFile(destination));
    ASSERT_TRUE(description.has_value());
    EXPECT_NEAR(description->width, c.width, 1);
    EXPECT_NEAR(description->height, c.height, 1);
}

// The row names, such as PortraitAt72, become the names of the instantiated tests.
INSTANTIATE_TEST_SUITE_P(Pages, PixelSize, ::testing::ValuesIn(kSizeCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
