// The REGEDIT4 text form of a hive: what is written, what is read back, what is refused.
#include "platform/RegFile.h"

#include "tests/support/UnitHelpers.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

// The same root name is passed to both FormatRegFile and ParseRegFile. A key line must name
// exactly this root: the RootNameAsPrefix case shows that a longer name starting with it is
// refused.
const QString kRoot = QStringLiteral("HKEY_CURRENT_USER");

// Each int is narrowed to char, so a value such as 0xff keeps its bit pattern in the byte array.
QByteArray Bytes(std::initializer_list<int> values) {
    QByteArray data;
    for (int v : values)
        data += char(v);
    return data;
}

// WideStringData yields UTF-16LE with one terminator; for example, "root text" becomes (9 + 1) * 2
// = 20 bytes.
RegValue Text(const QString& name, const QString& text, std::uint32_t type = REG_SZ) {
    return RegValue{name, type, WideStringData(text)};
}

// A hive holding every kind of value the registry keeps.
RegHiveData EveryKindOfValue() {
    RegHiveData hive;
    // EnsureKey returns the index of the key in hive.keys, making the key when it is missing.
    RegKeyData& key = hive.keys[hive.EnsureKey(QStringLiteral("Software\\Quillworks\\zovodarevu"))];
    QByteArray blob;
    for (int i = 0; i < 100; ++i)
        blob += char(i * 7);
    // The default value (empty name), quotes and backslashes in a text and in a name, non-ASCII
    // and a character outside the BMP, a line break, empty binary data and an empty text are all
    // covered here.
    key.values = {
        Text(QString(), QStringLiteral("the default value")),
        Text(QStringLiteral("Quoted"), QStringLiteral("say \"hi\" to C:\\dir\\ and \\\\server")),
        Text(QStringLiteral("Unicode"), QStringLiteral("Grüße – 日本語 𝄞")),
        Text(QStringLiteral("TwoLines"), QStringLiteral("first line\nsecond line")),
        Text(QStringLiteral("Expandable"), QStringLiteral("%HOME%/Documents"), REG_EXPAND_SZ),
        RegValue{QStringLiteral("Number"), REG_DWORD, Bytes({0x78, 0x56, 0x34, 0x12})},
        RegValue{QStringLiteral("Blob"), REG_BINARY, blob},
        RegValue{QStringLiteral("EmptyBlob"), REG_BINARY, QByteArray()},
        RegValue{QStringLiteral("MultiText"), 7, Bytes({'a', 0, 'b', 0, 0, 0, 0, 0})},
        Text(QStringLiteral("we\"ird\\name = [x]"), QStringLiteral("")),
    };
    // A key with no values must still be written as a key line of its own, or the round trip would
    // lose it.
    hive.EnsureKey(QStringLiteral("Software\\Quillworks\\zovodarevu\\Empty subkey"));
    return hive;
}

TEST(RegFile, EveryValueTypeSurvivesAFormatAndParseRoundTrip) {
    const RegHiveData hive = EveryKindOfValue();
    const QByteArray text = FormatRegFile(hive, kRoot);

    // The header is followed by a bare LF, so the writer emits LF line ends only.
    EXPECT_TRUE(text.startsWith("REGEDIT4\n"));
    EXPECT_TRUE(text.contains("\n[HKEY_CURRENT_USER\\Software\\Quillworks\\zovodarevu]\n"));
    EXPECT_TRUE(text.contains("\n@=\"the default value\"\n"));
    // Inside a quoted text a quote becomes \" and a backslash becomes \\. So the two backslashes
    // before "server" become four in the file.
    EXPECT_TRUE(text.contains("\n\"Quoted\"=\"say \\\"hi\\\" to C:\\\\dir\\\\ and \\\\\\\\server\"\n"));
    // Non-ASCII text goes into the quoted form as raw UTF-8, not as escapes.
    EXPECT_TRUE(text.contains(QStringLiteral("\n\"Unicode\"=\"Grüße – 日本語 𝄞\"\n").toUtf8()));
    // A text holding a line break cannot be written as a quoted text.
    EXPECT_TRUE(text.contains("\n\"TwoLines\"=hex(1):"));
    // An expandable text is written in hex(2) form even though it holds no line break.
    EXPECT_TRUE(text.contains("\n\"Expandable\"=hex(2):"));
    // DWORD data is little-endian: the bytes 78 56 34 12 are written as dword:12345678.
    EXPECT_TRUE(text.contains("\n\"Number\"=dword:12345678\n"));
    EXPECT_TRUE(text.contains("\n\"MultiText\"=hex(7):61,00,62,00,00,00,00,00\n"));
    // A long binary value goes on over continuation lines, none of them too long.
    EXPECT_TRUE(text.contains("\n\"Blob\"=hex:00,07,0e,"));
    // A continuation is a comma, a backslash, a newline and an indent of two spaces.
    EXPECT_TRUE(text.contains(",\\\n  "));
    // The 80-byte limit applies to every line, continuation lines included.
    for (const QByteArray& line : text.split('\n'))
        EXPECT_LE(line.size(), 80) << line.constData();

    RegHiveData parsed;
    QString error;
    ASSERT_TRUE(ParseRegFile(text, kRoot, &parsed, &error)) << error.toStdString() << "\n"
                                                            << text.constData();
    // The parsed hive must equal the original in key order, names, types and exact data bytes.
    EXPECT_TRUE(parsed == hive);
    // Writing what was read gives the same text again.
    EXPECT_EQ(FormatRegFile(parsed, kRoot), text);
}

