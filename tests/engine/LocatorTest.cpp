// Finding Ghostscript: the driver package's ini file, the registered installations, and the
// question asked when there is none.
#include "engine/GhostscriptLocator.h"
#include "platform/Prompt.h"
#include "platform/Registry.h"
#include "tests/engine/EngineTestUtil.h"

#include <QRegularExpression>

using namespace engine_tests;
using platform::Hive;
using platform::RegKey;

namespace {

// Writes a version key with the values given (a value left out is not written).
void Register(Hive hive, const char* product, const char* version, const std::optional<QString>& dll,
              const std::optional<QString>& lib) {
    // The key is created under Software\<product>\<version>. An ASSERT in this void helper only
    // returns from the helper, so the calling test goes on after a failure here.
    RegKey key;
    const QString path =
        QStringLiteral("Software\\%1\\%2").arg(QLatin1String(product), QLatin1String(version));
    ASSERT_EQ(key.Create(hive, path), platform::ERROR_SUCCESS) << path.toStdString();
    if (dll) {
        ASSERT_EQ(key.SetString(QStringLiteral("GS_DLL"), *dll), platform::ERROR_SUCCESS);
    }
    if (lib) {
        ASSERT_EQ(key.SetString(QStringLiteral("GS_LIB"), *lib), platform::ERROR_SUCCESS);
    }
}

// The tag is the first word of the product plus the version. For example, ("GPL Ghostscript",
// "9.50") gives "/reg/GPL-9.50/libgs.so" and "/reg/GPL-9.50/lib".
void RegisterComplete(const char* product, const char* version) {
    const QString tag = QString::fromLatin1(product).section(QLatin1Char(' '), 0, 0) + QLatin1Char('-') +
                        QLatin1String(version);
    Register(Hive::LocalMachine, product, version,
             QStringLiteral("/reg/") + tag + QStringLiteral("/libgs.so"),
             QStringLiteral("/reg/") + tag + QStringLiteral("/lib"));
}

struct Located {
    bool found = false;
    QString lib;
    QString dll;
};

// Both outputs start as "stale" text, so a test can tell whether LocateGhostscript overwrote them
// or left them untouched.
Located Locate() {
    Located result;
    result.lib = QStringLiteral("stale lib");
    result.dll = QStringLiteral("stale dll");
    result.found = LocateGhostscript(result.lib, result.dll);
    return result;
}

// Questions go to the scripted prompter, which records them. prompts is declared after prompter,
// so it is destroyed first and never outlives the prompter it installed.
class Locator : public ::testing::Test {
protected:
    EngineEnvironment engine;
    platform::ScriptedPrompter prompter;
    platform::ScopedPrompter prompts{&prompter};
};

// An ini file naming an existing library takes its DLL and LIB verbatim, even though the registry
// holds version 99.99.
TEST_F(Locator, DriverIniNamingAnExistingLibraryWinsOverNewerRegisteredOne) {
    RegisterComplete("GPL Ghostscript", "99.99");
    const QString dll = engine.env().WriteFile(QStringLiteral("driver/libgs-driver.so"), "library");
    engine.WriteDriverIni(dll, QStringLiteral("/driver/lib:/driver/fonts"));
    const Located located = Locate();
    EXPECT_TRUE(located.found);
    EXPECT_EQ(located.dll, dll);
    EXPECT_EQ(located.lib, QStringLiteral("/driver/lib:/driver/fonts"));
}

// The named file does not exist, so the lookup falls through to the registered 9.50 and takes both
// of its values.
TEST_F(Locator, DriverIniNamingAMissingLibraryIsIgnored) {
    RegisterComplete("GPL Ghostscript", "9.50");
    engine.WriteDriverIni(engine.env().root() + QStringLiteral("/driver/missing.so"),
                          QStringLiteral("/driver/lib"));
    const Located located = Locate();
    EXPECT_TRUE(located.found);
    EXPECT_EQ(located.dll, QStringLiteral("/reg/GPL-9.50/libgs.so"));
    EXPECT_EQ(located.lib, QStringLiteral("/reg/GPL-9.50/lib"));
}

// Without a LIB line the search path comes back empty; neither the stale text nor the registry's
// value is used.
TEST_F(Locator, DriverIniWithoutSearchPathGivesAnEmptyOne) {
    RegisterComplete("GPL Ghostscript", "9.50");
    const QString dll = engine.env().WriteFile(QStringLiteral("driver/libgs-driver.so"), "library");
    engine.WriteDriverIni(dll, std::nullopt);
    const Located located = Locate();
    EXPECT_TRUE(located.found);
    EXPECT_EQ(located.dll, dll);
    EXPECT_TRUE(located.lib.isEmpty());
}

// 8.54 (854) beats 5.00 (500), whichever product registers it. Each value is then taken from the
// first 8.54 key that holds it: the first product's key has neither value, the second supplies
// GS_DLL, and the third supplies GS_LIB.
TEST_F(Locator, NewestVersionOfAllProductsIsChosenAndItsValuesSoughtInProductOrder) {
    RegisterComplete("AFPL Ghostscript", "5.00");
    // 8.54 under three products: AFPL's key holds neither value, Aladdin's only the library.
    Register(Hive::LocalMachine, "AFPL Ghostscript", "8.54", std::nullopt, std::nullopt);
    Register(Hive::LocalMachine, "Aladdin Ghostscript", "8.54", QStringLiteral("/aladdin/libgs.so"),
             std::nullopt);
    Register(Hive::LocalMachine, "GPL Ghostscript", "8.54", QStringLiteral("/gpl/libgs.so"),
             QStringLiteral("/gpl/lib"));
    const Located located = Locate();
    EXPECT_TRUE(located.found);
    EXPECT_EQ(located.dll, QStringLiteral("/aladdin/libgs.so"));
    EXPECT_EQ(located.lib, QStringLiteral("/gpl/lib"));
}

// 5.00 is 500 and 5.49 is 549, both under 550, so nothing is found; FindGhostscriptInRegistry with
// raw buffers agrees.
TEST_F(Locator, VersionsOlderThan550AreNotUsed) {
    RegisterComplete("AFPL Ghostscript", "5.00");
    RegisterComplete("GPL Ghostscript", "5.49");
    EXPECT_FALSE(Locate().found);
    char dll[256] = {};
    char lib[256] = {};
    EXPECT_FALSE(FindGhostscriptInRegistry(dll, lib));
}

TEST_F(Locator, ShortMinorIsReadAsTensAndLookedUpWithTwoDigits) {
    RegisterComplete("GPL Ghostscript", "8.5");
    RegisterComplete("GPL Ghostscript", "7.00");
    // 8.5 is 850, the newest; its values are sought under "8.50", which does not exist, and the
    // complete 7.00 is not taken instead.
    EXPECT_FALSE(Locate().found);
    // Once the "8.50" key exists, the newest version's lookup succeeds.
    Register(Hive::LocalMachine, "GPL Ghostscript", "8.50", QStringLiteral("/gs850/libgs.so"),
             QStringLiteral("/gs850/lib"));
    const Located located = Locate();
    EXPECT_TRUE(located.found);
    EXPECT_EQ(located.dll, QStringLiteral("/gs850/libgs.so"));
    EXPECT_EQ(located.lib, QStringLiteral("/gs850/lib"));
}

// The version is chosen from machine keys only, so 9.10 and not the user's 12.00. Its values are
// then sought in the user key first: the user's GS_DLL wins, and GS_LIB, missing there, comes from
// the machine key.
TEST_F(Locator, UserValuesWinButOnlyMachineVersionsCount) {
    RegisterComplete("GPL Ghostscript", "9.10");
    Register(Hive::CurrentUser, "GPL Ghostscript", "9.10", QStringLiteral("/user/libgs.so"), std::nullopt);
    // A version registered for the user alone is never enumerated.
    Register(Hive::CurrentUser, "GPL Ghostscript", "12.00", QStringLiteral("/user12/libgs.so"),
             QStringLiteral("/user12/lib"));
    const Located located = Locate();
    EXPECT_TRUE(located.found);
    EXPECT_EQ(located.dll, QStringLiteral("/user/libgs.so"));
    EXPECT_EQ(located.lib, QStringLiteral("/reg/GPL-9.10/lib"));
}

// The path grows from 5 characters in steps of 10 until it reaches at least 300, giving 305; only
// its first 255 characters must be returned.
TEST_F(Locator, LongSearchPathIsCutTo255Characters) {
    QString lib = QStringLiteral("/long");
    while (lib.size() < 300)
        lib += QStringLiteral(":/gs/fonts");
    Register(Hive::LocalMachine, "GPL Ghostscript", "9.20", QStringLiteral("/gs/libgs.so"), lib);
    const Located located = Locate();
    EXPECT_TRUE(located.found);
    EXPECT_EQ(located.lib, lib.left(255));
    EXPECT_EQ(located.dll, QStringLiteral("/gs/libgs.so"));
}

// The cut at 255 bytes falls inside the two-byte character. The expected result drops that
// character whole, leaving a prefix with no replacement character.
TEST_F(Locator, CutSearchPathKeepsWholeCharacters) {
    // 254 bytes, then a two-byte character across the 255-byte cut.
    const QString lib = QStringLiteral("/").repeated(254) + QStringLiteral("\u00e9/fonts");
    Register(Hive::LocalMachine, "GPL Ghostscript", "9.20", QStringLiteral("/gs/libgs.so"), lib);
    const Located located = Locate();
    EXPECT_TRUE(located.found);
    EXPECT_FALSE(located.lib.contains(QChar::ReplacementCharacter));
    EXPECT_TRUE(lib.startsWith(located.lib)) << located.lib.toStdString();
}

// The library path is read as text whatever type the value has; what is taken is bounded by the
// buffer, and a value that does not fit it with its terminator counts as missing.
TEST_F(Locator, LibraryValueOfAnotherTypeIsTakenOnlyWhenItFitsTheBuffer) {
    // An empty dll means LocateGhostscript must report nothing found.
    struct Case {
        const char* what;
        std::uint32_t type;
        QByteArray data;
        std::optional<QString> dll; // nullopt: nothing found
    } const cases[] = {
        {"binary without terminator", platform::REG_BINARY, QByteArray("/gs/libgs.so"),
         QStringLiteral("/gs/libgs.so")},
        {"binary of 255 bytes", platform::REG_BINARY, QByteArray(255, 'b'), QString(255, QLatin1Char('b'))},
        {"binary of 256 bytes", platform::REG_BINARY, QByteArray(256, 'b'), std::nullopt},
        {"binary of 300 bytes", platform::REG_BINARY, QByteArray(300, 'b'), std::nullopt},
        {"dword", platform::REG_DWORD, QByteArray("\x41\x42\x43\x44", 4), QStringLiteral("ABCD")},
    };
    // Each case gets a fresh EngineEnvironment, so registry values from the previous case do not
    // carry over.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EngineEnvironment fresh;
        Register(Hive::LocalMachine, "GPL Ghostscript", "9.20", std::nullopt, QStringLiteral("/gs/lib"));
        RegKey key;
        ASSERT_EQ(key.Open(Hive::LocalMachine, QStringLiteral("Software\\GPL Ghostscript\\9.20"),
                           platform::KEY_ALL_ACCESS),
                  platform::ERROR_SUCCESS);
        // The raw bytes are stored with the chosen type. A 255-byte value fits with its terminator
        // and is taken, while 256 bytes or more count as missing. The four dword bytes are
        // expected back as "ABCD".
        ASSERT_EQ(
            key.SetValue(QStringLiteral("GS_DLL"), c.type, c.data.constData(), std::uint32_t(c.data.size())),
            platform::ERROR_SUCCESS);
        const Located located = Locate();
        // The search path is checked only when a library was found.
        EXPECT_EQ(located.found, c.dll.has_value());
        if (c.dll) {
            EXPECT_EQ(located.dll, *c.dll);
            EXPECT_EQ(located.lib, QStringLiteral("/gs/lib"));
        }
    }
}

