// Ini files read by the rules of the Windows profile functions.
#include "platform/Ini.h"

#include "tests/support/TestSupport.h"
#include "tests/support/UnitHelpers.h"

#include <gtest/gtest.h>

using platform::GetPrivateProfileString;
using platform::ProfileStringFromText;

namespace {

// One lookup: the ini text, the section, the key, the default, the buffer size in characters, and
// the string expected back.
struct ProfileCase {
    const char* what;
    QByteArray text;
    QString section;
    QString key;
    QString defaultValue;
    int size;
    QString expected;
};

void PrintTo(const ProfileCase& c, std::ostream* os) {
    *os << c.what;
}

class IniLookup : public ::testing::TestWithParam<ProfileCase> {};

// copied starts at -1, so a call that never reports the count fails. The count must equal the
// length of the string returned.
TEST_P(IniLookup, FindsTheValueByTheWindowsRules) {
    const ProfileCase& c = GetParam();
    int copied = -1;
    EXPECT_EQ(ProfileStringFromText(c.text, c.section, c.key, c.defaultValue, c.size, &copied), c.expected);
    EXPECT_EQ(copied, c.expected.size());
}

// One section with two keys, shared by several cases and by the file test. The DLL value is 37
// characters long.
const QByteArray kDriverIni = "[TALLOWDriver]\n"
                              "DLL=/usr/lib/x86_64-linux-gnu/libgs.so.10\n"
                              "LIB=/usr/share/ghostscript/10.00.0/lib:/usr/share/ghostscript/fonts\n";

// The cases fix these rules. Names match without regard to case and with blanks trimmed. The byte
// order mark and CR are dropped. Only a matching pair of quotes is stripped. ';' starts a comment
// only at the start of a line. Only the first matching section is searched. An empty value beats
// the default. At most size - 1 characters come back, counted as characters and not bytes.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniLookup,
    ::testing::Values(
        ProfileCase{"Plain", kDriverIni, "TALLOWDriver", "DLL", "", 260,
                    "/usr/lib/x86_64-linux-gnu/libgs.so.10"},
        ProfileCase{"SectionAndKeyWithoutCase", kDriverIni, "tallowdriver", "lib", "", 260,
                    "/usr/share/ghostscript/10.00.0/lib:/usr/share/ghostscript/fonts"},
        ProfileCase{"BlanksAroundNamesAndValues",
                    "  [  Driver  ]  \n\t Key \t=   value with  inner  blanks  \t\n", "Driver", "KEY", "",
                    260, "value with  inner  blanks"},
        ProfileCase{"WindowsLineEndingsAndMark", "\xEF\xBB\xBF[S]\r\nK=v\r\n", "S", "K", "", 260, "v"},
        ProfileCase{"DoubleQuotesStripped", "[S]\nK=\"  quoted value \"\n", "S", "K", "", 260,
                    "  quoted value "},
        ProfileCase{"SingleQuotesStripped", "[S]\nK='quoted'\n", "S", "K", "", 260, "quoted"},
        ProfileCase{"UnmatchedQuotesKept", "[S]\nK=\"open'\n", "S", "K", "", 260, "\"open'"},
        ProfileCase{"CommentLinesSkipped", "[S]\n;K=commented\n  ; K=also\nK=real\n", "S", "K", "", 260,
                    "real"},
        ProfileCase{"SemicolonInsideAValueIsKept", "[S]\nK=a;b\n", "S", "K", "", 260, "a;b"},
        ProfileCase{"KeyInAnotherSectionIgnored", "[Other]\nK=no\n[S]\nK=yes\n", "S", "K", "", 260, "yes"},
        ProfileCase{"FirstKeyWins", "[S]\nK=first\nK=second\n", "S", "K", "", 260, "first"},
        ProfileCase{"FirstSectionWins", "[S]\nK=first\n[s]\nK=second\n", "S", "K", "", 260, "first"},
        ProfileCase{"OnlyTheFirstSectionIsSearched", "[S]\nA=1\n[S]\nK=later\n", "S", "K", "dflt", 260,
                    "dflt"},
        ProfileCase{"EmptyValueIsNotTheDefault", "[S]\nK=\n", "S", "K", "dflt", 260, ""},
        ProfileCase{"MissingKeyGivesDefault", kDriverIni, "TALLOWDriver", "GS", "fallback", 260, "fallback"},
        ProfileCase{"MissingSectionGivesDefault", kDriverIni, "Nothing", "DLL", "fallback", 260, "fallback"},
        ProfileCase{"DefaultLosesTrailingBlanksOnly", "", "S", "K", "  fall back   ", 260, "  fall back"},
        ProfileCase{"ValueCutToSizeLessOne", "[S]\nK=abcdef\n", "S", "K", "", 4, "abc"},
        ProfileCase{"DefaultCutToSizeLessOne", "", "S", "K", "defaults", 4, "def"},
        ProfileCase{"SizeOneGivesNothing", "[S]\nK=abcdef\n", "S", "K", "", 1, ""},
        ProfileCase{"SizeZeroGivesNothing", "[S]\nK=abcdef\n", "S", "K", "dflt", 0, ""},
        ProfileCase{"NonAsciiCountsCharacters", "[S]\nK=Grüße\n", "S", "K", "", 4, "Grü"}),
    [](const ::testing::TestParamInfo<ProfileCase>& info) { return std::string(info.param.what); });

// GetPrivateProfileString reads a real file with the section and key in mixed case. For a missing
// file it returns the default without its trailing blanks, so "none  " gives "none" and a count of
// 4. A size of 3 cuts it to "no". The count pointer can be left out, as the last call shows.
TEST(Ini, ReadsAFileAndFallsBackToTheDefaultWithoutOne) {
    testing_support::IsolatedEnvironment env;
    const QString path = env.WriteFile(QStringLiteral("etc/tallow.ini"), kDriverIni);
    int copied = -1;
    EXPECT_EQ(GetPrivateProfileString(QStringLiteral("tallowDRIVER"), QStringLiteral("Dll"), QString(), 260,
                                      path, &copied),
              QStringLiteral("/usr/lib/x86_64-linux-gnu/libgs.so.10"));
    EXPECT_EQ(copied, 37);

    const QString missing = env.systemDir() + QStringLiteral("/missing.ini");
    EXPECT_EQ(GetPrivateProfileString(QStringLiteral("TALLOWDriver"), QStringLiteral("DLL"),
                                      QStringLiteral("none  "), 260, missing, &copied),
              QStringLiteral("none"));
    EXPECT_EQ(copied, 4);
    EXPECT_EQ(GetPrivateProfileString(QStringLiteral("TALLOWDriver"), QStringLiteral("DLL"),
                                      QStringLiteral("none"), 3, missing),
              QStringLiteral("no"));
}

} // namespace
