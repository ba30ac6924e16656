// The Options dialog with its eight pages: the tree and the page each item shows, the lists, the
// integer checks on OK, "Set Default", OK writing back what was loaded, the folder controls of the
// General page, and pictures of the dialog.
#include "platform/Prompt.h"
#include "res/ResourceIds.h"
#include "tests/settings/OptionsHarness.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QThread>
#include <QTreeView>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace options;
using platform::ScriptedPrompter;

namespace {

// Template ids of the pages.
constexpr int kGeneral = 148, kJpeg = 130, kTiff = 133, kBmp = 131, kPng = 3007, kPcx = 3008, kPs = 106,
              kEps = 134;

// One item of the options tree. parent is the text of the item above it, page is the template id
// that the item shows, and caption is the page caption it brings up.
struct TreeEntry {
    const char* text;
    const char* parent; // null for a root item
    int page;
    const char* caption;
};

// Listed in the order of a depth-first walk of the tree. That is the order in which
// QTreeWidgetItemIterator visits items, and the shape check relies on it. Each root item shows the
// same page and caption as its first child.
const TreeEntry kTree[] = {
    {"General", nullptr, kGeneral, "Output Folder"},
    {"Output", "General", kGeneral, "Output Folder"},
    {"Image format", nullptr, kJpeg, "JPG format"},
    {"JPEG format", "Image format", kJpeg, "JPG format"},
    {"TIFF format", "Image format", kTiff, "TIFF format"},
    {"BMP format", "Image format", kBmp, "BMP format"},
    {"PNG format", "Image format", kPng, "PNG format"},
    {"PCX format", "Image format", kPcx, "PCX format"},
    {"EPS format", "Image format", kEps, "EPS format"},
    {"PS format", "Image format", kPs, "PS format"},
};

// Returns the caption of the first entry with that page, or an empty QString when none matches. A
// root item and its first child share a page and a caption, so the first match gives the right
// caption either way.
QString CaptionOf(int page) {
    for (const TreeEntry& entry : kTree) {
        if (entry.page == page)
            return QString::fromLatin1(entry.caption);
    }
    return {};
}

// Whether the tree's current item stands for that page.
bool TreeShows(COptionDlg& dialog, int page) {
    // Any entry for the page matches. For kJpeg, for example, both "Image format" and "JPEG
    // format" count. A null current item matches nothing.
    const QTreeWidgetItem* current = dialog.tree()->currentItem();
    for (const TreeEntry& entry : kTree) {
        if (current && entry.page == page && current->text(0) == QLatin1String(entry.text))
            return true;
    }
    return false;
}

using OptionDialogTest = OptionsTest;

TEST_F(OptionDialogTest, OpensOnGeneralWithBothBranchesExpanded) {
    COptionDlg dialog;
    RunOptions(dialog, [&] {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Options..."));
        QTreeWidget* tree = dialog.tree();
        ASSERT_NE(tree->currentItem(), nullptr);
        EXPECT_EQ(tree->currentItem()->text(0), QStringLiteral("General"));
        // Keyboard focus starts on the tree.
        EXPECT_EQ(QApplication::focusWidget(), tree);
        EXPECT_EQ(VisiblePages(dialog), QList<int>{kGeneral});
        EXPECT_EQ(dialog.PageCaption(), QStringLiteral("Output Folder"));
        ASSERT_EQ(tree->topLevelItemCount(), 2);
        EXPECT_TRUE(tree->topLevelItem(0)->isExpanded());
        EXPECT_TRUE(tree->topLevelItem(1)->isExpanded());
    });
}

TEST_F(OptionDialogTest, EveryTreeItemShowsItsPageAndCaption) {
    COptionDlg dialog;
    RunOptions(dialog, [&] {
        QStringList shape, expectedShape;
        // Each item becomes "text<parent", for example "JPEG format<Image format". Root items have
        // nothing after the '<'.
        for (QTreeWidgetItemIterator it(dialog.tree()); *it; ++it)
            shape << (*it)->text(0) + QLatin1Char('<') +
                         ((*it)->parent() ? (*it)->parent()->text(0) : QString());
        for (const TreeEntry& entry : kTree)
            expectedShape << QString::fromLatin1(entry.text) + QLatin1Char('<') +
                                 QString::fromLatin1(entry.parent);
        ASSERT_EQ(shape, expectedShape);
        // In table order, so that "Output" follows "General" and shows the same page.
        for (const TreeEntry& entry : kTree) {
            SCOPED_TRACE(entry.text);
            ASSERT_TRUE(ClickTreeItem(dialog, QString::fromLatin1(entry.text)));
            EXPECT_EQ(VisiblePages(dialog), QList<int>{entry.page});
            EXPECT_EQ(dialog.PageCaption(), QString::fromLatin1(entry.caption));
        }
    });
}

// Every list of the pages: its texts in order, and the setting its selection stands for.
struct ListCase {
    // One list control, found by its page's template id and the control id, since the same id,
    // such as 1009, appears on several pages. field is the setting that the list's selected index
    // stands for.
    const char* name;
    int page;
    int list;
    std::int32_t ConversionSettings::*field;
    QStringList texts;
};

// The expected texts, in order, of each list. The index of a text in its list is the number stored
// in the field.
const ListCase kLists[] = {
    {"Formats",
     kGeneral,
     206,
     &ConversionSettings::nFileFormat,
     {"JPG format", "TIFF format", "BMP format", "PNG format", "PCX format", "PS format", "EPS format"}},
    {"JpegColours",
     kJpeg,
     1009,
     &ConversionSettings::JPGnColors,
     {"High Color (24 bit)", "Greyscale (8 Bit)"}},
    {"TiffColours",
     kTiff,
     1009,
     &ConversionSettings::TIFFnColors,
     {"High Color  (24 Bit)", "Middle Color  (12 Bit)", "2 colors (Black/White) G3 fax encoding with no EOLs",
      "2 colors (Black/White) G3 fax encoding with EOLs", "2 colors (Black/White) 2-D G3 fax encoding",
      "2 colors (Black/White) G4 fax encoding", "2 colors (Black/White) LZW-compatible",
      "2 colors (Black/White) PackBits"}},
    {"BmpColours",
     kBmp,
     1009,
     &ConversionSettings::BMPnColors,
     {"True Color (32 bit)", "High Color (24 bit)", "Middle Color (16 bit)", "256 colors (8 Bit)",
      "16 colors (4 Bit)", "2 colors (Black/White)", "Greyscale (8 Bit)"}},
    {"PngColours",
     kPng,
     3008,
     &ConversionSettings::PNGnColors,
     {"High Color (24 bit)", "256 colors (8 Bit)", "16 colors (4 Bit)", "2 colors (Black/White)"}},
    {"PcxColours",
     kPcx,
     3010,
     &ConversionSettings::PCXnColors,
     {"True Color (32 bit)", "High Color (24 bit)", "256 colors (8 Bit)", "16 colors (4 Bit)",
      "2 colors (Black/White)", "Greyscale (8 Bit)"}},
    {"PsLevels", kPs, 205, &ConversionSettings::PSnLanguageLevel, {"1", "1.5", "2", "3"}},
    {"EpsLevels", kEps, 205, &ConversionSettings::EPSnLanguageLevel, {"1", "1.5", "2", "3"}},
};

// Lets gtest print a list case by its name instead of by its bytes.
void PrintTo(const ListCase& c, std::ostream* os) {
    *os << c.name;
}

class ListTextsTest : public OptionsTest, public ::testing::WithParamInterface<ListCase> {};

TEST_P(ListTextsTest, ShowsItsTextsInTableOrder) {
    const ListCase& c = GetParam();
    COptionDlg dialog;
    RunOptions(dialog, [&] {
        // Control looks the combo box up by page and control id; a null result means that the page
        // has no such list.
        auto* list = Control<QComboBox>(dialog, c.page, c.list);
        ASSERT_NE(list, nullptr);
        QStringList texts;
        for (int i = 0; i < list->count(); ++i)
            texts << list->itemText(i);
        EXPECT_EQ(texts, c.texts);
    });
}

INSTANTIATE_TEST_SUITE_P(Lists, ListTextsTest, ::testing::ValuesIn(kLists),
                         [](const auto& info) { return std::string(info.param.name); });

// The integer checks on OK. Each case types into one or two edits with a page on display, then
// presses OK; either the first failing edit is reported, or the typed number is stored.
struct Typed {
    // One edit to type into: its page's template id, the control id and the text typed.
    int page;
    int edit;
    std::string text;
};

struct CheckCase {
    const char* name;
    const char* shown; // the tree item on display when OK is pressed
    std::vector<Typed> typed;
    int failing;                             // index into typed of the edit that fails; -1 when OK succeeds
    const char* message;                     // the warning of the failing edit
    std::int32_t ConversionSettings::*field; // when OK succeeds: the field written ...
    int value;                               // ... with this value
};

void PrintTo(const CheckCase& c, std::ostream* os) {
    *os << c.name;
}

// The warning texts that the integer checks are expected to show.
const char kNotAnInteger[] = "Enter an integer.";
const char kResolutionRange[] = "Enter an integer between 0 and 10000.";
const char kTimeLimitRange[] = "Enter an integer between 0 and 86400.";

// Ranges are inclusive: 10000 and 100 pass, 10001 and 101 fail. Leading blanks and trailing
// letters are accepted, so "  42 dpi" stores 42 and "150abc" stores 150. A number after 63 blanks
// is still refused. In the two-edit case, TIFF holds "x" and BMP holds "-1", and the BMP edit is
// the one reported, so BMP is checked before TIFF.
const std::vector<CheckCase> kChecks = {
    {"LettersOnly", "General", {{kJpeg, 1004, "abc"}}, 0, kNotAnInteger, nullptr, 0},
    {"NumberAfterSixtyThreeBlanks",
     "PNG format",
     {{kPng, 1004, std::string(63, ' ') + "5"}},
     0,
     kNotAnInteger,
     nullptr,
     0},
    {"MinusFive", "PNG format", {{kPng, 1004, "-5"}}, 0, kResolutionRange, nullptr, 0},
    {"TenThousandAndOne", "General", {{kPcx, 1004, "10001"}}, 0, kResolutionRange, nullptr, 0},
    {"TwentyThousandInBmpWhileGeneralShown",
     "General",
     {{kBmp, 1004, "20000"}},
     0,
     kResolutionRange,
     nullptr,
     0},
    {"QualityHundredAndOne",
     "JPEG format",
     {{kJpeg, 203, "101"}},
     0,
     "Enter an integer between 0 and 100.",
     nullptr,
     0},
    {"FirstFailingPageInCheckOrderIsReported",
     "PCX format",
     {{kTiff, 1004, "x"}, {kBmp, 1004, "-1"}},
     1,
     kResolutionRange,
     nullptr,
     0},
    {"NumberFollowedByLetters",
     "TIFF format",
     {{kTiff, 1004, "150abc"}},
     -1,
     nullptr,
     &ConversionSettings::TIFFnResolution,
     150},
    {"BlanksAroundNumberAndUnit",
     "General",
     {{kPcx, 1004, "  42 dpi"}},
     -1,
     nullptr,
     &ConversionSettings::PCXnResolution,
     42},
    {"Zero", "BMP format", {{kBmp, 1004, "0"}}, -1, nullptr, &ConversionSettings::BMPnResolution, 0},
    {"TenThousand",
     "General",
     {{kJpeg, 1004, "10000"}},
     -1,
     nullptr,
     &ConversionSettings::JPGnResolution,
     10000},
    {"QualityHundred",
     "EPS format",
     {{kJpeg, 203, "100"}},
     -1,
     nullptr,
     &ConversionSettings::JPGnQuanlity,
     100},
    {"TimeLimitAboveADayWhilePngShown",
     "PNG format",
     {{kGeneral, 1103, "86401"}},
     0,
     kTimeLimitRange,
     nullptr,
     0},
    {"TimeLimitMinusOne", "General", {{kGeneral, 1103, "-1"}}, 0, kTimeLimitRange, nullptr, 0},
    {"TimeLimitOneDay",
     "JPEG format",
     {{kGeneral, 1103, "86400"}},
     -1,
     nullptr,
     &ConversionSettings::nTimeLimitSeconds,
     86400},
    {"TimeLimitNone",
     "General",
     {{kGeneral, 1103, "0"}},
     -1,
     nullptr,
     &ConversionSettings::nTimeLimitSeconds,
     0},
};

class IntegerCheckTest : public OptionsTest, public ::testing::WithParamInterface<CheckCase> {
protected:
    // Stored values that differ from every typed number. A case that types 0, for example, can
    // then tell a stored 0 from the 300 loaded.
    IntegerCheckTest() {
        g_settings.JPGnResolution = g_settings.BMPnResolution = g_settings.PNGnResolution =
            g_settings.PCXnResolution = g_settings.TIFFnResolution = 300;
        g_settings.JPGnQuanlity = 60;
        g_settings.nTimeLimitSeconds = 600;
    }
};

TEST_P(IntegerCheckTest, OkReportsTheFirstBadEditOrStoresTheNumber) {
    const CheckCase& c = GetParam();
    const ConversionSettings loaded = g_settings;
    COptionDlg dialog;
    const int result = RunOptions(dialog, [&] {
        // Clicks the shown item first. The cases can then confirm that a failing edit on another
        // page is brought forward.
        ASSERT_TRUE(ClickTreeItem(dialog, QString::fromLatin1(c.shown)));
        for (const Typed& typed : c.typed) {
            auto* edit = Control<QLineEdit>(dialog, typed.page, typed.edit);
            ASSERT_NE(edit, nullptr) << typed.page << '/' << typed.edit;
            edit->setText(QString::fromStdString(typed.text));
        }
        // Presses the button with id 1, OK.
        Press(&dialog, 1);
        // When OK succeeds the dialog has closed, so nothing more is checked inside it.
        if (c.failing < 0)
            return;
        const Typed& bad = c.typed[c.failing];
        // On a failure the dialog stays open. It shows the bad edit's page, tree item and caption,
        // and puts focus on the edit with its whole text selected.
        auto* edit = Control<QLineEdit>(dialog, bad.page, bad.edit);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(VisiblePages(dialog), QList<int>{bad.page});
        EXPECT_TRUE(TreeShows(dialog, bad.page));
        EXPECT_EQ(dialog.PageCaption(), CaptionOf(bad.page));
        EXPECT_EQ(QApplication::focusWidget(), edit);
        EXPECT_EQ(edit->selectedText(), QString::fromStdString(bad.text));
    });
    const QList<ScriptedPrompter::Record> boxes = prompter.records();
    if (c.failing < 0) {
        EXPECT_EQ(result, QDialog::Accepted);
        EXPECT_TRUE(boxes.isEmpty());
        // Only the one field is expected to change, so a change to any other field fails the
        // comparison.
        ConversionSettings expected = loaded;
        expected.*c.field = c.value;
        EXPECT_EQ(g_settings, expected);
        return;
    }
    // The dialog's result is Rejected, and g_settings keeps every value it held before the dialog
    // opened.
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_EQ(g_settings, loaded);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].text, QString::fromLatin1(c.message));
    EXPECT_EQ(boxes[0].title, QCoreApplication::applicationName());
    // The warning's title is the application name, which in this test program is
    // "settings_ui_tests".
    EXPECT_EQ(QCoreApplication::applicationName(), QStringLiteral("settings_ui_tests"));
    EXPECT_EQ(boxes[0].type, platform::MB_OK | platform::MB_ICONWARNING);
    EXPECT_EQ(boxes[0].owner, &dialog);
}