TEST(RegFile, HandWrittenTextIsDecodedToWideValues) {
    // The text opens with a UTF-8 BOM and uses CRLF line ends, with a comment line and a blank
    // line. The parser must accept all of these.
    const QByteArray text = "\xEF\xBB\xBF"
                            "REGEDIT4\r\n"
                            "; a comment\r\n"
                            "\r\n"
                            "[HKEY_CURRENT_USER\\Software\\Test]\r\n"
                            "@=\"root text\"\r\n"
                            "\"Path\"=\"C:\\\\Program Files\\\\\\\"x\\\"\"\r\n"
                            "\"Count\"=dword:0000002a\r\n"
                            "\"Env\"=hex(2):25,48,4f,4d,45,25,00\r\n"
                            "\"Bytes\"=hex:01,02,\\\r\n"
                            "  03,ff\r\n";
    RegHiveData hive;
    QString error;
    ASSERT_TRUE(ParseRegFile(text, kRoot, &hive, &error)) << error.toStdString();
    const int index = hive.FindKey(QStringLiteral("Software\\Test"));
    ASSERT_GE(index, 0);
    const RegKeyData& key = hive.keys[index];

    const RegValue* root = key.FindValue(QString());
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->type, std::uint32_t(REG_SZ));
    EXPECT_EQ(root->data, WideStringData(QStringLiteral("root text")));
    // Wide data: UTF-16LE with exactly one terminator.
    EXPECT_EQ(root->data.size(), (9 + 1) * 2);

    const RegValue* path = key.FindValue(QStringLiteral("Path"));
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(TextOfWideData(path->data), QStringLiteral("C:\\Program Files\\\"x\""));

    const RegValue* count = key.FindValue(QStringLiteral("Count"));
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->type, std::uint32_t(REG_DWORD));
    // dword:0000002a is stored as four little-endian bytes, low byte first.
    EXPECT_EQ(count->data, Bytes({0x2a, 0, 0, 0}));

    const RegValue* env = key.FindValue(QStringLiteral("Env"));
    ASSERT_NE(env, nullptr);
    EXPECT_EQ(env->type, std::uint32_t(REG_EXPAND_SZ));
    // The hex(2) bytes in the file are single-byte text. The stored data is the wide form of that
    // text, not the bytes as written.
    EXPECT_EQ(env->data, WideStringData(QStringLiteral("%HOME%")));

    const RegValue* bytes = key.FindValue(QStringLiteral("Bytes"));
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(bytes->type, std::uint32_t(REG_BINARY));
    // The continuation line's leading spaces are skipped, and its bytes are appended to those of
    // the line before.
    EXPECT_EQ(bytes->data, Bytes({0x01, 0x02, 0x03, 0xff}));
}

// Both key lines name one key in different case. The second "FOLDER" line replaces the data of
// "Folder" but keeps the first spelling of its name.
TEST(RegFile, KeyAndValueNamesCompareWithoutCase) {
    const QByteArray text = "REGEDIT4\n"
                            "[HKEY_CURRENT_USER\\Software\\Quillworks]\n"
                            "\"Folder\"=\"first\"\n"
                            "[hkey_current_user\\SOFTWARE\\quillworks]\n"
                            "\"FOLDER\"=\"second\"\n"
                            "\"Other\"=dword:00000001\n";
    RegHiveData hive;
    ASSERT_TRUE(ParseRegFile(text, kRoot, &hive));
    // One key (and its parent), one value under the first spelling, holding the last data.
    ASSERT_EQ(hive.keys.size(), 2);
    const int index = hive.FindKey(QStringLiteral("software\\QUILLWORKS"));
    ASSERT_GE(index, 0);
    EXPECT_EQ(hive.keys[index].path, QStringLiteral("Software\\Quillworks"));
    ASSERT_EQ(hive.keys[index].values.size(), 2);
    const RegValue* folder = hive.keys[index].FindValue(QStringLiteral("folder"));
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(folder->name, QStringLiteral("Folder"));
    EXPECT_EQ(TextOfWideData(folder->data), QStringLiteral("second"));
}

