// Where a batch puts its outputs, with the real Ghostscript: a folder tree kept below the output
// folder, files whose outputs would have the same name (numbered, or converted one after the other
// with the replace question), and an output folder that has gone.
#include "app/RodaravEdovDlg.h"
#include "mainwnd/ListParams.h"
#include "res/ResourceIds.h"
#include "settings/ConversionSettings.h"
#include "settings/OptionDlg.h"
#include "tests/mainwnd/BatchFixture.h"
#include "tests/support/WindowDriver.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>

using namespace window_driver;
using namespace platform;

namespace {

// Only the start of the clash question is fixed here; the rest is built for each case in the test.
const QString kCompleted = QStringLiteral("Convert operation completed.");
const QString kClash =
    QStringLiteral("Some files of this batch would be converted into files of the same name");

// The source documents are made once for the whole suite. Each test then sets nFolder to 1 and the
// output folder to "out" below Path, and some tests point strFolder elsewhere.
class OutputPlaceTest : public BatchFixture {
protected:
    // Both sources are made once and shared by every test in the suite; the tree tests copy them
    // rather than move them.
    static void SetUpTestSuite() {
        StartDocuments();
        MakeDocument("2024.pdf", SmallPage("2024"));
        MakeDocument("2025.pdf", SmallPage("2025"));
    }
    // The base setup runs first, so none of it runs after these assignments.
    void SetUp() override {
        BatchFixture::SetUp();
        g_settings.nFolder = 1;
        g_settings.strFolder = Path(QStringLiteral("out"));
    }

