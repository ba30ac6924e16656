// The argument vector that turns the settings into Ghostscript options.
#include "ArgumentBuilder.h"
#include "EngineTestUtil.h"

using namespace engine_tests;

namespace {

// Every format gets its own resolution, so a device given another format's options shows.
void SetDistinctSettings(int colourIndex, int levelIndex) {
    g_settings.JPGnColors = g_settings.TIFFnColors = g_settings.BMPnColors = g_settings.PNGnColors =
        g_settings.PCXnColors = colourIndex;
    g_settings.PSnLanguageLevel = g_settings.EPSnLanguageLevel = levelIndex;
    g_settings.JPGnQuanlity = 42;
    g_settings.JPGnResolution = 101;
    g_settings.TIFFnResolution = 102;
    g_settings.BMPnResolution = 103;
    g_settings.PNGnResolution = 104;
    g_settings.PCXnResolution = 105;
}

GhostscriptJob Job(int formatCode) {
    return GhostscriptJob{QStringLiteral("/in/a.pdf"), QStringLiteral("/out/a.img"), formatCode,
                          QStringLiteral("/gs/lib:/gs/fonts")};
}

// The device options: everything between "-dBATCH" (or the page range) and the output name.
QStringList DeviceOptions(const QStringList& args) {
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
    g_settings.JPGnColors = 0;
    g_settings.JPGnQuanlity = 75;
    g_settings.JPGnResolution = 150;
    const QStringList args = GhostscriptArguments(GhostscriptJob{
        QStringLiteral("/in/a.pdf"), QStringLiteral("/out/a.jpg"), 1, QStringLiteral("/gs/lib:/gs/fonts")});
    // No -q: the page lines Ghostscript prints are read to count the pages drawn.
    EXPECT_EQ(args, (QStringList{"-I/gs/lib:/gs/fonts", "-dNOPAUSE", "-dSAFER", "-dAutoRotatePages=/All",
                                 "-dBATCH", "-sDEVICE=jpeg", "-dJPEGQ=75", "-r150x150",
                                 "-sOutputFile=/out/a.jpg", "/in/a.pdf"}));
}

TEST_F(ArgumentBuilder, EmptySearchPathUsesTheSystemFolder) {
    GhostscriptJob job = Job(4);
    job.libPath.clear();
    const QStringList args = GhostscriptArguments(job);
    ASSERT_FALSE(args.isEmpty());
    const QString system = engine.env().systemDir();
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
        ASSERT_EQ(batch, 4);
        EXPECT_EQ(args.mid(batch + 1, c.expected.size()), c.expected);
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

class DeviceTable : public ArgumentBuilder, public ::testing::WithParamInterface<DeviceCase> {};

TEST_P(DeviceTable, DeviceAndResolutionOfEveryChoice) {
    SetDistinctSettings(GetParam().index, GetParam().index);
    EXPECT_EQ(DeviceOptions(GhostscriptArguments(Job(GetParam().formatCode))), GetParam().options);
}

INSTANTIATE_TEST_SUITE_P(EveryFormatAndChoice, DeviceTable,
                         ::testing::Values(DeviceCase{1, 0, {"-sDEVICE=jpeg", "-dJPEGQ=42", "-r101x101"}},
                                           DeviceCase{1, 1, {"-sDEVICE=jpeggray", "-dJPEGQ=42", "-r101x101"}},
                                           DeviceCase{2, 0, {"-sDEVICE=tiff24nc", "-r102x102"}},
                                           DeviceCase{2, 1, {"-sDEVICE=tiff12nc", "-r102x102"}},
                                           DeviceCase{2, 2, {"-sDEVICE=tiffcrle", "-r102x102"}},
                                           DeviceCase{2, 3, {"-sDEVICE=tiffg3", "-r102x102"}},
                                           DeviceCase{2, 4, {"-sDEVICE=tiffg32d", "-r102x102"}},
                                           DeviceCase{2, 5, {"-sDEVICE=tiffg4", "-r102x102"}},
                                           DeviceCase{2, 6, {"-sDEVICE=tifflzw", "-r102x102"}},
                                           DeviceCase{2, 7, {"-sDEVICE=tiffpack", "-r102x102"}},
                                           DeviceCase{3, 0, {"-sDEVICE=bmp32b", "-r103x103"}},
                                           DeviceCase{3, 1, {"-sDEVICE=bmp16m", "-r103x103"}},
                                           DeviceCase{3, 2, {"-sDEVICE=bmp256", "-r103x103"}},
                                           DeviceCase{3, 3, {"-sDEVICE=bmp16", "-r103x103"}},
                                           DeviceCase{3, 4, {"-sDEVICE=bmpsep8", "-r103x103"}},
                                           DeviceCase{3, 5, {"-sDEVICE=bmpsep1", "-r103x103"}},
                                           DeviceCase{3, 6, {"-sDEVICE=bmpgray", "-r103x103"}},
                                           DeviceCase{4, 0, {"-sDEVICE=png16m", "-r104x104"}},
                                           DeviceCase{4, 1, {"-sDEVICE=png256", "-r104x104"}},
                                           DeviceCase{4, 2, {"-sDEVICE=png16", "-r104x104"}},
                                           DeviceCase{4, 3, {"-sDEVICE=pngmono", "-r104x104"}},
                                           DeviceCase{4, 4, {"-sDEVICE=pnggray", "-r104x104"}},
                                           DeviceCase{5, 0, {"-sDEVICE=pcxcmyk", "-r105x105"}},
                                           DeviceCase{5, 1, {"-sDEVICE=pcx24b", "-r105x105"}},
                                           DeviceCase{5, 2, {"-sDEVICE=pcx256", "-r105x105"}},
                                           DeviceCase{5, 3, {"-sDEVICE=pcx16", "-r105x105"}},
                                           DeviceCase{5, 4, {"-sDEVICE=pcxmono", "-r105x105"}},
                                           DeviceCase{5, 5, {"-sDEVICE=pcxgray", "-r105x105"}},
                                           DeviceCase{6, 0, {"-sDEVICE=ps2write", "-dLanguageLevel=1"}},
                                           DeviceCase{6, 1, {"-sDEVICE=ps2write", "-dLanguageLevel=1.5"}},
                                           DeviceCase{6, 2, {"-sDEVICE=ps2write", "-dLanguageLevel=2"}},
                                           DeviceCase{6, 3, {"-sDEVICE=ps2write", "-dLanguageLevel=3"}},
                                           DeviceCase{7, 0, {"-sDEVICE=eps2write", "-dLanguageLevel=1"}},
                                           DeviceCase{7, 1, {"-sDEVICE=eps2write", "-dLanguageLevel=1.5"}},
                                           DeviceCase{7, 2, {"-sDEVICE=eps2write", "-dLanguageLevel=2"}},
                                           DeviceCase{7, 3, {"-sDEVICE=eps2write", "-dLanguageLevel=3"}}));

// An index outside its table takes the format's default choice.
INSTANTIATE_TEST_SUITE_P(OutOfTableIndexes, DeviceTable,
                         ::testing::Values(DeviceCase{1, -1, {"-sDEVICE=jpeg", "-dJPEGQ=42", "-r101x101"}},
                                           DeviceCase{1, 2, {"-sDEVICE=jpeg", "-dJPEGQ=42", "-r101x101"}},
                                           DeviceCase{2, 8, {"-sDEVICE=tiff24nc", "-r102x102"}},
                                           DeviceCase{2, -1, {"-sDEVICE=tiff24nc", "-r102x102"}},
                                           DeviceCase{3, 99, {"-sDEVICE=bmp16m", "-r103x103"}},
                                           DeviceCase{3, -1, {"-sDEVICE=bmp16m", "-r103x103"}},
                                           DeviceCase{4, 5, {"-sDEVICE=png16m", "-r104x104"}},
                                           DeviceCase{4, -1, {"-sDEVICE=png16m", "-r104x104"}},
                                           DeviceCase{5, 99, {"-sDEVICE=pcxcmyk", "-r105x105"}},
                                           DeviceCase{5, -1, {"-sDEVICE=pcxcmyk", "-r105x105"}},
                                           DeviceCase{6, 4, {"-sDEVICE=ps2write", "-dLanguageLevel=2"}},
                                           DeviceCase{6, -1, {"-sDEVICE=ps2write", "-dLanguageLevel=2"}},
                                           DeviceCase{7, 99, {"-sDEVICE=eps2write", "-dLanguageLevel=2"}},
                                           DeviceCase{7, -1, {"-sDEVICE=eps2write", "-dLanguageLevel=2"}}));

TEST_F(ArgumentBuilder, JobThatCannotRunGivesNoVector) {
    SetDistinctSettings(0, 0);
    GhostscriptJob noInput = Job(1);
    noInput.input.clear();
    GhostscriptJob noOutput = Job(1);
    noOutput.output.clear();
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
