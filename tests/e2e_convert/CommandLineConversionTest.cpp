// The command line end to end: page files and ranges, destinations that exist, are in use or have
// no format, sources that are missing, broken or protected by a password, usage, runs with nothing
// to convert, destinations from the settings, and a machine without Ghostscript.
#include "tests/e2e_convert/ConvertHarness.h"
#include "tests/e2e_convert/ImageHeaders.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using e2econvert::Converted;
using e2econvert::ConvertTest;
using e2econvert::Failed;
using e2econvert::ProgramEnvironment;
using e2econvert::RunResult;
using imageheaders::Describe;
using testing_support::ReadFile;

namespace {

const QString kDocument = QStringLiteral("document.pdf");

// The usage text as it reaches standard error, one "\n" after every line.
const QByteArray kUsageText = "Usage: pixolve [Option] <PDF File> [<image File>]\n"
                              "-f <page number> : First page to be converted\n"
                              "-l <page number> : Last page to be converted\n"
                              "-s               : Each page in a separate file\n"
                              "-r               : Overwrite an existing destination file without prompting "
                              "to confirm\n"
                              "-h or -?         : Print usage information\n"
                              "-i <input PDF file name>   : PDF file will be converted\n"
                              "-o <output Image file name>  : Image file will be generated\n"
                              "\n"
                              "For example      : \n"
                              "\tpixolve -i /a.pdf\n"
                              "\tpixolve -i /a.pdf -o /a.jpg\n"
                              "\tpixolve -s -i /a.pdf -o /a.jpg\n"
                              "\tpixolve -f 5 -l 8 -i /a.pdf -o /a.tif\n"
                              "\tpixolve -f 1 -l 1 -r -i /a.pdf -o /a.bmp\n";

std::optional<imageheaders::Description> DescribeFile(const QString& path) {
    return Describe(ReadFile(path));
}

// Every file below folder, hidden ones included, as sorted relative paths.
QStringList FilesBelow(const QString& folder) {
    QStringList files;
    // Directories are not listed themselves, so an empty folder such as a created but unused "out"
    // never shows up. QDir::System also lists named pipes and other special files, so a leftover
    // of any kind would be caught.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    // Sorting makes the comparison independent of the order in which the iterator walks the tree.
    // Expected lists are sorted the same way before they are compared.
    files.sort();
    return files;
}

// ---- One file per page ----

struct PageFilesCase {
    // Becomes the test's name suffix through the generator passed to INSTANTIATE_TEST_SUITE_P, so
    // it must be unique within the table and made of letters, digits and underscores.
    const char* name;
    QStringList options;
    const char* extension;
    const char* format;
    // The widths of the files _0001, _0002, ... in order. For EPS a page's bounding box tells it
    // apart: page n is 150 + 100n points wide.
    QList<int> widths;
};

// Lets googletest print a failing parameter by its name instead of dumping the struct's bytes.
void PrintTo(const PageFilesCase& c, std::ostream* os) {
    *os << c.name;
}

// Widths follow the struct's rule. EPS page 2 is 150 + 100·2 = 350 and page 3 is 450, so the
// second case also proves that numbering starts at _0001 for the first page of the range, not for
// the document's page 2.
const PageFilesCase kPageFilesCases[] = {
    {"AllPages", {"-s"}, "png", "PNG", {248, 248, 248}},
    {"SecondToThirdNumberedFromOne", {"-f", "2", "-l", "3", "-s"}, "eps", "EPS", {350, 450}},
    {"ThirdToTheEnd", {"-s", "-f", "3"}, "tif", "TIFF", {248}},
};

class PageFiles : public ConvertTest, public ::testing::WithParamInterface<PageFilesCase> {};

TEST_P(PageFiles, EachPageGoesToANumberedFileAndTheLogNamesTheFirst) {
    const PageFilesCase& c = GetParam();
    const QString source = Source(kDocument);
    const QString extension = QLatin1String(c.extension);
    const QString destination = Path(QStringLiteral("out.") + extension);

    // The case's options come first and the source and destination last, so option order varies
    // between cases ("-s" before or after "-f").
    const RunResult run = Pixolve(c.options + QStringList{"-i", source, "-o", destination});
    ASSERT_EQ(run.exitCode, 0) << run;

    // The source stays in the working folder beside the page files; Entries is compared against
    // that whole sorted list, so any extra file fails the test.
    QStringList expected{kDocument};
    for (int n = 1; n <= c.widths.size(); ++n)
        expected << QStringLiteral("out_%1.").arg(n, 4, 10, QLatin1Char('0')) + extension;
    expected.sort();
    ASSERT_EQ(Entries(), expected);
    for (int n = 1; n <= c.widths.size(); ++n) {
        const QString file = Path(QStringLiteral("out_%1.").arg(n, 4, 10, QLatin1Char('0')) + extension);
        const auto description = DescribeFile(file);
        ASSERT_TRUE(description.has_value()) << file.toStdString();
        // Each page file must hold exactly one image whose width matches its position in the
        // case's list.
        EXPECT_EQ(description->format, QString::fromLatin1(c.format));
        EXPECT_EQ(description->images, 1) << file.toStdString();
        EXPECT_EQ(description->width, c.widths[n - 1]) << file.toStdString();
    }
    // Although several files are written, a single log line is expected, and it names the first
    // page file rather than the destination given with -o.
    EXPECT_EQ(LogLines(), QStringList{Converted(source, Path(QStringLiteral("out_0001.") + extension))});
}

INSTANTIATE_TEST_SUITE_P(Ranges, PageFiles, ::testing::ValuesIn(kPageFilesCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Page ranges into one multi-page TIFF ----

struct RangeCase {
    const char* name;
    QStringList options;
    int pages;
};

void PrintTo(const RangeCase& c, std::ostream* os) {
    *os << c.name;
}

// The counts show how the options combine. "-f" alone runs to the last of the three pages. "-l"
// alone, or "-f" greater than "-l", is treated as no range and all 3 pages are written.
const RangeCase kRangeCases[] = {
    {"NoRange", {}, 3},
    {"SecondToThird", {"-f", "2", "-l", "3"}, 2},
    {"ThirdOnly", {"-f", "3", "-l", "3"}, 1},
    {"FirstAloneRunsToTheEnd", {"-f", "2"}, 2},
    {"LastAloneIsNoRange", {"-l", "2"}, 3},
    {"ReversedIsNoRange", {"-f", "3", "-l", "2"}, 3},
};

class PageRange : public ConvertTest, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(PageRange, GivesThatManyTiffPages) {
    const RangeCase& c = GetParam();
    const QString source = Source(kDocument);
    const QString destination = Path(QStringLiteral("out.tif"));

    const RunResult run = Pixolve(c.options + QStringList{"-i", source, "-o", destination});
    ASSERT_EQ(run.exitCode, 0) << run;
    const auto description = DescribeFile(destination);
    ASSERT_TRUE(description.has_value());
    EXPECT_EQ(description->format, QStringLiteral("TIFF"));
    // All pages of the range go into the one TIFF file, so its image count equals the number of
    // pages converted.
    EXPECT_EQ(description->images, c.pages);
    EXPECT_EQ(LogLines(), QStringList{Converted(source, destination)});
}

INSTANTIATE_TEST_SUITE_P(Options, PageRange, ::testing::ValuesIn(kRangeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Destinations ----

TEST_F(ConvertTest, ExistingDestinationStaysWithoutReplaceOptionAndIsReplacedWithIt) {
    const QString source = Source(kDocument);
    const QString destination = Path(QStringLiteral("out.png"));
    const QByteArray old = "the old file, not a picture";
    // Checking the returned path ties the harness's "work/out.png" to the destination the program
    // is given, so the old content sits exactly where the run writes.
    ASSERT_EQ(env.WriteFile(QStringLiteral("work/out.png"), old), destination);

    const RunResult kept = Pixolve({"-f", "1", "-l", "1", "-i", source, "-o", destination});
    // 254 is the refusal code. The log stays empty, unlike the folder case further down, where the
    // refusal is logged as a failed conversion.
    EXPECT_EQ(kept.exitCode, 254) << kept;
    // The content is compared byte for byte, so even a truncation or partial overwrite of the old
    // file would fail here.
    EXPECT_EQ(ReadFile(destination), old);
    EXPECT_TRUE(LogLines().isEmpty()) << LogLines().join('\n').toStdString();
    // The refusal says why.
    EXPECT_TRUE(kept.standardError.contains("already exists; -r replaces it")) << kept;

    // The same arguments with -r added must now succeed over the same file.
    const RunResult replaced = Pixolve({"-f", "1", "-l", "1", "-r", "-i", source, "-o", destination});
    ASSERT_EQ(replaced.exitCode, 0) << replaced;
    const auto description = DescribeFile(destination);
    ASSERT_TRUE(description.has_value());
    EXPECT_EQ(description->format, QStringLiteral("PNG"));
    EXPECT_EQ(LogLines(), QStringList{Converted(source, destination)});
    // Nothing of the run is left beside the new file.
    EXPECT_EQ(Entries(), QStringList({kDocument, QStringLiteral("out.png")}));
}

TEST_F(ConvertTest, FailedReplacementLeavesTheOldFileAsItWas) {
    QByteArray old;
    // A file holding every byte value from 0 to 255 once, so any rewrite, truncation or change of
    // content shows in the comparison.
    for (int i = 0; i < 256; ++i)
        old.append(char(i));
    // The second document is one that Ghostscript reads as having no pages, returning success.
    qsizetype linesBefore = 0;
    // Both fixtures run against the same working folder and log, one after the other.
    for (const QString& fixture : {QStringLiteral("broken.pdf"), QStringLiteral("damaged.pdf")}) {
        SCOPED_TRACE(fixture.toStdString());
        const QString source = Source(fixture);
        const QString destination = Path(QStringLiteral("out.png"));
        // The old file is written again before each fixture, so the second run starts from the
        // same content as the first.
        env.WriteFile(QStringLiteral("work/out.png"), old);

        const RunResult run = Pixolve({"-r", "-i", source, "-o", destination});
        EXPECT_EQ(run.exitCode, 254) << run;
        EXPECT_EQ(ReadFile(destination), old);
        // The log keeps the lines of earlier iterations, so only the lines added by this run, from
        // linesBefore onward, are compared.
        EXPECT_EQ(LogLines().mid(linesBefore), QStringList{Failed(source, destination)});
        // With -r the program may replace the destination, yet the folder must still hold only the
        // source and the untouched old file.
        EXPECT_EQ(Entries(), QStringList({fixture, QStringLiteral("out.png")}));
        linesBefore = LogLines().size();
        // Removing this fixture keeps the next iteration's Entries down to its own source and
        // out.png.
        QFile::remove(source);
    }
}

TEST_F(ConvertTest, DestinationInUseIsRefusedAndSaysWhy) {
    const QString source = Source(kDocument);
    // A program while it runs cannot be opened for writing, not even by root.
    const QString busy = Path(QStringLiteral("busy.png"));
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), busy));
    // The copy loses nothing but may lack the execute bit, and QProcess cannot start the file
    // without it.
    ASSERT_TRUE(QFile::setPermissions(busy, QFile::permissions(busy) | QFileDevice::ExeOwner));
    const QByteArray before = ReadFile(busy);
    QProcess running;
    // 600 seconds is far longer than the two runs below, so the file stays busy throughout; it is
    // killed explicitly afterwards.
    running.start(busy, {"600"});
    ASSERT_TRUE(running.waitForStarted(30000));
    // The first run has no -r and the second has -r. Both must be refused, so -r does not get past
    // a destination that is in use.
    for (const QStringList& replace : {QStringList{}, QStringList{"-r"}}) {
        const RunResult run = Pixolve(replace + QStringList{"-i", source, "-o", busy});
        EXPECT_EQ(run.exitCode, 254) << run;
        EXPECT_TRUE(run.standardError.contains("in use")) << run;
    }
    running.kill();
    running.waitForFinished(30000);
    // Read after the process is killed, to show that neither run changed the executable's bytes.
    EXPECT_EQ(ReadFile(busy), before);
    // A destination in use is refused before conversion and leaves no log line, unlike a folder at
    // the destination.
    EXPECT_TRUE(LogLines().isEmpty()) << LogLines().join('\n').toStdString();
}

TEST_F(ConvertTest, AFolderAtTheDestinationIsAFailedConversion) {
    const QString source = Source(kDocument);
    const QString destination = Path(QStringLiteral("out.png"));
    // A folder, not a file, is made under the name out.png.
    ASSERT_TRUE(QDir().mkdir(destination));
    for (const QStringList& replace : {QStringList{}, QStringList{"-r"}}) {
        const RunResult run = Pixolve(replace + QStringList{"-i", source, "-o", destination});
        EXPECT_EQ(run.exitCode, 254) << run;
        EXPECT_TRUE(run.standardError.contains("the destination is a folder")) << run;
        EXPECT_TRUE(QFileInfo(destination).isDir());
        // The folder must stay empty, so nothing was written into it as though it were a parent
        // directory.
        EXPECT_TRUE(QDir(destination).isEmpty());
    }
    // One failed line for each of the two runs of the loop, with -r and without it.
    EXPECT_EQ(LogLines(), QStringList({Failed(source, destination), Failed(source, destination)}));
    EXPECT_EQ(Entries(), QStringList({kDocument, QStringLiteral("out.png")}));
}

TEST_F(ConvertTest, DestinationWithoutAFormatFailsWithALogLine) {
    const QString source = Source(kDocument);
    // GIF is not among the formats the other tests write; the run must fail with 254 and a failed
    // log line.
    const QString destination = Path(QStringLiteral("out.gif"));

    const RunResult run = Pixolve({"-i", source, "-o", destination});
    EXPECT_EQ(run.exitCode, 254) << run;
    EXPECT_EQ(LogLines(), QStringList{Failed(source, destination)});
    // Only the source remains, so no file of any kind, partial or empty, was created for the
    // unsupported format.
    EXPECT_EQ(Entries(), QStringList{kDocument});
}

// ---- Sources ----

// A source that is not there, or is not a regular file: reading a pipe or a device would wait for a
// writer or never end.
struct UnusableSourceCase {
    const char* name;
    const char* source; // in the working folder, or a full path
    bool pipe;          // the source is made as a named pipe
};

void PrintTo(const UnusableSourceCase& c, std::ostream* os) {
    *os << c.name;
}

const UnusableSourceCase kUnusableSourceCases[] = {
    {"Missing", "missing.pdf", false},
    {"NamedPipe", "pipe.pdf", true},
    {"Device", "/dev/zero", false},
};

class UnusableSource : public ConvertTest, public ::testing::WithParamInterface<UnusableSourceCase> {};

TEST_P(UnusableSource, EndsWith255AndSaysSo) {
    const UnusableSourceCase& c = GetParam();
    // absoluteFilePath leaves an absolute name such as "/dev/zero" unchanged and places relative
    // names in the working folder.
    const QString source = QDir(work).absoluteFilePath(QString::fromLatin1(c.source));
    if (c.pipe) {
        // Mode 0600 lets the test user read the pipe. No writer is ever attached, so a program
        // that opened it for reading would block.
        ASSERT_EQ(::mkfifo(QFile::encodeName(source).constData(), 0600), 0);
    }
    // Taken after the pipe is made, so the pipe itself is part of the expected listing.
    const QStringList before = Entries();

    const RunResult run = Pixolve({"-i", source, "-o", Path(QStringLiteral("out.png"))});
    // Checked before the exit code: a run that blocked on the pipe or kept reading the device
    // would not have finished.
    ASSERT_TRUE(run.finished) << run;
    EXPECT_EQ(run.exitCode, 255) << run;
    // The whole of standard error must be this single line. The same text is expected for a
    // missing file, a pipe and a device.
    EXPECT_EQ(run.standardError, QByteArray("The source file doesn't exist.\n"));
    EXPECT_TRUE(LogLines().isEmpty());
    EXPECT_EQ(Entries(), before);
}

INSTANTIATE_TEST_SUITE_P(Sources, UnusableSource, ::testing::ValuesIn(kUnusableSourceCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A source or destination that Ghostscript cannot use: the run ends, the exit code is 254, standard
// error says why and the log says ", failed".
struct FailureCase {
    const char* name;
    const char* fixture;
    QStringList options;
    const char* destination; // below the working folder
    const char* loggedAs;    // the destination as the log line names it
    const char* reason;      // as standard error gives it
};

void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

// Reasons that standard error gives.
const char kNotOpened[] = "Ghostscript could not open the file as a PDF document";
// Expected for every raster and EPS destination whose parent folder is missing, and also for page
// files.
const char kNoFolder[] = "the destination folder does not exist";

// Every case runs with the prefix "-f 1 -l 1", so only one page is attempted unless the case gives
// a range of its own.
const FailureCase kFailureCases[] = {
    {"NotAPdfAtAll", "broken.pdf", {}, "out.png", "out.png", "not a PDF file"},
    // A document cut short after its header. Ghostscript reports it as read with no pages and returns
    // success.
    {"PdfWithoutItsObjects", "damaged.pdf", {}, "out.png", "out.png", kNotOpened},
    // Raster devices that cannot open their file skip the page and return success.
    {"MissingFolderPng", "document.pdf", {}, "missing/out.png", "missing/out.png", kNoFolder},
    {"MissingFolderTiff", "document.pdf", {}, "missing/out.tif", "missing/out.tif", kNoFolder},
    {"MissingFolderEps", "document.pdf", {}, "missing/out.eps", "missing/out.eps", kNoFolder},
    {"MissingFolderPages", "document.pdf", {"-s"}, "missing/p.jpg", "missing/p_0001.jpg", kNoFolder},
    // A range after the last page of the document: Ghostscript writes nothing and returns success.
    {"RangeAfterTheLastPage",
     "document.pdf",
     {"-f", "5", "-l", "6"},
     "out.tif",
     "out.tif",
     "no pages in the range: the document has 3 pages"},
};

class Failure : public ConvertTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(Failure, EndsWith254AndAFailedLogLine) {
    const FailureCase& c = GetParam();
    const QString source = Source(QString::fromLatin1(c.fixture));

    // The case's own options come last, so that a page range of its own wins.
    const RunResult run = Pixolve(QStringList{"-f", "1", "-l", "1"} + c.options +
                                  QStringList{"-i", source, "-o", Path(QString::fromLatin1(c.destination))});
    ASSERT_TRUE(run.finished) << run;
    EXPECT_EQ(run.exitCode, 254) << run;
    // The message is "pixolve: ", the source path as UTF-8, " was not converted: ", the case's
    // reason and a newline, with nothing else on standard error.
    EXPECT_EQ(run.standardError, "pixolve: " + source.toUtf8() + " was not converted: " + c.reason + "\n");
    EXPECT_EQ(LogLines(), QStringList{Failed(source, Path(QString::fromLatin1(c.loggedAs)))});
    // Nothing was written, and nothing is left over.
    EXPECT_EQ(FilesBelow(work), QStringList{QString::fromLatin1(c.fixture)});
}

INSTANTIATE_TEST_SUITE_P(Unusable, Failure, ::testing::ValuesIn(kFailureCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A protected document opens with the password in RASTELLE_PDF_PASSWORD, and only with it; the
// password is never shown, logged or written into a file.
struct PasswordCase {
    const char* name;
    // The Right case is the only one with a null reason, so it alone takes the success branch.
    const char* password; // nullptr: the variable is not set
    const char* reason;   // as standard error gives it; nullptr: the document is converted
};

void PrintTo(const PasswordCase& c, std::ostream* os) {
    *os << c.name;
}

const PasswordCase kPasswordCases[] = {
    {"None", nullptr, "This file requires a password"},
    {"Wrong", "Wr0ng-pa55word", "the password did not work"},
    {"Right", "secret", nullptr},
};

class Password : public ConvertTest, public ::testing::WithParamInterface<PasswordCase> {};

TEST_P(Password, FromTheEnvironmentOpensTheDocumentAndIsWrittenNowhere) {
    const PasswordCase& c = GetParam();
    const QString fixture = QStringLiteral("encrypted.pdf");
    const QString source = Source(fixture);
    const QString destination = Path(QStringLiteral("out.png"));
    QProcessEnvironment environment = ProgramEnvironment();
    // The variable is removed first so that a value inherited from the machine running the tests
    // cannot reach the None case.
    environment.remove(QStringLiteral("RASTELLE_PDF_PASSWORD"));
    if (c.password)
        environment.insert(QStringLiteral("RASTELLE_PDF_PASSWORD"), QString::fromLatin1(c.password));

    // Only page 1 is converted; the checks on size in the success branch rely on this.
    const RunResult run = Pixolve({"-f", "1", "-l", "1", "-i", source, "-o", destination}, environment);
    ASSERT_TRUE(run.finished) << run;
    if (c.reason) {
        EXPECT_EQ(run.exitCode, 254) << run;
        EXPECT_EQ(run.standardError,
                  "pixolve: " + source.toUtf8() + " was not converted: " + c.reason + "\n");
        EXPECT_EQ(LogLines(), QStringList{Failed(source, destination)});
        // The failure leaves only the encrypted source in the working folder.
        EXPECT_EQ(FilesBelow(work), QStringList{fixture});
    } else {
        EXPECT_EQ(run.exitCode, 0) << run;
        EXPECT_TRUE(run.standardError.isEmpty()) << run;
        EXPECT_EQ(LogLines(), QStringList{Converted(source, destination)});
        EXPECT_EQ(FilesBelow(work), QStringList({fixture, QStringLiteral("out.png")}));
        // Page 1 alone (one A4 page at 30 dpi), complete to its end chunk and decoded whole.
        const QByteArray data = ReadFile(destination);
        const auto png = imageheaders::ReadPng(data);
        ASSERT_TRUE(png.has_value());
        EXPECT_EQ(png->width, 248);
        EXPECT_EQ(png->height, 351);
        // Exactly one "IEND" in the data means a single PNG; no second image and no trailing copy
        // was appended.
        EXPECT_EQ(data.count("IEND"), 1);
        EXPECT_TRUE(data.endsWith(QByteArray::fromHex("0000000049454e44ae426082")));
        // Decoding the whole file with QImage catches corrupt image data, which the header checks
        // above would miss.
        EXPECT_EQ(QImage::fromData(data, "PNG").size(), QSize(248, 351));
    }
    // With no password there is nothing to search for, so the None case ends here.
    if (!c.password)
        return;
    const QByteArray password(c.password);
    EXPECT_FALSE(run.standardError.contains(password)) << run;
    for (const QString& line : LogLines())
        EXPECT_FALSE(line.contains(QString::fromLatin1(password))) << line.toStdString();
    // Every regular file of the test's folders: the settings, the log, the working folder.
    QDirIterator it(env.root(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    int files = 0;
    while (it.hasNext()) {
        const QString file = it.next();
        ++files;
        EXPECT_FALSE(ReadFile(file).contains(password)) << file.toStdString();
    }
    // A count of at least one shows that the search really read files and did not pass on an empty
    // walk.
    EXPECT_GT(files, 0);
}

INSTANTIATE_TEST_SUITE_P(Protected, Password, ::testing::ValuesIn(kPasswordCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Names are the user's, whatever they hold: relative paths given in the working folder reach the
// file system unchanged and the log shows them as they were given.
struct NameCase {
    const char* name;
    const char* source;
    QStringList options;
    const char* destination;
    const char* written; // the (first) file written
};

void PrintTo(const NameCase& c, std::ostream* os) {
    *os << c.name;
}

// Each name is one that Ghostscript or a shell could treat specially: percent signs as page
// formats in output names, a leading "-" as an option, a leading "@" as an argument file, a
// leading "|" as a pipe. Every one must come out as a plain file of that exact name.
const NameCase kNameCases[] = {
    {"PercentSigns", "document.pdf", {}, "100% a%d.png", "100% a%d.png"},
    {"PercentSignsInPageFiles", "document.pdf", {"-s"}, "p%s%%.png", "p%s%%_0001.png"},
    {"LeadingDashes", "-document.pdf", {}, "-out.png", "-out.png"},
    {"LeadingAtSigns", "@document.pdf", {}, "@out.png", "@out.png"},
    {"LeadingBar", "document.pdf", {}, "|out.png", "|out.png"},
    {"NonAscii", "d\u00e9j\u00e0 \u6587.pdf", {}, "\u00e9t\u00e9 \u6587.png", "\u00e9t\u00e9 \u6587.png"},
};

class Names : public ConvertTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(Names, ReachTheFileSystemUnchanged) {
    const NameCase& c = GetParam();
    const QString sourceName = QString::fromUtf8(c.source);
    const QString destination = QString::fromUtf8(c.destination);
    // The fixture is copied under the case's own name, so the program is handed a relative source
    // name that exists.
    Source(kDocument, sourceName);

    const RunResult run =
        Pixolve(c.options + QStringList{"-f", "1", "-l", "1", "-i", sourceName, "-o", destination});
    ASSERT_EQ(run.exitCode, 0) << run;
    const QString written = QString::fromUtf8(c.written);
    QStringList expected{sourceName, written};
    expected.sort();
    EXPECT_EQ(FilesBelow(work), expected);
    const auto description = DescribeFile(Path(written));
    ASSERT_TRUE(description.has_value()) << written.toStdString();
    EXPECT_EQ(description->format, QStringLiteral("PNG"));
    // The log line uses the names as given, relative and unchanged, not absolute paths.
    EXPECT_EQ(LogLines(), QStringList{Converted(sourceName, written)});
}

INSTANTIATE_TEST_SUITE_P(Files, Names, ::testing::ValuesIn(kNameCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Linux file names are bytes: names that are not UTF-8 reach the file system byte for byte, and the
// log shows them with a replacement character.
TEST_F(ConvertTest, NamesThatAreNotUtf8KeepTheirBytes) {
    const QByteArray sourceName = "r\xe9sum\xe9.pdf";
    const QByteArray destinationName = "\xff\xfe.png";
    // rename is called with raw bytes because a QString cannot hold the invalid UTF-8 of
    // sourceName; the converted fixture then exists only under those bytes.
    ASSERT_EQ(::rename(QFile::encodeName(Source(kDocument)).constData(),
                       (QFile::encodeName(work) + '/' + sourceName).constData()),
              0);
    // The shell passes the bytes that printf makes from the octal escapes as they are.
    QProcess process;
    process.setProcessEnvironment(ProgramEnvironment());
    process.setWorkingDirectory(work);
    // The program path is passed as $0 after the script, and exec replaces the shell, so the exit
    // code read below is the program's own.
    process.start(QStringLiteral("/bin/sh"),
                  {QStringLiteral("-c"),
                   QStringLiteral("exec \"$0\" -f 1 -l 1 -i \"$(printf 'r\\351sum\\351.pdf')\" -o "
                                  "\"$(printf '\\377\\376.png')\""),
                   QStringLiteral(PIXOLVE_PATH)});
    // Two minutes are allowed for the whole conversion before the test fails.
    ASSERT_TRUE(process.waitForFinished(120000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    QFile output;
    // The file is opened by its raw bytes with POSIX open, because a lookup through a QString name
    // could not reach this name.
    const int fd =
        ::open((QFile::encodeName(work) + '/' + destinationName).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0) << "no file under the name's bytes";
    // AutoCloseHandle hands the descriptor to QFile, which closes it when output goes out of
    // scope.
    ASSERT_TRUE(output.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle));
    // Only the first bytes are read, enough to see the PNG signature at the start of the file.
    EXPECT_TRUE(output.read(8).startsWith("\x89PNG"));
    // Each invalid byte appears in the log as one U+FFFD, so "r\xe9sum\xe9" shows with two
    // replacement characters.
    EXPECT_EQ(LogLines(), QStringList{Converted(QStringLiteral("r\uFFFDsum\uFFFD.pdf"),
                                                QStringLiteral("\uFFFD\uFFFD.png"))});
}

TEST_F(ConvertTest, UnknownOptionsAreIgnoredAndTheLastSourceWins) {
    const QString source = Source(kDocument);
    const QString destination = Path(QStringLiteral("out.jpg"));

    // "-x" and "-F 9" are not known options. The first -i names a missing file; if it were used
    // the run would end with 255, so exit 0 shows that the second -i replaced it.
    const RunResult run = Pixolve(
        {"-x", "-i", Path(QStringLiteral("missing.pdf")), "-F", "9", "-i", source, "-o", destination});
    ASSERT_EQ(run.exitCode, 0) << run;
    const auto description = DescribeFile(destination);
    ASSERT_TRUE(description.has_value());
    // The ".jpg" extension picks JPEG as the format.
    EXPECT_EQ(description->format, QStringLiteral("JPEG"));
    EXPECT_EQ(LogLines(), QStringList{Converted(source, destination)});
}

// ---- Usage and runs with nothing to convert ----

struct UsageCase {
    const char* name;
    QStringList arguments; // "SOURCE" and "DEST" stand for the document and a destination
};

void PrintTo(const UsageCase& c, std::ostream* os) {
    *os << c.name;
}

const UsageCase kUsageCases[] = {
    {"Help", {"-h", "-i", "SOURCE", "-o", "DEST"}},
    {"QuestionMark", {"-?"}},
    {"LoneSource", {"-i"}},
    {"DestinationWithoutValue", {"-i", "SOURCE", "-o"}},
    {"FirstPageNotANumber", {"-f", "x", "-i", "SOURCE", "-o", "DEST"}},
    {"LastPageNotANumber", {"-i", "SOURCE", "-o", "DEST", "-l", "2x"}},
};

class Usage : public ConvertTest, public ::testing::WithParamInterface<UsageCase> {};

// Arguments other than the two placeholders are copied through unchanged, in their order.
QStringList Substituted(const QStringList& arguments, const QString& source, const QString& destination) {
    QStringList result;
    for (const QString& argument : arguments)
        result << (argument == QLatin1String("SOURCE") ? source
                   : argument == QLatin1String("DEST") ? destination
                                                       : argument);
    return result;
}

TEST_P(Usage, IsPrintedAndEndsWith253ConvertingNothing) {
    const QString source = Source(kDocument);
    const RunResult run = Pixolve(Substituted(GetParam().arguments, source, Path(QStringLiteral("out.png"))));
    EXPECT_EQ(run.exitCode, 253) << run;
    // Standard error must equal the full usage text exactly, with nothing before or after it.
    EXPECT_EQ(run.standardError, kUsageText);
    EXPECT_TRUE(LogLines().isEmpty());
    // A usage run converts nothing and writes no file.
    EXPECT_EQ(Entries(), QStringList{kDocument});
}

INSTANTIATE_TEST_SUITE_P(Options, Usage, ::testing::ValuesIn(kUsageCases),
                         [](const auto& info) { return std::string(info.param.name); });

// None of these sets a source with -i, so nothing is converted. A bare name is not taken as the
// source, "--" stops -i and -o from being read as options, and page options alone do nothing.
const UsageCase kNothingCases[] = {
    {"PositionalSource", {"SOURCE"}},
    {"PositionalSourceAndDestination", {"SOURCE", "DEST"}},
    {"EverythingAfterDoubleDash", {"--", "-i", "SOURCE", "-o", "DEST"}},
    {"PagesButNoSource", {"-f", "1", "-l", "2", "-s", "-r"}},
};

class NothingToConvert : public ConvertTest, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(NothingToConvert, EndsWithZeroLeavingNoFileAndNoLogLine) {
    const QString source = Source(kDocument);
    const RunResult run = Pixolve(Substituted(GetParam().arguments, source, Path(QStringLiteral("out.png"))));
    EXPECT_EQ(run.exitCode, 0) << run;
    // A run with nothing to convert ends silently, with no usage text, unlike the usage cases
    // above.
    EXPECT_TRUE(run.standardError.isEmpty()) << run;
    EXPECT_TRUE(LogLines().isEmpty());
    EXPECT_EQ(Entries(), QStringList{kDocument});
}

INSTANTIATE_TEST_SUITE_P(Arguments, NothingToConvert, ::testing::ValuesIn(kNothingCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- No destination: the settings decide ----

struct SettingsCase {
    const char* name;
    int fileFormat;          // nFileFormat
    int folderChoice;        // nFolder
    const char* folder;      // strFolder, below the working folder
    bool separate;           // bSeparate
    const char* destination; // where the (first) file goes, below the working folder
    const char* format;
};

void PrintTo(const SettingsCase& c, std::ostream* os) {
    *os << c.name;
}

// Each format number is paired with the format the case expects the file to have. With
// folderChoice 0 the file goes beside the source and strFolder is ignored: "elsewhere" is never
// created.
const SettingsCase kSettingsCases[] = {
    {"BmpBesideTheSource", 2, 0, "elsewhere", false, "document.bmp", "BMP"},
    {"TiffInTheSettingsFolder", 1, 1, "out", false, "out/document.tif", "TIFF"},
    {"EpsInTheSettingsFolderWithSeparator", 6, 1, "out/", false, "out/document.eps", "EPS"},
    {"PngPageFilesFromTheSettings", 3, 0, "out", true, "document_0001.png", "PNG"},
};

class DestinationFromSettings : public ConvertTest, public ::testing::WithParamInterface<SettingsCase> {};

TEST_P(DestinationFromSettings, GivesFormatAndFolder) {
    const SettingsCase& c = GetParam();
    // The "out" folder must exist for the cases that write into it. FilesBelow lists files only,
    // so this empty folder never counts as an extra entry.
    QDir().mkpath(Path(QStringLiteral("out")));
    SetNumber("nFileFormat", c.fileFormat);
    SetNumber("nFolder", c.folderChoice);
    // The folder is stored as a full path below the working folder.
    SetText("strFolder", Path(QLatin1String(c.folder)));
    // bSeparate is stored as the text "TRUE" or "FALSE", not as a number like the other settings.
    SetText("bSeparate", c.separate ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
    const QString source = Source(kDocument);

    // No -o is given, so the destination comes from the settings alone.
    const RunResult run = Pixolve({"-f", "1", "-l", "1", "-i", source});
    ASSERT_EQ(run.exitCode, 0) << run;
    const QString destination = Path(QLatin1String(c.destination));
    const auto description = DescribeFile(destination);
    ASSERT_TRUE(description.has_value()) << destination.toStdString();
    EXPECT_EQ(description->format, QString::fromLatin1(c.format));
    EXPECT_EQ(LogLines(), QStringList{Converted(source, destination)});
    QStringList expected{QLatin1String(c.destination), kDocument};
    expected.sort();
    // Only the source and the one written file may exist below the working folder, and page files
    // are cut to one by "-f 1 -l 1".
    EXPECT_EQ(FilesBelow(work), expected);
}

INSTANTIATE_TEST_SUITE_P(Settings, DestinationFromSettings, ::testing::ValuesIn(kSettingsCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- No Ghostscript ----

TEST_F(ConvertTest, WithoutGhostscriptTheQuestionIsAnsweredNoAndNothingIsConverted) {
    const QString source = Source(kDocument);
    const QString destination = Path(QStringLiteral("out.png"));
    // No tallow.ini in the isolated system folder, and no installation under an empty share folder.
    const QString share = env.root() + QStringLiteral("/no-ghostscript");
    ASSERT_TRUE(QDir().mkpath(share));
    // The check runs before the program does, so the absence of the file is a precondition of the
    // test, not a result of the run.
    ASSERT_FALSE(QFileInfo::exists(env.systemDir() + QStringLiteral("/tallow.ini")));
    // A browser opened for the download would show up here.
    const QString opened = env.root() + QStringLiteral("/opened.txt");
    // The fake xdg-open appends its arguments to opened.txt; if it is ever run, the file appears.
    const QString opener = env.WriteFile(QStringLiteral("bin/xdg-open"),
                                         "#!/bin/sh\necho \"$@\" >> '" + QFile::encodeName(opened) + "'\n");
    QFile::setPermissions(opener, QFile::permissions(opener) | QFileDevice::ExeOwner);
    QProcessEnvironment environment = ProgramEnvironment();
    environment.insert(QStringLiteral("RASTELLE_GS_SHARE"), share);
    environment.insert(QStringLiteral("PATH"),
                       env.root() + QStringLiteral("/bin:") + environment.value(QStringLiteral("PATH")));

    const RunResult run = Pixolve({"-i", source, "-o", destination}, environment);
    EXPECT_EQ(run.exitCode, 254) << run;
    EXPECT_TRUE(run.standardError.startsWith("No Free Ferrule Driver found: ")) << run;
    // "[No]" shows that the download question received No as its answer, not yes.
    EXPECT_TRUE(run.standardError.contains("Do you want to download it now? [No]\n")) << run;
    EXPECT_TRUE(run.standardError.endsWith("no Ghostscript library was found; nothing was converted.\n"))
        << run;
    // No file means the opener was never run, so no download page was opened.
    EXPECT_FALSE(QFileInfo::exists(opened));
    EXPECT_TRUE(LogLines().isEmpty());
    // Only the source remains: no destination file was created and nothing was logged.
    EXPECT_EQ(Entries(), QStringList{kDocument});
}

} // namespace