    // The files below folder, relative to it, sorted.
    static QStringList FilesBelow(const QString& folder) {
        QStringList files;
        // Files, hidden ones included, from every subfolder; folders themselves are not listed.
        // The paths are made relative and sorted, so the comparison does not depend on the
        // iterator's order.
        QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << QDir(folder).relativeFilePath(it.next());
        files.sort();
        return files;
    }
    // The questions and messages of the test, by their text.
    QStringList Texts() const {
        QStringList texts;
        // Keeps only the text of each record, in the order the prompter recorded them.
        for (const auto& record : prompter.records())
            texts << record.text;
        return texts;
    }
};

// Two report.pdf in two folders of one tree.
struct TreeCase {
    // keepTree, pageFiles and filesAtOnce are copied into bKeepTree, bSeparate and nFilesAtOnce.
    // outputs are relative to the output folder and sorted. clashAsked and replaceAsked tell which
    // questions must appear.
    const char* name;
    bool throughFolder; // "+ Folder" added the tree; otherwise its files were dropped
    int keepTree;
    int pageFiles;
    int filesAtOnce;
    QList<int> answers; // to the questions, in order, before the completion's OK
    QStringList outputs;
    bool clashAsked;
    bool replaceAsked;
    QStringList statuses; // the earlier listed file first
    friend void PrintTo(const TreeCase& c, std::ostream* os) { *os << c.name; }
};

class TreeTest : public OutputPlaceTest, public ::testing::WithParamInterface<TreeCase> {};

// Builds tree/2024/report.pdf and tree/2025/report.pdf from the two documents. It adds them
// through AddFolder or by a drop, converts, and then compares the files written, the final
// statuses and the exact sequence of texts shown.
TEST_P(TreeTest, OutputsLandInTheirPlacesAndNeverReplaceEachOtherUnasked) {
    const TreeCase& c = GetParam();
    g_settings.bKeepTree = c.keepTree;
    g_settings.bSeparate = c.pageFiles;
    g_settings.nFilesAtOnce = c.filesAtOnce;
    const QString tree = Path(QStringLiteral("tree"));
    ASSERT_TRUE(QDir().mkpath(tree + QStringLiteral("/2024")) &&
                QDir().mkpath(tree + QStringLiteral("/2025")) && QDir().mkpath(g_settings.strFolder));
    for (const QString& year : {QStringLiteral("2024"), QStringLiteral("2025")})
        ASSERT_TRUE(QFile::copy(s_documents->filePath(year + QStringLiteral(".pdf")),
                                tree + QLatin1Char('/') + year + QStringLiteral("/report.pdf")));
    // The case's answers are queued in order, and the completion's OK comes last. A final
    // unscripted count of zero shows that no question went past the script.
    for (const int answer : c.answers)
        prompter.Answer(answer);
    prompter.Answer(IDOK);
    CRodaravEdovDlg window({});
    QStringList listed;
    RunWindow(window, [&] {
        if (c.throughFolder)
            window.AddFolder(tree, true);
        else
            window.OnDropFiles(
                {tree + QStringLiteral("/2024/report.pdf"), tree + QStringLiteral("/2025/report.pdf")});
        window.RefreshList();
        // The path column is read before converting, because the clash question names both sources
        // as the list shows them.
        listed = ColumnTexts(&window, 1);
        PressToolbarButton(&window, res::ID_CONVERT);
        EXPECT_EQ(ColumnTexts(&window, 3), c.statuses);
    });
    ASSERT_EQ(listed.size(), 2);
    EXPECT_EQ(FilesBelow(g_settings.strFolder), c.outputs);
    QStringList expected;
    // The name both outputs would share; with page files it is the first page's name.
    const QString first = c.pageFiles ? QStringLiteral("report_0001.png") : QStringLiteral("report.png");
    if (c.clashAsked)
        expected << kClash +
                        QStringLiteral(", and a later file would replace the output of an earlier one:\n\n") +
                        g_settings.strFolder + QLatin1Char('/') + first + QStringLiteral(": ") + listed[0] +
                        QStringLiteral(", ") + listed[1] + QStringLiteral("\n\nDo you want to number");
    if (c.replaceAsked)
        expected << QStringLiteral("Do you want to replace the file: ") + g_settings.strFolder +
                        QLatin1Char('/') + first;
    // The completion message is expected only when the first listed file completed, so Cancelled
    // expects none.
    if (c.statuses.first() == QStringLiteral("Completed"))
        expected << kCompleted;
    QStringList texts = Texts();
    // The recorded clash text is cut to the length of the expected one, so the wording after
    // "number" is not fixed. The empty check lets a missing text fail the comparison instead of
    // indexing an empty list.
    if (c.clashAsked && !texts.isEmpty())
        texts.first().truncate(expected.first().size());
    EXPECT_EQ(texts, expected);
    EXPECT_EQ(prompter.unscriptedCount(), 0);
}

const QStringList kBothDone = {QStringLiteral("Completed"), QStringLiteral("Completed")};

// With the tree kept, the two outputs sit in separate folders and no question is asked. Dropped
// files keep no tree even with keepTree set. Answering No to numbering leads to the replace
// question: Yes gives one output and both files completed, while No leaves the second file Ready.
// Cancel writes nothing.
INSTANTIATE_TEST_SUITE_P(
    Trees, TreeTest,
    ::testing::Values(
        TreeCase{
            "TreeKept", true, 1, 0, 1, {}, {"2024/report.png", "2025/report.png"}, false, false, kBothDone},
        TreeCase{"TreeKeptPageFiles",
                 true,
                 1,
                 1,
                 2,
                 {},
                 {"2024/report_0001.png", "2025/report_0001.png"},
                 false,
                 false,
                 kBothDone},
        TreeCase{
            "Numbered", true, 0, 0, 1, {IDYES}, {"report (2).png", "report.png"}, true, false, kBothDone},
        TreeCase{"DroppedFilesKeepNoTree",
                 false,
                 1,
                 0,
                 1,
                 {IDYES},
                 {"report (2).png", "report.png"},
                 true,
                 false,
                 kBothDone},
        TreeCase{"NumberedPageFiles",
                 true,
                 0,
                 1,
                 2,
                 {IDYES},
                 {"report (2)_0001.png", "report_0001.png"},
                 true,
                 false,
                 kBothDone},
        TreeCase{"AnywayReplaced", true, 0, 0, 1, {IDNO, IDYES}, {"report.png"}, true, true, kBothDone},
        TreeCase{
            "AnywayKept", true, 0, 0, 1, {IDNO, IDNO}, {"report.png"}, true, true, {"Completed", "Ready"}},
        TreeCase{"AnywaySideBySide", true, 0, 0, 2, {IDNO, IDYES}, {"report.png"}, true, true, kBothDone},
        TreeCase{"Cancelled", true, 0, 0, 1, {IDCANCEL}, {}, true, false, {"Ready", "Ready"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The output folder has gone: it is made, another is chosen in Options, or nothing is converted.
struct GoneCase {
    // answer is the reply to the missing-folder question. made is whether stick/images exists
    // afterwards. %1 in texts becomes that folder's path.
    const char* name;
    int answer;
    // In Options: true chooses "Same folder as the original." and OK; false cancels.
    bool besideInOptions;
    bool made;
    const char* output; // relative to the working folder; "" for none
    QStringList texts;  // after the question
    friend void PrintTo(const GoneCase& c, std::ostream* os) { *os << c.name; }
};

class GoneFolderTest : public OutputPlaceTest, public ::testing::WithParamInterface<GoneCase> {};

// The output folder does not exist when Convert is pressed. The test checks the first record's
// text and its Yes/No/Cancel warning type, that Options opens only for No, that the folder is made
// only for Yes, and that exactly the expected png is written.
TEST_P(GoneFolderTest, IsSaidOnceAtTheStart) {
    const GoneCase& c = GetParam();
    g_settings.strFolder = Path(QStringLiteral("stick/images"));
    const QString source = Source(QStringLiteral("2024.pdf"));
    prompter.Answer(c.answer);
    prompter.Answer(IDOK);
    bool optionsShown = false;
    // The Options handler is registered before the window runs, and only for No, so that it is in
    // place when the convert opens the dialog.
    if (c.answer == IDNO) {
        WhenModal<COptionDlg>([&](COptionDlg* options) {
            optionsShown = true;
            if (!c.besideInOptions) {
                options->reject();
                return;
            }
            // Clicks the controls with ids 1009 and then 1. The field comment above names them as
            // "Same folder as the original." and OK.
            FindById<QRadioButton>(options, 1009)->click();
            FindById<QPushButton>(options, 1)->click();
        });
    }
    CRodaravEdovDlg window({});
    RunWindow(window, [&] {
        window.OnDropFiles({source});
        PressToolbarButton(&window, res::ID_CONVERT);
    });
    EXPECT_EQ(optionsShown, c.answer == IDNO);
    const QString stick = Path(QStringLiteral("stick/images"));
    EXPECT_EQ(QFileInfo(stick).isDir(), c.made);
    QStringList expected = {
        QStringLiteral("The output folder \"%1\" does not exist. It may be on a drive that is "
                       "not connected, or it was moved or deleted.\n\nDo you want to create "
                       "it?\n\nYes: create the folder and convert the files.\nNo: open Options "
                       "to choose another folder.\nCancel: convert nothing.")
            .arg(stick)};
    // Replaces the placeholder on a copy, since replace works in place and the case is const.
    for (const QString& text : c.texts)
        expected << QString(text).replace(QStringLiteral("%1"), stick);
    EXPECT_EQ(Texts(), expected);
    EXPECT_EQ(prompter.records().first().type, unsigned(MB_YESNOCANCEL | MB_ICONWARNING));
    // A case without an output gives an empty path; then no png may exist anywhere below work.
    const QString output = *c.output ? Path(QString::fromLatin1(c.output)) : QString();
    if (!output.isEmpty()) {
        EXPECT_TRUE(IsPng(output)) << output.toStdString();
    }
    // filter keeps the paths that contain ".png", so the source documents and any other files
    // below work are left out.
    QStringList written = FilesBelow(work).filter(QStringLiteral(".png"));
    EXPECT_EQ(written, output.isEmpty() ? QStringList() : QStringList(QDir(work).relativeFilePath(output)));
}

INSTANTIATE_TEST_SUITE_P(
    Answers, GoneFolderTest,
    ::testing::Values(
        GoneCase{"Made", IDYES, false, true, "stick/images/2024.png", {kCompleted}},
        GoneCase{"NothingConverted", IDCANCEL, false, false, "", {}},
        GoneCase{
            "OptionsLeftItMissing",
            IDNO,
            false,
            false,
            "",
            {QStringLiteral("The output folder \"%1\" still does not exist.\n\nNothing was converted.")}},
        GoneCase{"OptionsChoseBesideTheOriginal", IDNO, true, false, "2024.png", {kCompleted}}),
    [](const auto& info) { return std::string(info.param.name); });

// A folder that cannot be made is said once, and nothing is converted.
TEST_F(OutputPlaceTest, AFolderThatCannotBeMadeIsSaidOnce) {
    // A plain file named stick stands where the folder would go, so answering Yes cannot make
    // stick/images and the reason given is "Not a directory".
    MakeFile(Path(QStringLiteral("stick")), "a file where the folder would go\n");
    g_settings.strFolder = Path(QStringLiteral("stick/images"));
    const QString source = Source(QStringLiteral("2024.pdf"));
    prompter.Answer(IDYES);
    prompter.Answer(IDOK);
    CRodaravEdovDlg window({});
    RunWindow(window, [&] {
        window.OnDropFiles({source});
        PressToolbarButton(&window, res::ID_CONVERT);
        // The failure stops the batch before anything is converted, so the file stays Ready.
        EXPECT_EQ(ColumnTexts(&window, 3), QStringList(QStringLiteral("Ready")));
    });
    // Exactly two records: the missing-folder question, then this error with only an OK button.
    ASSERT_EQ(Texts().size(), 2);
    EXPECT_EQ(Texts()[1],
              QStringLiteral("The output folder \"%1\" could not be created (Not a directory).\n\n"
                             "Nothing was converted.")
                  .arg(g_settings.strFolder));
    EXPECT_EQ(prompter.records()[1].type, unsigned(MB_OK | MB_ICONERROR));
    EXPECT_EQ(prompter.unscriptedCount(), 0);
}

} // namespace