// Reads the real system share folder and ranks versions as major*100+minor, so "10.02.1" gives
// 1002. The test is skipped when no version folder exists.
TEST_F(Locator, SystemInstallationIsFoundWithoutSetUp) {
    const QString share = QStringLiteral("/usr/share/ghostscript");
    // Accepts digits.digits, optionally followed by more .digits groups.
    static const QRegularExpression versionName(QStringLiteral("^(\\d+)\\.(\\d+)(\\.\\d+)*$"));
    QString newest;
    int newestNumber = -1;
    int newestMajor = 0;
    for (const QString& name : QDir(share).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QRegularExpressionMatch m = versionName.match(name);
        if (!m.hasMatch())
            continue;
        const int number = m.captured(1).toInt() * 100 + m.captured(2).toInt();
        if (number > newestNumber) {
            newestNumber = number;
            newest = name;
            newestMajor = m.captured(1).toInt();
        }
    }
    if (newest.isEmpty())
        GTEST_SKIP() << "no Ghostscript installed under " << share.toStdString();
    // Removes RASTELLE_GS_SHARE for this scope, so the locator falls back to the system share
    // folder.
    const testing_support::ScopedEnv systemShare("RASTELLE_GS_SHARE", std::nullopt);
    const Located located = Locate();
    ASSERT_TRUE(located.found);
    const QString base = share + QLatin1Char('/') + newest;
    EXPECT_EQ(located.lib, base + QStringLiteral("/Resource/Init:") + base + QStringLiteral("/lib:") + share +
                               QStringLiteral("/fonts"));
    EXPECT_TRUE(located.dll.endsWith(QStringLiteral("/libgs.so.") + QString::number(newestMajor)))
        << located.dll.toStdString();
    EXPECT_TRUE(QFileInfo::exists(located.dll)) << located.dll.toStdString();
}

