// The conversion settings record and its registry persistence.
#include "settings/ConversionSettings.h"
#include "settings/SettingsTable.h"

#include "platform/Registry.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UnitHelpers.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <dlfcn.h>
#include <optional>
#include <pwd.h>
#include <unistd.h>

using namespace platform;
using testing_support::IsolatedEnvironment;
using testing_support::ReadFile;

namespace {

// Flag values that a first run is expected to store as the text "FALSE". Together with
// kNumberDefaults, bNotFirstRun and strFolder, they make up the full set of names that the
// first-run test expects to find in the key.
const char* const kFlagNames[] = {"nConvertArea", "bExplorer", "bSeparate",
                                  "bSmooth",      "bKeepTree", "bWindowMaximized"};

// One DWORD value of the settings key and the number that a first run is expected to store under
// it.
struct NumberDefault {
    const char* name;
    std::uint32_t value;
};
// Every number that a first run is expected to store as REG_DWORD. Each entry is checked for its
// type as well as its value. A window position is cast to std::uint32_t because it is stored as a
// DWORD.
const NumberDefault kNumberDefaults[] = {
    {"nFolder", 0},
    {"nFileFormat", 0},
    {"BMPnColors", 1},
    {"BMPnResolution", 150},
    {"PNGnColors", 0},
    {"PNGnResolution", 150},
    {"PCXnColors", 0},
    {"PCXnResolution", 150},
    {"EPSnLanguageLevel", 2},
    {"JPGnColors", 0},
    {"JPGnResolution", 150},
    {"JPGnQuanlity", 75},
    {"PSnLanguageLevel", 2},
    {"TIFFnColors", 0},
    {"TIFFnResolution", 150},
    {"nTimeLimitSeconds", 0},
    {"nFilesAtOnce", 0},
    {"nWindowWidth", 0},
    {"nWindowHeight", 0},
    // No place kept: the window opens centred.
    {"nWindowX", std::uint32_t(kNoWindowPosition)},
    {"nWindowY", std::uint32_t(kNoWindowPosition)},
};

// Builds the record that the tests expect after the defaults apply. It starts from a
// value-initialised ConversionSettings and sets the fields that kNumberDefaults gives a nonzero
// number: BMP colours 1, every resolution 150, quality 75 and both language levels 2. The folder
// is the environment's documents folder with a trailing slash; every other field keeps what
// ConversionSettings{} gives it.
ConversionSettings Defaults(const IsolatedEnvironment& env) {
    ConversionSettings s;
    s.strFolder = env.documentsDir() + QLatin1Char('/');
    s.BMPnColors = 1;
    s.JPGnResolution = s.BMPnResolution = s.PNGnResolution = s.PCXnResolution = s.TIFFnResolution = 150;
    s.JPGnQuanlity = 75;
    s.PSnLanguageLevel = s.EPSnLanguageLevel = 2;
    return s;
}

// Uses Create rather than Open, so that the key is made in a fresh environment. A failure is
// recorded through EXPECT_EQ, and the test goes on with the returned key.
RegKey OpenSettingsKey() {
    RegKey key;
    EXPECT_EQ(key.Create(Hive::CurrentUser, SettingsKeyPath()), ERROR_SUCCESS);
    return key;
}

// The stored text of a value and its exact size, or nothing when it is missing or no REG_SZ.
std::optional<QString> StoredText(const RegKey& key, const char* name) {
    // The first query passes a null data pointer, so it asks only for the type and the byte size.
    std::uint32_t type = REG_NONE;
    std::uint32_t size = 0;
    if (key.QueryValue(QString::fromLatin1(name), &type, nullptr, &size) != ERROR_SUCCESS || type != REG_SZ)
        return std::nullopt;
    const std::optional<QString> text = key.QueryString(QString::fromLatin1(name));
    // A REG_SZ size counts UTF-16 units plus the closing null, two bytes each. For "TRUE" that is
    // (4 + 1) * 2 = 10 bytes. Any extra bytes stored after the text would fail this check.
    EXPECT_EQ(size, std::uint32_t(text->size() + 1) * 2) << name;
    return text;
}

// A settings key as a user's earlier run would have left it, with some values of its own.
void StoreEarlierRun(const QString& marker) {
    // Every value written here differs from the defaults: bSeparate is TRUE, the folder is
    // /srv/images/, quality is 42 and the format is 3. A test can therefore tell stored values
    // that were kept from ones that were replaced. The marker text is up to the caller.
    RegKey key = OpenSettingsKey();
    key.SetString(QStringLiteral("bNotFirstRun"), marker);
    key.SetString(QStringLiteral("bSeparate"), QStringLiteral("TRUE"));
    key.SetString(QStringLiteral("strFolder"), QStringLiteral("/srv/images/"));
    key.SetDword(QStringLiteral("JPGnQuanlity"), 42);
    key.SetDword(QStringLiteral("nFileFormat"), 3);
}

TEST(ConversionSettings, FirstRunStoresEveryDefaultWithItsType) {
    IsolatedEnvironment env;
    // Resets the global, so that values left by an earlier test cannot reach the comparison.
    g_settings = ConversionSettings{};
    LoadSettings();
    EXPECT_EQ(g_settings, Defaults(env));

    RegKey key;
    ASSERT_EQ(key.Open(Hive::CurrentUser, SettingsKeyPath()), ERROR_SUCCESS);
    EXPECT_EQ(StoredText(key, "bNotFirstRun"), QStringLiteral("TRUE"));
    for (const char* flag : kFlagNames)
        EXPECT_EQ(StoredText(key, flag), QStringLiteral("FALSE")) << flag;
    EXPECT_EQ(StoredText(key, "strFolder"), env.documentsDir() + QLatin1Char('/'));
    // Collects every name that a first run should store. The set comparison at the end fails on a
    // missing name and on an extra one alike.
    QSet<QString> expectedNames = {QStringLiteral("bNotFirstRun"), QStringLiteral("strFolder")};
    for (const char* flag : kFlagNames)
        expectedNames.insert(QString::fromLatin1(flag));
    for (const NumberDefault& number : kNumberDefaults) {
        std::uint32_t type = REG_NONE;
        std::uint32_t size = 0;
        // This is an ASSERT, so a missing value stops the test before QueryDword reads a value
        // that is absent.
        ASSERT_EQ(key.QueryValue(QString::fromLatin1(number.name), &type, nullptr, &size), ERROR_SUCCESS)
            << number.name;
        EXPECT_EQ(type, std::uint32_t(REG_DWORD)) << number.name;
        EXPECT_EQ(key.QueryDword(QString::fromLatin1(number.name)), number.value) << number.name;
        expectedNames.insert(QString::fromLatin1(number.name));
    }
    // Nothing else is stored.
    QSet<QString> storedNames;
    QString name;
    // Enumerates by index until EnumValue stops returning ERROR_SUCCESS, which ends the walk after
    // the last value.
    for (std::uint32_t i = 0; key.EnumValue(i, &name) == ERROR_SUCCESS; ++i)
        storedNames.insert(name);
    EXPECT_EQ(storedNames, expectedNames);
}

// Every change of a hive puts a new file in place with rename(). This program's rename() passes
// each call on to the C library's and counts those onto the file a HiveReplacements watches.
class HiveReplacements;
// Read by the rename() override, which can run on any thread; null means that nothing is counted.
// The HiveReplacements constructor sets it and the destructor clears it, so only the most recently
// constructed watcher counts.
std::atomic<HiveReplacements*> g_watcher{nullptr};

class HiveReplacements {
public:
    // The path goes through QFile::encodeName so that it compares byte for byte with the char
    // string that the C library's rename receives.
    explicit HiveReplacements(const QString& path) : m_path(QFile::encodeName(path)) { g_watcher = this; }
    ~HiveReplacements() { g_watcher = nullptr; }
    // The number of files put in place since the last call.
    int Take() { return m_count.exchange(0); }
    // Counts only renames whose target is exactly the watched hive file. A null target, or a
    // rename onto any other file, is ignored.
    void Seen(const char* to) {
        if (to && m_path == to)
            ++m_count;
    }

private:
    QByteArray m_path;
    std::atomic<int> m_count{0};
};

// An interrupted first start must never leave the marker without the defaults: all of them, with
// the marker, go to disk in one change of the hive, and the marker is the last value written.
TEST(ConversionSettings, FirstRunWritesDefaultsAndMarkerInOneChangeMarkerLast) {
    // Runs once in a fresh environment and once over a key that an earlier run left. That key's
    // marker is "FALSE", which is not "TRUE", so it must still be treated as a first run.
    for (const bool keyExists : {false, true}) {
        SCOPED_TRACE(keyExists ? "settings key present" : "no settings key");
        IsolatedEnvironment env;
        if (keyExists)
            StoreEarlierRun(QStringLiteral("FALSE"));
        // The watcher is created after StoreEarlierRun, so the setup's own writes to the hive are
        // not counted.
        HiveReplacements replaced(env.hkcuPath());
        g_settings = ConversionSettings{};
        LoadSettings();
        // Exactly one file put in place over the hive: every default and the marker arrived in a
        // single replacement.
        EXPECT_EQ(replaced.Take(), 1);
        EXPECT_EQ(g_settings, Defaults(env));

        RegHiveData file;
        // The hive file is read straight from disk, so the test sees what was actually written
        // rather than any in-memory state.
        ASSERT_TRUE(ReadHiveFile(env.hkcuPath(), Hive::CurrentUser, &file));
        const int index = file.FindKey(SettingsKeyPath());
        ASSERT_GE(index, 0);
        const QList<RegValue>& values = file.keys[index].values;
        // One stored value per row of kSettingsTable, plus bNotFirstRun.
        ASSERT_EQ(values.size(), kSettingsTable.size() + 1); // and the first-run marker
        // The order is checked only without an earlier key. StoreEarlierRun wrote bNotFirstRun
        // first, so in that case the test does not assert where it sits in the list.
        if (!keyExists) {
            EXPECT_EQ(values.last().name, QStringLiteral("bNotFirstRun"));
        }
        EXPECT_EQ(TextOfWideData(file.keys[index].FindValue(QStringLiteral("bNotFirstRun"))->data),
                  QStringLiteral("TRUE"));

        // Saving a changed record is one change of the hive as well.
        g_settings.bSeparate = 1;
        g_settings.strFolder = QStringLiteral("/srv/out/");
        g_settings.JPGnQuanlity = 55;
        SaveSettings();
        EXPECT_EQ(replaced.Take(), 1);
    }
}

// The stored format number is bounded as it is read: a number outside the formats' codes loads as
// -1, an unusable format, so that the format code (the number plus one) never overflows.
TEST(ConversionSettings, AStoredFormatOutsideTheFormatsLoadsAsUnusable) {
    // Pairs of the stored DWORD and the int32 expected after loading. 0 and 6 are the lowest and
    // highest kept values; 7 is the first one refused. 0x7fffffff is the largest positive int32,
    // where adding one would overflow. 0x80000000 and 0xffffffff read as negative int32 values and
    // are refused too.
    const std::pair<std::uint32_t, std::int32_t> cases[] = {
        {0, 0}, {6, 6}, {7, -1}, {0x7fffffff, -1}, {0x80000000, -1}, {0xffffffff, -1},
    };
    for (const auto& [stored, loaded] : cases) {
        SCOPED_TRACE(stored);
        IsolatedEnvironment env;
        StoreEarlierRun(QStringLiteral("TRUE"));
        RegKey key = OpenSettingsKey();
        ASSERT_EQ(key.SetDword(QStringLiteral("nFileFormat"), stored), ERROR_SUCCESS);
        g_settings = ConversionSettings{};
        LoadSettings();
        EXPECT_EQ(g_settings.nFileFormat, loaded);
        // A quality of 42 from StoreEarlierRun shows that the rest of the record still loaded from
        // the stored values.
        EXPECT_EQ(g_settings.JPGnQuanlity, 42);
    }
}

// Without HOME the documents folder lies in the home folder of the user database; a user without
// an existing home gets the system's temporary folder (the unprivileged case runs in the
// end-to-end tests).
TEST(ConversionSettings, WithoutHomeTheDefaultFolderComesFromTheUserDatabase) {
    IsolatedEnvironment env;
    // HOME is unset only for the lifetime of this object.
    testing_support::ScopedEnv home("HOME", std::nullopt);
    const passwd* user = ::getpwuid(::getuid());
    ASSERT_NE(user, nullptr);
    const QString userHome = QFile::decodeName(user->pw_dir);
    // Mirrors the expected choice. Where pw_dir exists as a folder, "/Documents/" is appended to
    // it; otherwise the result is the temporary folder followed by a slash.
    const QString expected = QFileInfo(userHome).isDir() ? userHome + QStringLiteral("/Documents/")
                                                         : QDir::tempPath() + QLatin1Char('/');
    ApplyDefaultSettings();
    EXPECT_EQ(g_settings.strFolder, expected);
    EXPECT_FALSE(g_settings.strFolder.startsWith(QStringLiteral("//")));
}

// One stored form of the first-run marker. A nullopt marker means that the value is deleted.
// firstRun says whether loading must replace the stored values with the defaults.
struct MarkerCase {
    const char* what;
    std::optional<QString> marker;
    bool firstRun;
};

// Lets gtest print a case by its name instead of by its bytes.
void PrintTo(const MarkerCase& c, std::ostream* os) {
    *os << c.what;
}

class FirstRunMarker : public ::testing::TestWithParam<MarkerCase> {};

TEST_P(FirstRunMarker, DecidesWhetherStoredValuesAreKept) {
    IsolatedEnvironment env;
    const MarkerCase& c = GetParam();
    // In the Missing case an empty marker is written here and then deleted just below. The other
    // earlier values stay in place, and only bNotFirstRun is absent.
    StoreEarlierRun(c.marker.value_or(QString()));
    if (!c.marker) {
        RegKey key = OpenSettingsKey();
        ASSERT_EQ(key.DeleteValue(QStringLiteral("bNotFirstRun")), ERROR_SUCCESS);
    }
    // A snapshot of the hive file's bytes. The not-first-run branch uses it to prove that loading
    // wrote nothing at all.
    const QByteArray before = ReadFile(env.hkcuPath());

    g_settings = ConversionSettings{};
    LoadSettings();

    const RegKey key = OpenSettingsKey();
    if (c.firstRun) {
        // The defaults replace what was stored, in memory and in the registry.
        EXPECT_EQ(g_settings, Defaults(env));
        EXPECT_EQ(StoredText(key, "bNotFirstRun"), QStringLiteral("TRUE"));
        EXPECT_EQ(StoredText(key, "bSeparate"), QStringLiteral("FALSE"));
        EXPECT_EQ(StoredText(key, "strFolder"), env.documentsDir() + QLatin1Char('/'));
        EXPECT_EQ(key.QueryDword(QStringLiteral("JPGnQuanlity")), 75u);
        EXPECT_EQ(key.QueryDword(QStringLiteral("nFileFormat")), 0u);
    } else {
        // The stored values are read, and loading writes nothing.
        EXPECT_EQ(g_settings.bSeparate, 1);
        EXPECT_EQ(g_settings.strFolder, QStringLiteral("/srv/images/"));
        EXPECT_EQ(g_settings.JPGnQuanlity, 42);
        EXPECT_EQ(g_settings.nFileFormat, 3);
        EXPECT_EQ(ReadFile(env.hkcuPath()), before);
    }
}

// Only "TRUE", with or without blanks, tabs or newlines around it, counts as an earlier run. Other
// letter cases, "1", an empty text and a missing value all lead to a first run.
INSTANTIATE_TEST_SUITE_P(Cases, FirstRunMarker,
                         ::testing::Values(MarkerCase{"Exact", QStringLiteral("TRUE"), false},
                                           MarkerCase{"BlanksAround", QStringLiteral(" TRUE "), false},
                                           MarkerCase{"TabAndNewline", QStringLiteral("\tTRUE\n"), false},
                                           MarkerCase{"LowerCase", QStringLiteral("true"), true},
                                           MarkerCase{"Capitalised", QStringLiteral("True"), true},
                                           MarkerCase{"Digit", QStringLiteral("1"), true},
                                           MarkerCase{"Empty", QString(), true},
                                           MarkerCase{"Missing", std::nullopt, true}),
                         [](const ::testing::TestParamInfo<MarkerCase>& info) {
                             // The case's name becomes the suffix of the test name, for example
                             // Cases/FirstRunMarker.DecidesWhetherStoredValuesAreKept/Exact.
                             return std::string(info.param.what);
                         });

TEST(ConversionSettings, OnlyTheTextTrueReadsAsASetFlag) {
    struct StoredFlag {
        std::optional<QString> text; // nullopt: stored as the number 1
        int expected;
    };
    // The letters must be exactly "TRUE", with whitespace allowed around them. Any other text
    // reads 0, and so does a flag stored as the DWORD 1.
    const StoredFlag cases[] = {
        {QStringLiteral("TRUE"), 1},
        {QStringLiteral("  TRUE\t"), 1},
        {QStringLiteral("True"), 0},
        {QStringLiteral("1"), 0},
        {QStringLiteral("true"), 0},
        {QStringLiteral("FALSE"), 0},
        {QString(), 0},
        {std::nullopt, 0},
    };
    for (const StoredFlag& c : cases) {
        SCOPED_TRACE(c.text.value_or(QStringLiteral("<dword 1>")).toStdString());
        IsolatedEnvironment env;
        StoreEarlierRun(QStringLiteral("TRUE"));
        RegKey key = OpenSettingsKey();
        // bExplorer is used because StoreEarlierRun does not write it, so the only bExplorer value
        // is the one this case stores.
        if (c.text)
            ASSERT_EQ(key.SetString(QStringLiteral("bExplorer"), *c.text), ERROR_SUCCESS);
        else
            ASSERT_EQ(key.SetDword(QStringLiteral("bExplorer"), 1), ERROR_SUCCESS);
        g_settings = ConversionSettings{};
        LoadSettings();
        EXPECT_EQ(g_settings.bExplorer, c.expected);
    }
}

TEST(ConversionSettings, AMissingFlagReadsFalseAndAMissingNumberKeepsItsField) {
    IsolatedEnvironment env;
    StoreEarlierRun(QStringLiteral("TRUE"));
    RegKey key = OpenSettingsKey();
    ASSERT_EQ(key.DeleteValue(QStringLiteral("bSeparate")), ERROR_SUCCESS);
    g_settings = ConversionSettings{};
    // The fields are made nonzero before loading, so the test can tell a field that loading reset
    // from one that it kept.
    g_settings.bSeparate = 1;
    g_settings.bSmooth = 1; // a value added later, missing from the earlier run's record
    g_settings.TIFFnResolution = 300;
    LoadSettings();
    EXPECT_EQ(g_settings.bSeparate, 0);
    EXPECT_EQ(g_settings.bSmooth, 0);
    EXPECT_EQ(g_settings.TIFFnResolution, 300);
}

// A value that a later release adds takes its default where a record of an earlier release lacks
// it; a value of the first release that is missing keeps its field.
TEST(ConversionSettings, AValueAddedLaterTakesItsDefaultWhenMissing) {
    using namespace settings_rows;
    using S = ConversionSettings;
    // A table of its own, passed to LoadSettings. The bExplorer and TIFF rows are added later and
    // missing, so they expect their defaults, 1 and 204. The JPGnQuanlity row is added later but
    // stored as 42, which wins over its default of 10. The PNG row is missing but not added later,
    // so its field keeps 300.
    const SettingRow table[] = {
        AddedLater(Flag("bExplorer", &S::bExplorer, 1)),
        AddedLater(Number("TIFFnResolution", &S::TIFFnResolution, 204, kResolutionRange)),
        AddedLater(Number("JPGnQuanlity", &S::JPGnQuanlity, 10, kQualityRange)),
        Number("PNGnResolution", &S::PNGnResolution, 150, kResolutionRange),
    };
    IsolatedEnvironment env;
    StoreEarlierRun(QStringLiteral("TRUE")); // JPGnQuanlity 42, no bExplorer, TIFF or PNG value
    g_settings = ConversionSettings{};
    g_settings.TIFFnResolution = 300;
    g_settings.PNGnResolution = 300;
    LoadSettings(table);
    EXPECT_EQ(g_settings.bExplorer, 1);
    EXPECT_EQ(g_settings.TIFFnResolution, 204);
    EXPECT_EQ(g_settings.JPGnQuanlity, 42);
    EXPECT_EQ(g_settings.PNGnResolution, 300);
}

TEST(ConversionSettings, QualityIsZeroWhenItsValueIsDeleted) {
    IsolatedEnvironment env;
    g_settings = ConversionSettings{};
    // The first run stores every default, including 150 for every resolution.
    LoadSettings(); // first run: every value stored
    RegKey key = OpenSettingsKey();
    ASSERT_EQ(key.DeleteValue(QStringLiteral("JPGnQuanlity")), ERROR_SUCCESS);
    // After the value is deleted, the reset just before leaves JPGnQuanlity at its
    // ConversionSettings{} value. Keeping that field therefore yields 0, not the default of 75.
    // JPGnResolution still reads the stored 150.
    g_settings = ConversionSettings{};
    LoadSettings();
    EXPECT_EQ(g_settings.JPGnQuanlity, 0);
    EXPECT_EQ(g_settings.JPGnResolution, 150);
}

TEST(ConversionSettings, NumbersAreReadAsFourBytesWhateverTheirType) {
    struct StoredNumber {
        const char* what;
        std::uint32_t type;
        QByteArray data;
        std::int32_t expected; // the field was 0 before loading
    } const cases[] = {
        {"dword", REG_DWORD, QByteArray("\x2c\x01\x00\x00", 4), 300},
        {"four binary bytes", REG_BINARY, QByteArray("\x58\x02\x00\x00", 4), 600},
        {"one-character text", REG_SZ, QByteArray("7\0\0\0", 4), 0x37},
        {"eight binary bytes", REG_BINARY, QByteArray(8, '\x01'), 0},
        {"longer text", REG_SZ,
         QByteArray("7\0"
                    "2\0\0\0",
                    6),
         0},
    };
    for (const StoredNumber& c : cases) {
        SCOPED_TRACE(c.what);
        IsolatedEnvironment env;
        StoreEarlierRun(QStringLiteral("TRUE"));
        RegKey key = OpenSettingsKey();
        // Writes the raw bytes under the given type, bypassing the typed setters.
        ASSERT_EQ(key.SetValue(QStringLiteral("PNGnResolution"), c.type, c.data.constData(),
                               std::uint32_t(c.data.size())),
                  ERROR_SUCCESS);
        g_settings = ConversionSettings{};
        LoadSettings();
        EXPECT_EQ(g_settings.PNGnResolution, c.expected);
    }
}

TEST(ConversionSettings, ALongFolderLoadsWhole) {
    IsolatedEnvironment env;
    StoreEarlierRun(QStringLiteral("TRUE"));
    // A folder of 250 characters: one slash, 248 letters and a closing slash. It must load without
    // being cut short.
    const QString folder = QLatin1Char('/') + QString(248, QLatin1Char('f')) + QLatin1Char('/');
    ASSERT_EQ(folder.size(), 250);
    RegKey key = OpenSettingsKey();
    ASSERT_EQ(key.SetString(QStringLiteral("strFolder"), folder), ERROR_SUCCESS);
    g_settings = ConversionSettings{};
    LoadSettings();
    EXPECT_EQ(g_settings.strFolder, folder);
}

TEST(ConversionSettings, ConvertAreaSurvivesLoadAndSave) {
    IsolatedEnvironment env;
    StoreEarlierRun(QStringLiteral("TRUE"));
    RegKey key = OpenSettingsKey();
    // Stored as the flag text "TRUE", which is expected to read back as 1.
    ASSERT_EQ(key.SetString(QStringLiteral("nConvertArea"), QStringLiteral("TRUE")), ERROR_SUCCESS);
    g_settings = ConversionSettings{};
    LoadSettings();
    EXPECT_EQ(g_settings.nConvertArea, 1);
    SaveSettings();
    EXPECT_EQ(StoredText(key, "nConvertArea"), QStringLiteral("TRUE"));
    // Saving wrote back the loaded quality of 42, not a default.
    EXPECT_EQ(key.QueryDword(QStringLiteral("JPGnQuanlity")), 42u);
}

TEST(ConversionSettings, ARegistryThatCannotBeWrittenGivesTheDefaults) {
    IsolatedEnvironment env;
    // A folder where the hive file should be: nothing can be read or stored.
    ASSERT_TRUE(QDir().mkpath(env.hkcuPath()));
    g_settings = ConversionSettings{};
    // Values unlike the defaults, so that the comparison below shows they were replaced.
    g_settings.JPGnQuanlity = 5;
    g_settings.strFolder = QStringLiteral("/somewhere/");
    LoadSettings();
    EXPECT_EQ(g_settings, Defaults(env));
    RegKey key;
    // ERROR_FILE_NOT_FOUND shows that nothing was stored anywhere.
    EXPECT_EQ(key.Open(Hive::CurrentUser, SettingsKeyPath()), ERROR_FILE_NOT_FOUND);
}

TEST(ConversionSettings, SaveAndLoadRoundTripEveryField) {
    IsolatedEnvironment env;
    ConversionSettings changed;
    changed.nConvertArea = 1;
    changed.nFolder = 1;
    changed.nFileFormat = int(OutputFormat::Eps);
    // A space and a non-ASCII letter check that the text survives the round trip through the
    // registry.
    changed.strFolder = QStringLiteral("/srv/Bilder für alle/");
    changed.bExplorer = 1;
    changed.bSeparate = 1;
    changed.JPGnResolution = 72;
    changed.JPGnColors = 1;
    changed.JPGnQuanlity = 100;
    changed.BMPnResolution = 96;
    changed.BMPnColors = 6;
    changed.PNGnResolution = 600;
    changed.PNGnColors = 3;
    changed.PCXnResolution = 10000;
    changed.PCXnColors = 5;
    changed.TIFFnResolution = 204;
    changed.TIFFnColors = 7;
    changed.PSnLanguageLevel = 3;
    changed.EPSnLanguageLevel = 1;
    changed.bSmooth = 1;

    g_settings = changed;
    SaveSettings();
    RegKey key = OpenSettingsKey();
    // Saving leaves the first-run marker alone.
    std::uint32_t size = 0;
    // With null type and data pointers, QueryValue only asks whether the value exists.
    EXPECT_EQ(key.QueryValue(QStringLiteral("bNotFirstRun"), nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(StoredText(key, "bSeparate"), QStringLiteral("TRUE"));
    EXPECT_EQ(StoredText(key, "bSmooth"), QStringLiteral("TRUE"));
    EXPECT_EQ(key.QueryDword(QStringLiteral("TIFFnColors")), 7u);

    // The marker is set by hand, so the next load treats the key as an earlier run and reads it
    // instead of writing the defaults.
    ASSERT_EQ(key.SetString(QStringLiteral("bNotFirstRun"), QStringLiteral("TRUE")), ERROR_SUCCESS);
    g_settings = ConversionSettings{};
    LoadSettings();
    EXPECT_EQ(g_settings, changed);
}

} // namespace

// This definition of rename is made in the test program, and the comment above HiveReplacements
// says that each rename() call reaches it. RTLD_NEXT finds the next definition in the search
// order, the C library's, and the static local performs that lookup once. Seen runs before the
// real rename, so an attempt is counted even if the rename then fails.
extern "C" int rename(const char* from, const char* to) noexcept {
    using Rename = int (*)(const char*, const char*);
    static const auto real = reinterpret_cast<Rename>(::dlsym(RTLD_NEXT, "rename"));
    if (HiveReplacements* watcher = g_watcher.load())
        watcher->Seen(to);
    return real(from, to);
}