INSTANTIATE_TEST_SUITE_P(Checks, IntegerCheckTest, ::testing::ValuesIn(kChecks),
                         [](const auto& info) { return std::string(info.param.name); });

// The quality edit takes digits only: other typed characters and pasted text holding anything but
// digits are refused as they come.
TEST_F(OptionDialogTest, QualityEditTakesDigitsOnly) {
    // The loaded value of 60 is fully selected before typing, so the first accepted digit replaces
    // it.
    g_settings.JPGnQuanlity = 60;
    COptionDlg dialog;
    const int result = RunOptions(dialog, [&] {
        ASSERT_TRUE(ClickTreeItem(dialog, QStringLiteral("JPEG format")));
        auto* edit = Control<QLineEdit>(dialog, kJpeg, 203);
        ASSERT_NE(edit, nullptr);
        edit->setFocus(Qt::OtherFocusReason);
        edit->selectAll();
        // Of the typed characters only 7 and 5 are digits, so the text becomes "75".
        QTest::keyClicks(edit, QStringLiteral("7a-5 .+b,"));
        EXPECT_EQ(edit->text(), QStringLiteral("75"));
        // Each inserted text holds a character that is not a digit, so it is refused whole, and
        // neither 1 gets in.
        edit->insert(QStringLiteral("1x"));
        edit->insert(QStringLiteral(" 1"));
        EXPECT_EQ(edit->text(), QStringLiteral("75"));
        Press(&dialog, 1);
    });
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(g_settings.JPGnQuanlity, 75);
    EXPECT_TRUE(prompter.records().isEmpty());
}

