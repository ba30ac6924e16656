// The argument vector that turns the settings into Ghostscript options.
#include "engine/ArgumentBuilder.h"
#include "settings/SettingsTable.h"
#include "tests/engine/EngineTestUtil.h"

#include <QRegularExpression>

using namespace engine_tests;

namespace {

// Every format gets its own resolution, so a device given another format's options shows.
ConversionSettings DistinctSettings(int colourIndex, int levelIndex) {
    // Every colour choice takes colourIndex and both language levels take levelIndex. The
    // resolutions 101–105 differ by format, so a device given another format's options shows at
    // once.
    ConversionSettings s;
    s.JPGnColors = s.TIFFnColors = s.BMPnColors = s.PNGnColors = s.PCXnColors = colourIndex;
    s.PSnLanguageLevel = s.EPSnLanguageLevel = levelIndex;
    s.JPGnQuanlity = 42;
    s.JPGnResolution = 101;
    s.TIFFnResolution = 102;
    s.BMPnResolution = 103;
    s.PNGnResolution = 104;
    s.PCXnResolution = 105;
    return s;
}

// Format codes run 1 to 7: JPEG, TIFF, BMP, PNG, PCX, PS, EPS, as the device cases below show.
GhostscriptJob Job(int formatCode, const ConversionSettings& settings = DistinctSettings(0, 0)) {
    GhostscriptJob job{QStringLiteral("/in/a.pdf"), QStringLiteral("/out/a.img"), formatCode,
                       QStringLiteral("/gs/lib:/gs/fonts")};
    job.settings = settings;
    return job;
}

// The device options: everything between "-dBATCH" (or the page range) and the output name.
QStringList DeviceOptions(const QStringList& args) {
    // In the worked example -dBATCH sits at index 4, so begin is 5. The slice ends before
    // -sOutputFile at index 8, which gives -sDEVICE=jpeg, -dJPEGQ=75 and -r150x150. A page range
    // is skipped in steps of two, First then Last.
    qsizetype begin = args.indexOf(QStringLiteral("-dBATCH")) + 1;
    while (begin < args.size() && args[begin].startsWith(QStringLiteral("-dFirstPage=")))
        begin += 2;
    qsizetype end = begin;
    while (end < args.size() && !args[end].startsWith(QStringLiteral("-sOutputFile=")))
        ++end;
    return args.mid(begin, end - begin);
}

class ArgumentBuilder : public ::testing::Test {
protected:
    EngineEnvironment engine;
};

TEST_F(ArgumentBuilder, WorkedExample) {
    ConversionSettings settings;
    settings.JPGnColors = 0;
    settings.JPGnQuanlity = 75;
    settings.JPGnResolution = 150;
    // The job's settings shape the vector, not the process's record.
    g_settings = DistinctSettings(1, 1);
    GhostscriptJob job{QStringLiteral("/in/a.pdf"), QStringLiteral("/out/a.jpg"), 1,
                       QStringLiteral("/gs/lib:/gs/fonts")};
    job.settings = settings;
    // No -q: the page lines Ghostscript prints are read to count the pages drawn.
    EXPECT_EQ(
        GhostscriptArguments(job),
        (QStringList{"-I/gs/lib:/gs/fonts", "-dNOPAUSE", "-dSAFER", "-dAutoRotatePages=/All", "-dBATCH",
                     "-sDEVICE=jpeg", "-dJPEGQ=75", "-r150x150", "-sOutputFile=/out/a.jpg", "/in/a.pdf"}));
}

TEST_F(ArgumentBuilder, EmptySearchPathUsesTheSystemFolder) {
    GhostscriptJob job = Job(4);
    job.libPath.clear();
    const QStringList args = GhostscriptArguments(job);
    ASSERT_FALSE(args.isEmpty());
    const QString system = engine.env().systemDir();
    // An empty search path becomes <system>/lib:<system>/fonts, using the folder from the test's
    // engine environment.
    EXPECT_EQ(args.first(),
              QStringLiteral("-I") + system + QStringLiteral("/lib:") + system + QStringLiteral("/fonts"));
}

TEST_F(ArgumentBuilder, PageRangeOnlyWhenBothEndsArePositive) {
    struct Case {
        int first, last;
        QStringList expected;
    };
    const Case cases[] = {
        {3, 0, {}},
        {0, 5, {}},
        {-2, 5, {}},
        {2, 5, {"-dFirstPage=2", "-dLastPage=5"}},
        {7, 7, {"-dFirstPage=7", "-dLastPage=7"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << "," << c.last);
        GhostscriptJob job = Job(3);
        job.rangeFirst = c.first;
        job.rangeLast = c.last;
        const QStringList args = GhostscriptArguments(job);
        const qsizetype batch = args.indexOf(QStringLiteral("-dBATCH"));
        // The page range never moves -dBATCH, which always follows -I, -dNOPAUSE, -dSAFER and
        // -dAutoRotatePages.
        ASSERT_EQ(batch, 4);
        EXPECT_EQ(args.mid(batch + 1, c.expected.size()), c.expected);
        // -dAutoRotatePages=/All does not match "Page=", because its "Page" is followed by "s", so
        // only the range options are counted.
        EXPECT_EQ(args.filter(QStringLiteral("Page=")).size(), c.expected.size());
    }
}

struct DeviceCase {
    int formatCode;
    int index; // the colour index, or the language-level index for PS and EPS
    QStringList options;
};

void PrintTo(const DeviceCase& c, std::ostream* os) {
    *os << "format " << c.formatCode << " index " << c.index;
}

class DeviceOptionsTest : public ArgumentBuilder, public ::testing::WithParamInterface<DeviceCase> {};

// Each format's device follows its choice, with its own quality, resolution or language level.
TEST_P(DeviceOptionsTest, DeviceAndOptionsOfTheFormatsChoice) {
    const DeviceCase& c = GetParam();
    EXPECT_EQ(DeviceOptions(GhostscriptArguments(Job(c.formatCode, DistinctSettings(c.index, c.index)))),
              c.options);
}

INSTANTIATE_TEST_SUITE_P(OneChoicePerFormat, DeviceOptionsTest,
                         ::testing::Values(DeviceCase{1, 1, {"-sDEVICE=jpeggray", "-dJPEGQ=42", "-r101x101"}},
                                           DeviceCase{2, 5, {"-sDEVICE=tiffg4", "-r102x102"}},
                                           DeviceCase{3, 6, {"-sDEVICE=bmpgray", "-r103x103"}},
                                           DeviceCase{4, 4, {"-sDEVICE=pnggray", "-r104x104"}},
                                           DeviceCase{5, 2, {"-sDEVICE=pcx256", "-r105x105"}},
                                           DeviceCase{6, 3, {"-sDEVICE=ps2write", "-dLanguageLevel=3"}},
                                           DeviceCase{7, 1, {"-sDEVICE=eps2write", "-dLanguageLevel=1.5"}}));

// A choice outside its list builds what the setting's default choice builds.
TEST_F(ArgumentBuilder, AChoiceOutsideItsListTakesTheDefaultChoice) {
    for (const FormatSettings& format : kFormatSettings) {
        // Raster formats have a colour choice and PS and EPS a language level. choice is a pointer
        // to that member of ConversionSettings.
        const auto choice = format.colours ? format.colours : format.languageLevel;
        ASSERT_NE(choice, nullptr);
        const SettingRow& row = *SettingOf(choice);
        ASSERT_TRUE(row.range.has_value()) << row.name;
        // The format enum starts at 0 and format codes at 1.
        const int code = int(format.format) + 1;
        ConversionSettings byDefault = DistinctSettings(0, 0);
        byDefault.*choice = row.defaultNumber;
        const QStringList expected = DeviceOptions(GhostscriptArguments(Job(code, byDefault)));
        // -1, one past the range's maximum, and 99 must each build exactly what the default choice
        // builds.
        for (const int outside : {-1, row.range->max + 1, 99}) {
            SCOPED_TRACE(testing::Message() << row.name << " " << outside);
            ConversionSettings settings = byDefault;
            settings.*choice = outside;
            EXPECT_EQ(DeviceOptions(GhostscriptArguments(Job(code, settings))), expected);
        }
    }
    // The BMP default is its second device.
    ConversionSettings bmp = DistinctSettings(-1, 0);
    EXPECT_EQ(DeviceOptions(GhostscriptArguments(Job(3, bmp))).first(), QStringLiteral("-sDEVICE=bmp16m"));
}

// bSmooth adds antialiasing after the device options of every raster choice, one-bit devices
// included; PostScript and EPS never get it, and without bSmooth the vector is as it was.
TEST_F(ArgumentBuilder, SmoothAntialiasesEveryRasterChoiceAndNeverPostScript) {
    const QStringList antialiasing{"-dTextAlphaBits=4", "-dGraphicsAlphaBits=4"};
    for (const FormatSettings& format : kFormatSettings) {
        const bool raster = format.format != OutputFormat::Ps && format.format != OutputFormat::Eps;
        const auto choice = format.colours ? format.colours : format.languageLevel;
        // Every choice of every format is tried, one-bit devices included.
        for (int index = 0; index < int(ChoiceCount(choice)); ++index) {
            SCOPED_TRACE(testing::Message() << SettingOf(choice)->name << " " << index);
            const ConversionSettings sharp = DistinctSettings(index, index);
            ConversionSettings smooth = sharp;
            smooth.bSmooth = 1;
            const QStringList off = GhostscriptArguments(Job(int(format.format) + 1, sharp));
            EXPECT_TRUE(off.filter(QStringLiteral("AlphaBits")).isEmpty());
            QStringList expected = off;
            if (raster) {
                // Right after the device options, before the output name.
                const qsizetype output = off.indexOf(QRegularExpression(QStringLiteral("-sOutputFile=.*")));
                ASSERT_GT(output, 0);
                for (qsizetype i = 0; i < antialiasing.size(); ++i)
                    expected.insert(output + i, antialiasing[i]);
            }
            EXPECT_EQ(GhostscriptArguments(Job(int(format.format) + 1, smooth)), expected);
        }
    }
}

TEST_F(ArgumentBuilder, JobThatCannotRunGivesNoVector) {
    GhostscriptJob noInput = Job(1);
    noInput.input.clear();
    GhostscriptJob noOutput = Job(1);
    noOutput.output.clear();
    // Codes 0, 8 and -1 lie outside 1 to 7. An empty input or output also gives an empty vector.
    for (const GhostscriptJob& job : {Job(0), Job(8), Job(-1), noInput, noOutput}) {
        SCOPED_TRACE(testing::Message() << "format " << job.formatCode << " input " << job.input.toStdString()
                                        << " output " << job.output.toStdString());
        EXPECT_TRUE(GhostscriptArguments(job).isEmpty());
    }
}

TEST_F(ArgumentBuilder, OutputNameKeepsOnlyThePagePatternAsAFormat) {
    struct Case {
        const char* output;
        bool pageFiles;
        const char* expected;
    };
    // Each '%' is doubled except one "_%04d" directly before the extension when pageFiles is set.
    // "/o/50%_%04d.png" becomes "/o/50%%_%04d.png".
    const Case cases[] = {
        {"/o/100%.png", false, "/o/100%%.png"},
        {"/o/a%b_%04d.png", true, "/o/a%%b_%04d.png"},
        {"/o/50%_%04d.png", true, "/o/50%%_%04d.png"},
        // A name of the user's own that holds the pattern is not a page pattern.
        {"/o/x_%04d.png", false, "/o/x_%%04d.png"},
        {"/o/%d%s.png", true, "/o/%%d%%s.png"},
        // Only the pattern put in front of the extension stays a format.
        {"/o/a_%04d/b_%04d.png", true, "/o/a_%%04d/b_%04d.png"},
        {"/o/plain.png", true, "/o/plain.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        GhostscriptJob job = Job(4);
        job.output = QString::fromUtf8(c.output);
        job.pageFiles = c.pageFiles;
        const QStringList args = GhostscriptArguments(job);
        ASSERT_GE(args.size(), 2);
        // The input name is last, so the output option is second to last.
        EXPECT_EQ(args[args.size() - 2], QStringLiteral("-sOutputFile=") + QString::fromUtf8(c.expected));
    }
}

TEST_F(ArgumentBuilder, NamesThatLookLikeSwitchesNameFilesInTheCurrentFolder) {
    struct Case {
        const char* input;
        const char* output;
        const char* expectedInput;
        const char* expectedOutput;
    };
    // Names that Ghostscript would take for a switch, an argument file, a pipe or a device.
    const Case cases[] = {
        {"a.pdf", "a.png", "a.pdf", "a.png"},
        {"-dNOSAFER.pdf", "-sDEVICE=x.png", "./-dNOSAFER.pdf", "./-sDEVICE=x.png"},
        {"@args.pdf", "|cat.png", "./@args.pdf", "./|cat.png"},
        {"sub/b.pdf", "%pipe%cat.png", "sub/b.pdf", "./%%pipe%%cat.png"},
        {"/proc/self/fd/7", "page_%04d", "/proc/self/fd/7", "page_%%04d"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        GhostscriptJob job = Job(4);
        job.input = QString::fromUtf8(c.input);
        job.output = QString::fromUtf8(c.output);
        const QStringList args = GhostscriptArguments(job);
        ASSERT_GE(args.size(), 2);
        EXPECT_EQ(args.last(), QString::fromUtf8(c.expectedInput));
        EXPECT_EQ(args[args.size() - 2],
                  QStringLiteral("-sOutputFile=") + QString::fromUtf8(c.expectedOutput));
    }
}

} // namespace
