// Where the outputs of a window's batch go: the folder tree kept below the output folder, files
// whose outputs would have the same name and the numbers that keep them apart, a missing output
// folder.
#include "engine/OutputPlan.h"
#include "core/Paths.h"
#include "engine/Conversion.h"
#include "tests/engine/EngineTestUtil.h"

#include <QDir>
#include <QFileInfo>

using namespace engine_tests;

namespace {

// Every case starts from default settings with only the format set to PNG, so every expected path
// ends in ".png"; cases that want the output folder set nFolder to 1 themselves.
ConversionSettings PngSettings() {
    ConversionSettings settings;
    settings.nFileFormat = int(OutputFormat::Png);
    return settings;
}

// The place of a window's file: beside its original, in the output folder, or below it as in the
// folder it was added through, with a number and one file per page.
struct PlaceCase {
    const char* name;
    // As the cases below use it, 1 sends the output into strFolder and 0 puts it beside the
    // source, where strFolder and the tree are ignored.
    int nFolder;
    // An int because it is copied straight into the settings field of that type; nonzero keeps the
    // source's folders below addedThrough.
    int bKeepTree;
    // Becomes bSeparate, which puts the page pattern "_%04d" between the name and the extension.
    bool pageFiles;
    const char* source;
    // The folder the file was added through; empty for a file added by itself, and then no tree
    // can be kept for it (see "AddedOneByOne").
    const char* addedThrough;
    // Copied into job.numbering; it goes right after the base name and before any page pattern,
    // e.g. "r (2)_%04d.png".
    const char* numbering;
    const char* expected;
    // Lets gtest name a failing case by its name instead of printing the struct's bytes.
    friend void PrintTo(const PlaceCase& c, std::ostream* os) { *os << c.name; }
};

class WindowPlace : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(WindowPlace, FollowsTheSettingsTheTreeAndTheNumber) {
    const PlaceCase& c = GetParam();
    ConversionSettings settings = PngSettings();
    settings.nFolder = c.nFolder;
    // The trailing separator must not double: "TreeKept" still expects "/out/2024/q1/r.png".
    settings.strFolder = QStringLiteral("/out/");
    settings.bKeepTree = c.bKeepTree;
    settings.bSeparate = c.pageFiles ? 1 : 0;
    // Neither /t nor /out is ever made, so the path comes from the strings and settings alone.
    ConversionJob job = WindowJob(QByteArray(c.source), settings, QByteArray(c.addedThrough));
    // Set after WindowJob so that the number is applied to the job it built; in "Numbered", " (2)"
    // turns r.pdf into "/out/2024/r (2).png".
    job.numbering = QString::fromLatin1(c.numbering);
    EXPECT_EQ(DerivedOutputPath(job), QString::fromLatin1(c.expected));
}

// "TopOfTheTree" has no folder between the source and /t, so nothing is added below /out.
// "BesideTheOriginal" ignores bKeepTree and /out and keeps the source's own folder.
INSTANTIATE_TEST_SUITE_P(
    Cases, WindowPlace,
    ::testing::Values(
        PlaceCase{"OutputFolder", 1, 0, false, "/t/2024/q1/r.pdf", "/t", "", "/out/r.png"},
        PlaceCase{"TreeKept", 1, 1, false, "/t/2024/q1/r.pdf", "/t", "", "/out/2024/q1/r.png"},
        PlaceCase{"TreeKeptFolderWithSeparator", 1, 1, false, "/t/2024/r.pdf", "/t/", "", "/out/2024/r.png"},
        PlaceCase{"TopOfTheTree", 1, 1, false, "/t/r.pdf", "/t", "", "/out/r.png"},
        PlaceCase{"AddedOneByOne", 1, 1, false, "/t/2024/r.pdf", "", "", "/out/r.png"},
        PlaceCase{"BesideTheOriginal", 0, 1, false, "/t/2024/r.pdf", "/t", "", "/t/2024/r.png"},
        PlaceCase{"PageFilesTreeKept", 1, 1, true, "/t/2024/r.pdf", "/t", "", "/out/2024/r_%04d.png"},
        PlaceCase{"Numbered", 1, 1, false, "/t/2024/r.pdf", "/t", " (2)", "/out/2024/r (2).png"},
        PlaceCase{"NumberedBeside", 0, 0, false, "/t/r.pdf", "", " (3)", "/t/r (3).png"},
        PlaceCase{"NumberedPageFiles", 1, 0, true, "/t/r.pdf", "", " (2)", "/out/r (2)_%04d.png"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FolderBelow, IsTheRelativeFolderOfASourceInsideTheGivenFolderOnly) {
    // Each folder level between the added folder and the file's name is kept, without a leading or
    // trailing separator.
    EXPECT_EQ(FolderBelow("/t/2024/q1/r.pdf", "/t"), QByteArray("2024/q1"));
    EXPECT_EQ(FolderBelow("/t/2024/r.pdf", "/t/"), QByteArray("2024"));
    EXPECT_EQ(FolderBelow("/t/r.pdf", "/t"), QByteArray());
    // "/tx" only starts with the text "/t": the folder must end at a separator to count as
    // containing the source.
    EXPECT_EQ(FolderBelow("/tx/2024/r.pdf", "/t"), QByteArray());
    // An empty folder contains nothing, which is the case of a file added by itself.
    EXPECT_EQ(FolderBelow("/t/2024/r.pdf", ""), QByteArray());
    // A path that climbs out with ".." is not treated as inside "/t", even though it starts with
    // it.
    EXPECT_EQ(FolderBelow("/t/../u/r.pdf", "/t"), QByteArray());
    // The arguments are bytes, so a byte that is not valid UTF-8 comes back unchanged rather than
    // replaced.
    EXPECT_EQ(FolderBelow("/t/\xff/r.pdf", "/t"), QByteArray("\xff"));
}

// One file of a batch: its source, the folder it was added through, and what sets it apart.
struct File {
    const char* source;
    // Empty means the file was added by itself.
    const char* addedThrough = "";
    // A done file writes no output in this batch, so it cannot clash (see
    // "DoneFilesWriteNothing").
    bool done = false;
    int pageFiles = -1; // -1: as the settings say
};

// Every item shares one settings object. The source text becomes the item's displayed name, and
// the File's own overrides are applied after WindowJob so they win over what the settings gave.
QList<BatchItem> Items(const QList<File>& files, const ConversionSettings& settings) {
    QList<BatchItem> items;
    for (const File& file : files) {
        BatchItem item{WindowJob(QByteArray(file.source), settings, QByteArray(file.addedThrough)),
                       QString::fromLatin1(file.source), file.done};
        // -1 keeps what WindowJob took from bSeparate; 0 or 1 forces per-page output off or on for
        // this file alone, so one batch can mix both kinds.
        if (file.pageFiles >= 0)
            item.job.pageFiles = file.pageFiles != 0;
        items << item;
    }
    return items;
}

struct ClashCase {
    const char* name;
    int nFolder;
    int bKeepTree;
    QList<File> files;
    // Each OutputClash holds the indexes of the files that share one output, earliest first, and
    // the groups are ordered by their first index, e.g. {{0, 3, 4}, {1, 2}}.
    QList<OutputClash> expected;
    friend void PrintTo(const ClashCase& c, std::ostream* os) { *os << c.name; }
};

class Clashes : public ::testing::TestWithParam<ClashCase> {};

TEST_P(Clashes, AreTheFilesOfOneOutputNameEarliestFirst) {
    const ClashCase& c = GetParam();
    ConversionSettings settings = PngSettings();
    settings.nFolder = c.nFolder;
    // No trailing separator here, unlike the place cases.
    settings.strFolder = QStringLiteral("/out");
    settings.bKeepTree = c.bKeepTree;
    EXPECT_EQ(FindOutputClashes(Items(c.files, settings)), c.expected);
}

// "TwoFoldersIntoOne": without the tree, /t/2024 and /t/2025 both write /out/report.png, so the
// clash is {0, 2} while other.pdf stays alone. "PageFilesMeetAPageName": r.pdf's page files follow
// r_%04d.png, so its page 2 meets the single file r_0002.png, but r_0002x.png fits no page number.
// "ExtensionsOfAnotherCase": r.pdf and r.PDF both become r.png.
INSTANTIATE_TEST_SUITE_P(
    Batches, Clashes,
    ::testing::Values(
        ClashCase{"TwoFoldersIntoOne",
                  1,
                  0,
                  {{"/t/2024/report.pdf", "/t"}, {"/t/other.pdf", "/t"}, {"/t/2025/report.pdf", "/t"}},
                  {{0, 2}}},
        ClashCase{"TreeKept", 1, 1, {{"/t/2024/report.pdf", "/t"}, {"/t/2025/report.pdf", "/t"}}, {}},
        ClashCase{
            "TreeKeptButAddedOneByOne", 1, 1, {{"/t/2024/report.pdf"}, {"/t/2025/report.pdf"}}, {{0, 1}}},
        ClashCase{"BesideTheOriginals", 0, 0, {{"/t/2024/report.pdf"}, {"/t/2025/report.pdf"}}, {}},
        ClashCase{"ExtensionsOfAnotherCase", 0, 0, {{"/t/r.pdf"}, {"/t/r.PDF"}}, {{0, 1}}},
        ClashCase{"TwoGroups",
                  1,
                  0,
                  {{"/a/r.pdf"}, {"/a/s.pdf"}, {"/b/s.pdf"}, {"/b/r.pdf"}, {"/c/r.pdf"}},
                  {{0, 3, 4}, {1, 2}}},
        ClashCase{
            "PageFilesMeetAPageName",
            1,
            0,
            {{"/a/r_0002.pdf", "", false, 0}, {"/b/r.pdf", "", false, 1}, {"/c/r_0002x.pdf", "", false, 0}},
            {{0, 1}}},
        ClashCase{
            "PageFilesOfOneName", 1, 0, {{"/a/r.pdf", "", false, 1}, {"/b/r.pdf", "", false, 1}}, {{0, 1}}},
        ClashCase{"PageNamesOfOnePatternApart",
                  1,
                  0,
                  {{"/a/r_0001.pdf", "", false, 0}, {"/b/r_0002.pdf", "", false, 0}},
                  {}},
        ClashCase{"DoneFilesWriteNothing", 1, 0, {{"/a/r.pdf", "", true}, {"/b/r.pdf"}}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The later files take the lowest number that meets no other output of the batch, their own
// numbered names included; afterwards nothing clashes.
TEST(NumberLaterFiles, TakesTheLowestNumberNoOtherOutputHas) {
    for (const bool pageFiles : {false, true}) {
        SCOPED_TRACE(pageFiles);
        ConversionSettings settings = PngSettings();
        settings.nFolder = 1;
        settings.strFolder = QStringLiteral("/out");
        settings.bSeparate = pageFiles ? 1 : 0;
        // /c/report (2).pdf already writes "report (2).png". The numbers given to the later
        // report.pdf files must step over it: /b gets (3) and /d gets (4).
        QList<BatchItem> items = Items(
            {{"/a/report.pdf"}, {"/b/report.pdf"}, {"/c/report (2).pdf"}, {"/d/report.pdf"}, {"/e/x.pdf"}},
            settings);
        const QList<OutputClash> clashes = FindOutputClashes(items);
        // Before numbering, "report (2)" clashes with nothing, so the one clash is the three
        // report.pdf files.
        ASSERT_EQ(clashes, QList<OutputClash>({{0, 1, 3}}));
        // The earliest file of the clash keeps its plain name, and only the later ones are
        // numbered.
        NumberLaterFiles(items, clashes);
        // With page files the number comes before the pattern, e.g. "report (3)_%04d.png".
        const QString page = pageFiles ? PagePattern() : QString();
        QStringList outputs;
        for (const BatchItem& item : items)
            outputs << DerivedOutputPath(item.job);
        EXPECT_EQ(outputs, QStringList({"/out/report" + page + ".png", "/out/report (3)" + page + ".png",
                                        "/out/report (2)" + page + ".png", "/out/report (4)" + page + ".png",
                                        "/out/x" + page + ".png"}));
        // Checks that the numbers handed out created no new clash with each other or with the
        // other files.
        EXPECT_TRUE(FindOutputClashes(items).isEmpty());
    }
}

// Converted anyway: the later files ask before they replace anything, whatever their jobs said.
TEST(KeepClashesApart, MakesTheLaterFilesAsk) {
    ConversionSettings settings = PngSettings();
    // Under the default settings r.pdf and r.PDF in one folder map to the same output, and s.pdf
    // is alone.
    QList<BatchItem> items = Items({{"/a/r.pdf"}, {"/a/r.PDF"}, {"/a/s.pdf"}}, settings);
    for (BatchItem& item : items)
        item.job.existing = ExistingOutput::Replace;
    KeepClashesApart(items, FindOutputClashes(items));
    EXPECT_EQ(items[0].job.existing, ExistingOutput::Replace);
    // Only the later file of the clash is switched to Ask, and the first one may still replace.
    EXPECT_EQ(items[1].job.existing, ExistingOutput::Ask);
    EXPECT_EQ(items[2].job.existing, ExistingOutput::Replace);
    // Converting anyway gives no numbers: the later file keeps its clashing name.
    EXPECT_TRUE(items[1].job.numbering.isEmpty());
}

TEST(OutputClashQuestion, ListsEachOutputWithItsSourcesWithinTheLimit) {
    ConversionSettings settings = PngSettings();
    settings.nFolder = 1;
    settings.strFolder = QStringLiteral("/out");
    QList<File> files;
    QList<QByteArray> names;
    // Twelve name pairs make twelve clashes of two, and the six many.pdf files below make one
    // clash of six, giving 13 in all.
    for (int i = 0; i < 12; ++i)
        names << "/a/r" + QByteArray::number(i) + ".pdf"
              << "/b/r" + QByteArray::number(i) + ".pdf";
    for (int folder = 0; folder < 6; ++folder)
        names << "/" + QByteArray::number(folder) + "/many.pdf";
    for (const QByteArray& name : names)
        files << File{name.constData()};
    const QList<BatchItem> items = Items(files, settings);
    const QList<OutputClash> clashes = FindOutputClashes(items);
    ASSERT_EQ(clashes.size(), 13);
    // With a limit of 3, only the first three outputs are listed and the rest is counted: 13 - 3
    // gives "and 10 more". The example name in the question is taken from the first clash, "r0
    // (2).png".
    const QString text = OutputClashQuestion(items, clashes, 3);
    EXPECT_EQ(
        text,
        QStringLiteral("Some files of this batch would be converted into files of the same name, and a later "
                       "file would replace the output of an earlier one:\n\n"
                       "/out/r0.png: /a/r0.pdf, /b/r0.pdf\n"
                       "/out/r1.png: /a/r1.pdf, /b/r1.pdf\n"
                       "/out/r2.png: /a/r2.pdf, /b/r2.pdf\n"
                       "and 10 more\n\n"
                       "Do you want to number the later files (\"r0 (2).png\" ...), so that each file keeps "
                       "its own output?\n\n"
                       "Yes: number the later files.\n"
                       "No: convert them anyway, one after the other, asking before an output is replaced.\n"
                       "Cancel: convert nothing."));
    // With the limit at the clash count every output is listed, but one output names at most four
    // sources: six many.pdf files give four names and "and 2 more".
    EXPECT_TRUE(OutputClashQuestion(items, clashes, int(clashes.size()))
                    .contains(QStringLiteral(
                        "/out/many.png: /0/many.pdf, /1/many.pdf, /2/many.pdf, /3/many.pdf and 2 more\n\n")));
    // A per-page output is named by its first page.
    settings.bSeparate = 1;
    // Two r.pdf files whose page files would all share one pattern.
    const QList<BatchItem> pages = Items({{"/a/r.pdf"}, {"/b/r.pdf"}}, settings);
    // The question shows the first page's name, and the numbered example puts " (2)" before
    // "_0001".
    EXPECT_TRUE(
        OutputClashQuestion(pages, FindOutputClashes(pages))
            .contains(QStringLiteral("/out/r_0001.png: /a/r.pdf, /b/r.pdf\n\nDo you want to number the "
                                     "later files (\"r (2)_0001.png\" ...)")));
}

// The output folder: missing only when it is chosen and is no folder; made with every folder above
// it, or not at all where a file stands in the way.
TEST(OutputFolder, MissingIsSaidAndMade) {
    testing_support::IsolatedEnvironment env;
    ConversionSettings settings = PngSettings();
    settings.strFolder = env.root() + QStringLiteral("/stick/images");
    // The folder does not exist yet, but with the default nFolder it is not chosen, so nothing is
    // reported missing.
    EXPECT_TRUE(MissingOutputFolder(settings).isEmpty());
    settings.nFolder = 1;
    // Once chosen, the missing folder is reported as its own path.
    EXPECT_EQ(MissingOutputFolder(settings), settings.strFolder);
    QString why;
    // Both "stick" and "images" are made in one call.
    EXPECT_TRUE(MakeFolder(settings.strFolder, &why)) << why.toStdString();
    EXPECT_TRUE(QFileInfo(settings.strFolder).isDir());
    EXPECT_TRUE(MissingOutputFolder(settings).isEmpty());

    // WriteFile returns the new file's path, so "images" would have to be made under a regular
    // file.
    settings.strFolder = env.WriteFile(QStringLiteral("file"), "x") + QStringLiteral("/images");
    EXPECT_EQ(MissingOutputFolder(settings), settings.strFolder);
    EXPECT_FALSE(MakeFolder(settings.strFolder, &why));
    // why carries the system's reason text.
    EXPECT_EQ(why, QStringLiteral("Not a directory"));
    settings.strFolder = env.root() + QStringLiteral("/file");
    // An existing path that is a file, not a folder, also counts as missing.
    EXPECT_EQ(MissingOutputFolder(settings), settings.strFolder);
}

// A file keeping its place makes its missing folders below the output folder, never the output
// folder itself.
TEST(TreeKept, MakesTheSubfoldersBelowTheOutputFolderOnly) {
    EngineEnvironment engine;
    // ConvertFile below runs through this library, and the check at the end reads a PNG signature
    // from what it wrote.
    engine.UseLibrary(FakeGhostscript());
    const QString root = engine.env().root();
    // A header-only PDF under tree/2024/q1, three levels below the folder it is added through.
    engine.env().WriteFile(QStringLiteral("tree/2024/q1/report.pdf"), "%PDF-1.4\n");
    ConversionSettings settings = PngSettings();
    settings.nFolder = 1;
    settings.bKeepTree = 1;
    settings.strFolder = root + QStringLiteral("/out");
    // The output folder itself must already exist; the test expects only the folders below it to
    // be made.
    ASSERT_TRUE(QDir().mkpath(settings.strFolder));
    // WindowJob takes byte paths, so the native forms of the source and the added folder are
    // passed.
    ConversionJob job = WindowJob(NativePath(root + QStringLiteral("/tree/2024/q1/report.pdf")), settings,
                                  NativePath(root + QStringLiteral("/tree")));
    // The destination is prepared before ConvertFile, which relies on it.
    ASSERT_TRUE(PrepareOutputPath(job, nullptr));
    QString why;
    EXPECT_TRUE(ConvertFile(job, &why)) << why.toStdString();
    // Landing in out/2024/q1 shows that the missing "2024" and "q1" were made on the way.
    EXPECT_TRUE(
        testing_support::ReadFile(root + QStringLiteral("/out/2024/q1/report.png")).startsWith("\x89PNG"));

    // A copy whose output folder does not exist. Its destination is cleared so PrepareOutputPath
    // derives it again from the new folder instead of keeping the /out path.
    ConversionJob gone = job;
    gone.settings.strFolder = root + QStringLiteral("/gone");
    gone.destination.clear();
    // Preparing still succeeds; the missing folder is only found when converting.
    ASSERT_TRUE(PrepareOutputPath(gone, nullptr));
    EXPECT_FALSE(ConvertFile(gone, &why));
    EXPECT_EQ(why, QStringLiteral("the destination folder does not exist"));
    // The conversion did not make the missing output folder as a side effect.
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/gone")));
}

} // namespace