// "Set Default": the question, and what each answer leaves in the settings and on the pages.
class SetDefaultTest : public OptionsTest, public ::testing::WithParamInterface<int> {};

TEST_P(SetDefaultTest, YesPutsTheDefaultsInAtOnceAndNoChangesNothing) {
    // The test's parameter is the scripted answer to the question, either IDYES or IDNO.
    const bool yes = GetParam() == platform::IDYES;
    // The record as the fixture leaves it serves as the defaults. The check that its folder is not
    // empty keeps the comparison from being trivial.
    const ConversionSettings defaults = g_settings;
    g_settings.nFolder = 1;
    g_settings.strFolder = QStringLiteral("/srv/elsewhere");
    g_settings.nFileFormat = int(OutputFormat::Pcx);
    g_settings.JPGnQuanlity = 40;
    g_settings.bSeparate = 1;
    g_settings.bSmooth = 1;
    g_settings.PNGnResolution = 600;
    const ConversionSettings changed = g_settings;
    // After Yes the pages and the settings are expected to hold the defaults; after No they keep
    // the changed record.
    const ConversionSettings& shown = yes ? defaults : changed;
    prompter.Answer(GetParam());
    COptionDlg dialog;
    const int result = RunOptions(dialog, [&] {
        // Presses button 201, "Set Default", which asks the scripted question.
        Press(&dialog, 201);
        EXPECT_EQ(Control<QLineEdit>(dialog, kGeneral, 1025)->text(), shown.strFolder);
        EXPECT_EQ(Control<QComboBox>(dialog, kGeneral, 206)->currentIndex(), shown.nFileFormat);
        EXPECT_EQ(Control<QRadioButton>(dialog, kGeneral, 1009)->isChecked(), shown.nFolder == 0);
        EXPECT_EQ(Control<QCheckBox>(dialog, kGeneral, 1101)->isChecked(), shown.bSmooth != 0);
        EXPECT_EQ(Control<QLineEdit>(dialog, kJpeg, 203)->text(), QString::number(shown.JPGnQuanlity));
        EXPECT_EQ(Control<QLineEdit>(dialog, kPng, 1004)->text(), QString::number(shown.PNGnResolution));
        // Presses button 2 to cancel. The settings are still expected to equal the shown record,
        // so with Yes the defaults are already in g_settings before the dialog closes.
        Press(&dialog, 2);
    });
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_EQ(g_settings, shown);
    EXPECT_FALSE(defaults.strFolder.isEmpty());
    const QList<ScriptedPrompter::Record> boxes = prompter.records();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].text,
              QStringLiteral("Are you sure you want to set the options to the dafault values?"));
    EXPECT_EQ(boxes[0].title, QStringLiteral("Rastelle"));
    EXPECT_EQ(boxes[0].type, unsigned(platform::MB_YESNO));
    EXPECT_EQ(boxes[0].owner, &dialog);
    // Every question asked was answered by the script.
    EXPECT_EQ(prompter.unscriptedCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Answers, SetDefaultTest, ::testing::Values(platform::IDYES, platform::IDNO),
                         [](const auto& info) {
                             return std::string(info.param == platform::IDYES ? "Yes" : "No");
                         });