// Parsing reads the minor's first two digits, with a single digit counting as tens: "8.5" is 850,
// "8.541" is 854, "9." is 900 and "10" is 1000. Formatting pads the minor to two digits, so 5
// becomes "0.05".
TEST(GsVersionNames, NumbersAndKeyNames) {
    const std::pair<const char*, int> fromName[] = {
        {"8.54", 854},
        {"8.5", 850},
        {"8.541", 854},
        {"10.01", 1001},
        {"5.50", 550},
        {"10", 1000},
        {"9.", 900},
        {"", 0},
        {"10.00.0", 1000},
        // Names whose number does not fit an int are no version at all.
        {"21474836.47", 2147483647},
        {"21474836.48", 0},
        {"99999999999", 0},
        {"99999999999999999999999999999999.99", 0},
        {"zzzzzzzzzzzzzzzzzzzz", 0},
    };
    for (const auto& [name, number] : fromName)
        EXPECT_EQ(GsVersionFromKeyName(name), number) << name;
    const std::pair<int, const char*> toName[] = {
        {850, "8.50"}, {1001, "10.01"}, {550, "5.50"}, {854, "8.54"}, {1000, "10.00"}, {5, "0.05"},
    };
    for (const auto& [number, name] : toName)
        EXPECT_EQ(GsKeyNameFromVersion(number), QByteArray(name)) << number;
}