// Parsing replaces whatever the hive held, so the "left over" key is gone. Empty text and blank
// lines pass without a header, although a header is required once a key or value line appears.
TEST(RegFile, EmptyTextIsAnEmptyHive) {
    for (const QByteArray& text : {QByteArray(), QByteArray("\n\n"), QByteArray("REGEDIT4\n")}) {
        RegHiveData hive;
        hive.EnsureKey(QStringLiteral("left over"));
        EXPECT_TRUE(ParseRegFile(text, kRoot, &hive)) << text.constData();
        EXPECT_TRUE(hive.keys.isEmpty()) << text.constData();
    }
}

// `what` names the case: PrintTo shows it, and the lambda at the end turns it into the test name.
struct RefusedText {
    const char* what;
    QByteArray text;
};

// This lets gtest print a failing parameter by its name rather than as a raw byte dump.
void PrintTo(const RefusedText& c, std::ostream* os) {
    *os << c.what;
}

class RegFileRefuses : public ::testing::TestWithParam<RefusedText> {};

// A refused text must also leave a non-empty error message.
TEST_P(RegFileRefuses, TextThatIsNoHiveOfThisRoot) {
    RegHiveData hive;
    QString error;
    EXPECT_FALSE(ParseRegFile(GetParam().text, kRoot, &hive, &error)) << GetParam().text.constData();
    EXPECT_FALSE(error.isEmpty());
}

// A valid header and key line, used as a prefix by the cases that only test a value line.
const QByteArray kKey = "REGEDIT4\n[HKEY_CURRENT_USER\\Software]\n";

// The refused forms include other headers, deletion lines, escapes other than \" and \\, dwords
// longer than eight hex digits, one-digit hex bytes and continuations with no following line. The
// name lambda requires every `what` to be unique and a valid test-name identifier.
INSTANTIATE_TEST_SUITE_P(
    Cases, RegFileRefuses,
    ::testing::Values(
        RefusedText{"NoHeader", "[HKEY_CURRENT_USER\\Software]\n\"a\"=\"b\"\n"},
        RefusedText{"OtherHeader", "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\Software]\n"},
        RefusedText{"KeyOfAnotherHive", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software]\n"},
        RefusedText{"RootNameAsPrefix", "REGEDIT4\n[HKEY_CURRENT_USERS\\Software]\n"},
        RefusedText{"UnclosedKeyLine", "REGEDIT4\n[HKEY_CURRENT_USER\\Software\n"},
        RefusedText{"EmptyKeyNamePart", "REGEDIT4\n[HKEY_CURRENT_USER\\Software\\\\Sub]\n"},
        RefusedText{"ValueBeforeFirstKey", "REGEDIT4\n\"a\"=\"b\"\n[HKEY_CURRENT_USER\\Software]\n"},
        RefusedText{"UnknownEscape", kKey + "\"a\"=\"line\\nbreak\"\n"},
        RefusedText{"UnknownEscapeInName", kKey + "\"a\\q\"=\"b\"\n"},
        RefusedText{"UnclosedText", kKey + "\"a\"=\"b\n"},
        RefusedText{"TextWithTrailingJunk", kKey + "\"a\"=\"b\" c\n"},
        RefusedText{"MissingEquals", kKey + "\"a\" \"b\"\n"}, RefusedText{"UnquotedName", kKey + "a=\"b\"\n"},
        RefusedText{"DwordNotHex", kKey + "\"a\"=dword:0000001g\n"},
        RefusedText{"DwordTooLong", kKey + "\"a\"=dword:123456789\n"},
        RefusedText{"DwordEmpty", kKey + "\"a\"=dword:\n"},
        RefusedText{"HexNotHex", kKey + "\"a\"=hex:01,zz\n"},
        RefusedText{"HexOneDigit", kKey + "\"a\"=hex:1,02\n"},
        RefusedText{"HexTypeNotHex", kKey + "\"a\"=hex(q):00\n"},
        RefusedText{"HexContinuationPastEnd", kKey + "\"a\"=hex:01,02,\\"},
        RefusedText{"HexContinuationIntoNothing", kKey + "\"a\"=hex:01,02,\\\n"},
        RefusedText{"UnknownValueKind", kKey + "\"a\"=qword:01\n"},
        RefusedText{"KeyDeletionLine", "REGEDIT4\n[-HKEY_CURRENT_USER\\Software]\n"},
        RefusedText{"ValueDeletionLine", kKey + "\"a\"=-\n"},
        RefusedText{"DefaultValueDeletionLine", kKey + "@=-\n"}),
    [](const ::testing::TestParamInfo<RefusedText>& info) { return std::string(info.param.what); });

} // namespace