// OK without an edit writes back exactly what was loaded, out-of-range indexes included; the lists
// show the stored indexes, or nothing for one out of range, and the radio buttons the folder choice.
struct LoadedCase {
    // A change applied to g_settings before the dialog opens.
    const char* name;
    void (*change)(ConversionSettings&);
};

void PrintTo(const LoadedCase& c, std::ostream* os) {
    *os << c.name;
}

const LoadedCase kLoaded[] = {
    {"Defaults", [](ConversionSettings&) {}},
    {"EveryFieldChanged",
     [](ConversionSettings& s) {
         // Sets the whole record at once by aggregate initialisation, in the order in which its
         // fields are declared.
         s = {1,   1,   6,  QStringLiteral("/srv/out put/\u00e9t\u00e9"),
              1,   1,   72, 1,
              100, 0,   6,  10000,
              3,   300, 5,  600,
              7,   0,   3,  3600,
              64,  1};
     }},
    {"IndexesOutOfRange",
     [](ConversionSettings& s) {
         // Each index is outside its list. Some are one past the last text: JPG colours 2 of 2,
         // BMP colours 7 of 7, PCX colours 6 of 6 and EPS levels 4 of 4. Others are further out or
         // negative. An nFolder of 5 matches neither radio button.
         s.PNGnColors = 9;
         s.nFileFormat = 12;
         s.nFolder = 5;
         s.TIFFnColors = -1;
         s.JPGnColors = 2;
         s.BMPnColors = 7;
         s.PCXnColors = 6;
         s.PSnLanguageLevel = -3;
         s.EPSnLanguageLevel = 4;
     }},
};