// Runs once per prompt answer. SetUp stores the links key read for the question's text and the
// download page. It also places a recording xdg-open first on PATH, so opening a page writes its
// argument to opened instead of launching anything.
class EnsureGhostscriptTest : public Locator, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        RegKey links;
        ASSERT_EQ(links.Create(Hive::CurrentUser, QStringLiteral("Software\\Quillworks\\zovodarevu\\Links")),
                  platform::ERROR_SUCCESS);
        ASSERT_EQ(links.SetString(QStringLiteral("strMakerWebSite"), QStringLiteral("www.ferrule.example")),
                  platform::ERROR_SUCCESS);
        ASSERT_EQ(links.SetString(QStringLiteral("strDriverDownloadPage"),
                                  QStringLiteral("https://www.ferrule.example/driver?x=1&y=2")),
                  platform::ERROR_SUCCESS);
        ASSERT_FALSE(WriteRecordingScript(bin + QStringLiteral("/xdg-open"), opened).isEmpty());
    }

    const QString bin = engine.env().root() + QStringLiteral("/bin");
    const QString opened = engine.env().root() + QStringLiteral("/xdg-open.txt");
    // bin and opened are declared before path, and engine belongs to the base class, so all three
    // are ready when PATH is built.
    testing_support::ScopedEnv path{"PATH", QFile::encodeName(bin) + ':' + qgetenv("PATH")};
};

// With nothing located, EnsureGhostscript returns false after exactly one question. The question's
// text takes its web site from the links key, and the owner's name shows the dialog was given that
// owner.
TEST_P(EnsureGhostscriptTest, NothingFoundAsksOnceAndOpensTheDownloadPageOnYes) {
    const int answer = GetParam();
    prompter.Answer(answer);
    QObject owner;
    owner.setObjectName(QStringLiteral("owner"));
    EXPECT_FALSE(EnsureGhostscript(&owner));
    const auto records = prompter.records();
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0].title, QStringLiteral("No Free Ferrule Driver found"));
    EXPECT_EQ(
        records[0].text,
        QStringLiteral("In order to complete the conversion, please install the Free Ferrule Driver. If you "
                       "have not download it, you can download it free from www.ferrule.example. Do you "
                       "want to download it now?"));
    EXPECT_EQ(records[0].type, unsigned(platform::MB_YESNO | platform::MB_ICONINFORMATION));
    EXPECT_EQ(records[0].ownerName, QStringLiteral("owner"));
    if (answer == platform::IDYES) {
        // The script's record may appear only after EnsureGhostscript returns, so the test polls.
        // The download page must arrive unchanged, including its "&".
        ASSERT_TRUE(WaitFor([&] { return QFileInfo::exists(opened); }));
        EXPECT_EQ(FileLines(opened),
                  QStringList{QStringLiteral("https://www.ferrule.example/driver?x=1&y=2")});
    } else {
        // On IDNO no opener runs, so no record file exists.
        EXPECT_FALSE(QFileInfo::exists(opened));
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, EnsureGhostscriptTest,
                         ::testing::Values(int(platform::IDYES), int(platform::IDNO)));

TEST_F(Locator, EnsureGhostscriptAsksNothingWhenALibraryIsFound) {
    engine.UseLibrary(FakeGhostscript());
    EXPECT_TRUE(EnsureGhostscript(nullptr));
    EXPECT_TRUE(prompter.records().isEmpty());
}

} // namespace