class WriteBackTest : public OptionsTest, public ::testing::WithParamInterface<LoadedCase> {};

// The test's change is applied first, so the dialog opens on the changed record.
TEST_P(WriteBackTest, OkWithoutEditsWritesBackTheLoadedValues) {
    GetParam().change(g_settings);
    const ConversionSettings loaded = g_settings;
    COptionDlg dialog;
    const int result = RunOptions(dialog, [&] {
        for (const ListCase& list : kLists) {
            // The list is expected to select the stored index only when it lies within [0, number
            // of texts). Otherwise it shows no selection, -1; for example, PNGnColors 9 with 4
            // texts gives -1.
            const int stored = loaded.*list.field;
            EXPECT_EQ(Control<QComboBox>(dialog, list.page, list.list)->currentIndex(),
                      stored >= 0 && stored < list.texts.size() ? stored : -1)
                << list.name;
        }
        EXPECT_EQ(Control<QRadioButton>(dialog, kGeneral, 1009)->isChecked(), loaded.nFolder == 0);
        EXPECT_EQ(Control<QRadioButton>(dialog, kGeneral, 1010)->isChecked(), loaded.nFolder == 1);
        Press(&dialog, 1);
    });
    EXPECT_EQ(result, QDialog::Accepted);
    // OK must write back every loaded value unchanged, including indexes that no list could show.
    EXPECT_EQ(g_settings, loaded);
    EXPECT_TRUE(prompter.records().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Loaded, WriteBackTest, ::testing::ValuesIn(kLoaded),
                         [](const auto& info) { return std::string(info.param.name); });

// The files-at-once box offers 1 up to the processor cores and shows the stored number within
// that range; OK writes back the stored number unless the box was changed. The time limit shows as
// stored.
TEST_F(OptionDialogTest, FilesAtOnceShowsTheStoredNumberWithinTheCoresAndKeepsItUntilChanged) {
    // idealThreadCount can report less than one, so at least 1 is used as the top of the box.
    const int cores = std::max(1, QThread::idealThreadCount());
    // A stored 0 or -3 shows as 1, and cores + 1 or 64 shows as the number of cores. In every case
    // OK writes the stored number back unchanged.
    for (const int stored : {0, 1, cores, cores + 1, 64, -3}) {
        SCOPED_TRACE(stored);
        g_settings.nFilesAtOnce = stored;
        g_settings.nTimeLimitSeconds = 90;
        const ConversionSettings loaded = g_settings;
        COptionDlg dialog;
        const int result = RunOptions(dialog, [&] {
            auto* box = Control<QSpinBox>(dialog, kGeneral, 1102);
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->minimum(), 1);
            EXPECT_EQ(box->maximum(), cores);
            EXPECT_EQ(box->value(), std::clamp(stored, 1, cores));
            EXPECT_EQ(Control<QLineEdit>(dialog, kGeneral, 1103)->text(), QStringLiteral("90"));
            Press(&dialog, 1);
        });
        EXPECT_EQ(result, QDialog::Accepted);
        EXPECT_EQ(g_settings, loaded);
    }
    // The change steps below need room to move, so they are skipped when the box offers 1 alone;
    // the checks above still count.
    if (cores < 2)
        GTEST_SKIP() << "one processor core: the box offers 1 alone";
    struct Change {
        int stored;
        Qt::Key key;
        int written;
    } const changes[] = {{0, Qt::Key_Up, 2}, {64, Qt::Key_Down, cores - 1}};
    for (const Change& change : changes) {
        SCOPED_TRACE(change.stored);
        g_settings.nFilesAtOnce = change.stored;
        COptionDlg dialog;
        const int result = RunOptions(dialog, [&] {
            auto* box = Control<QSpinBox>(dialog, kGeneral, 1102);
            box->setFocus(Qt::OtherFocusReason);
            QTest::keyClick(box, change.key);
            Press(&dialog, 1);
        });
        EXPECT_EQ(result, QDialog::Accepted);
        EXPECT_EQ(g_settings.nFilesAtOnce, change.written);
    }
    EXPECT_TRUE(prompter.records().isEmpty());
}

// A check box added to the General page shows its flag, lies clear of the page's other controls,
// and OK stores what a click made of it.
struct CheckBoxCase {
    // A General-page check box: its name, control id, the expected label and the flag field that
    // it shows.
    const char* name;
    int id;
    const char* text;
    int ConversionSettings::*flag;
    friend void PrintTo(const CheckBoxCase& c, std::ostream* os) { *os << c.name; }
};

class CheckBoxTest : public OptionsTest, public ::testing::WithParamInterface<CheckBoxCase> {};

TEST_P(CheckBoxTest, ShowsAndStoresItsFlag) {
    const CheckBoxCase& c = GetParam();
    for (const int stored : {0, 1}) {
        SCOPED_TRACE(stored);
        // Runs with the flag clear and with it set, expecting OK to store the opposite value after
        // a single click.
        g_settings.*c.flag = stored;
        g_settings.nFolder = 1; // the folder tree can be kept only below a folder of its own
        ConversionSettings expected = g_settings;
        expected.*c.flag = 1 - stored;
        COptionDlg dialog;
        const int result = RunOptions(dialog, [&] {
            auto* box = Control<QCheckBox>(dialog, kGeneral, c.id);
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->text(), QString::fromLatin1(c.text));
            EXPECT_EQ(box->isChecked(), stored != 0);
            QWidget* page = box->parentWidget();
            // The box lies inside its page and overlaps none of the page's direct children.
            EXPECT_TRUE(page->rect().contains(box->geometry()));
            for (QWidget* other : page->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
                if (other != box) {
                    EXPECT_FALSE(other->geometry().intersects(box->geometry()))
                        << other->objectName().toStdString();
                }
            }
            // Clicks half the box's height in from its left and top edges, rather than at the
            // widget's centre.
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->height() / 2, box->height() / 2));
            EXPECT_EQ(box->isChecked(), stored == 0);
            Press(&dialog, 1);
        });
        EXPECT_EQ(result, QDialog::Accepted);
        EXPECT_EQ(g_settings, expected);
    }
    EXPECT_TRUE(prompter.records().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    General, CheckBoxTest,
    ::testing::Values(CheckBoxCase{"Smooth", 1101, "Smooth text and line art", &ConversionSettings::bSmooth},
                      CheckBoxCase{"KeepTree", res::IDC_KEEP_TREE, "Keep the folder tree of added folders",
                                   &ConversionSettings::bKeepTree}),
    [](const auto& info) { return std::string(info.param.name); });

// The radio buttons enable and disable the folder edit, Browse and keeping the folder tree; OK
// stores the choice.
class FolderChoiceTest : public OptionsTest, public ::testing::WithParamInterface<int> {};

TEST_P(FolderChoiceTest, RadioButtonsSwitchTheFolderControls) {
    // The test's parameter is the stored folder choice: 0 is the radio button 1009 and 1 is the
    // radio button 1010.
    g_settings.nFolder = GetParam();
    COptionDlg dialog;
    const int result = RunOptions(dialog, [&] {
        auto* same = Control<QRadioButton>(dialog, kGeneral, 1009);
        auto* others = Control<QRadioButton>(dialog, kGeneral, 1010);
        auto* folder = Control<QLineEdit>(dialog, kGeneral, 1025);
        auto* browse = Control<QPushButton>(dialog, kGeneral, 1008);
        auto* keepTree = Control<QCheckBox>(dialog, kGeneral, res::IDC_KEEP_TREE);
        auto expectEnabled = [&](bool enabled, const char* when) {
            EXPECT_EQ(folder->isEnabled(), enabled) << when;
            EXPECT_EQ(browse->isEnabled(), enabled) << when;
            EXPECT_EQ(keepTree->isEnabled(), enabled) << when;
        };
        // The folder edit, Browse and the keep-tree box are expected to be enabled only while
        // choice 1, Others, is selected.
        expectEnabled(GetParam() == 1, "after opening");
        QTest::mouseClick(others, Qt::LeftButton);
        expectEnabled(true, "after Others");
        QTest::mouseClick(same, Qt::LeftButton);
        expectEnabled(false, "after Same folder");
        // The last click picks the choice opposite to the stored one, so OK is expected to store 1
        // minus the stored value.
        QTest::mouseClick(GetParam() == 0 ? others : same, Qt::LeftButton);
        expectEnabled(GetParam() == 0, "after the other choice");
        Press(&dialog, 1);
    });
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(g_settings.nFolder, 1 - GetParam());
}

INSTANTIATE_TEST_SUITE_P(StoredChoice, FolderChoiceTest, ::testing::Values(0, 1),
                         [](const auto& info) { return "nFolder" + std::to_string(info.param); });

// Browse: the picker's folder replaces the text when chosen; cancelling leaves the text.
class BrowseTest : public OptionsTest, public ::testing::WithParamInterface<bool> {};

TEST_P(BrowseTest, PickerResultReplacesTheFolderOnlyWhenChosen) {
    const bool choose = GetParam();
    const QString picked = Path(QStringLiteral("chosen folder"));
    // The folder is made on disk, so the picker has a real folder to click.
    ASSERT_TRUE(QDir().mkpath(picked));
    g_settings.nFolder = 1;
    g_settings.strFolder = QStringLiteral("/srv/typed before");
    COptionDlg dialog;
    QString text;
    bool pickerSeen = false;
    RunOptions(dialog, [&] {
        // Registered before Browse is pressed, so that the callback runs when the modal picker
        // named "FolderDialog" opens. If the picker has no button box it is rejected, so the test
        // can still end.
        window_driver::WhenModal<QDialog>(
            [&](QDialog* picker) {
                pickerSeen = true;
                auto* tree = picker->findChild<QTreeView*>(QStringLiteral("folders"));
                EXPECT_TRUE(tree && window_driver::ClickFolder(tree, picked));
                auto* buttons = picker->findChild<QDialogButtonBox*>();
                QPushButton* press =
                    buttons ? buttons->button(choose ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)
                            : nullptr;
                if (press)
                    QTest::mouseClick(press, Qt::LeftButton);
                else
                    picker->reject();
            },
            QStringLiteral("FolderDialog"));
        Press(&dialog, 1008);
        // The text is read while the dialog is still open.
        text = Control<QLineEdit>(dialog, kGeneral, 1025)->text();
    });
    EXPECT_TRUE(pickerSeen);
    EXPECT_EQ(text, choose ? picked : QStringLiteral("/srv/typed before"));
}

INSTANTIATE_TEST_SUITE_P(PickerAnswer, BrowseTest, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "Chosen" : "Cancelled"); });

// Pictures of the dialog, saved in the build folder.
struct PictureCase {
    // The tree item to click, the page it should show, and the base name of the picture file.
    const char* item;
    int page;
    const char* file;
};

void PrintTo(const PictureCase& c, std::ostream* os) {
    *os << c.file;
}

class ScreenshotTest : public OptionsTest, public ::testing::WithParamInterface<PictureCase> {};

TEST_P(ScreenshotTest, SavesAPictureOfThePage) {
    const PictureCase& c = GetParam();
    COptionDlg dialog;
    QString path;
    QSize pictureSize;
    RunOptions(dialog, [&] {
        ASSERT_TRUE(ClickTreeItem(dialog, QString::fromLatin1(c.item)));
        EXPECT_EQ(VisiblePages(dialog), QList<int>{c.page});
        // The size in device pixels; a 400 by 300 dialog at a ratio of 2 is expected to give an
        // 800 by 600 picture.
        pictureSize = dialog.size() * dialog.devicePixelRatio();
        path = window_driver::SaveScreenshot(&dialog, QString::fromLatin1(c.file));
    });
    ASSERT_FALSE(path.isEmpty());
    // Pictures go to the screenshots folder under the build folder, named after the case with a
    // .png suffix.
    EXPECT_EQ(path, testing_support::BinaryDir() + QStringLiteral("/screenshots/") +
                        QString::fromLatin1(c.file) + QStringLiteral(".png"));
    EXPECT_GT(QFileInfo(path).size(), 0);
    const QImage picture(path);
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.size(), pictureSize);
}

INSTANTIATE_TEST_SUITE_P(Pages, ScreenshotTest,
                         ::testing::Values(PictureCase{"General", kGeneral, "options_general"},
                                           PictureCase{"TIFF format", kTiff, "options_tiff"}),
                         [](const auto& info) { return std::string(info.param.file); });

} // namespace
