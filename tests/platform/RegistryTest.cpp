// The registry: keys and typed values with Win32 semantics, kept in one file per hive.
#include "platform/Registry.h"

#include "tests/support/TestSupport.h"
#include "tests/support/UnitHelpers.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

using namespace platform;
using testing_support::IsolatedEnvironment;
using testing_support::ReadFile;

namespace {

// Each test runs in its own IsolatedEnvironment, so this key starts absent every time.
const QString kKeyPath = QStringLiteral("Software\\Quillworks\\Test");

// Replaces a file the way another program would: a new file renamed over the old one.
void ReplaceFile(const QString& path, const QByteArray& content) {
    const QString temp = path + QStringLiteral(".other");
    QFile file(temp);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
    file.close();
    ASSERT_EQ(::rename(QFile::encodeName(temp).constData(), QFile::encodeName(path).constData()), 0);
}

// Indices are walked from 0 until the first status other than success. The walk must end on
// ERROR_NO_MORE_ITEMS and not on some other error.
QStringList EnumKeys(const RegKey& key) {
    QStringList names;
    QString name;
    std::uint32_t index = 0;
    long status;
    while ((status = key.EnumKey(index++, &name)) == ERROR_SUCCESS)
        names << name;
    EXPECT_EQ(status, long(ERROR_NO_MORE_ITEMS));
    return names;
}

// Same walk as EnumKeys, but over values.
QStringList EnumValues(const RegKey& key) {
    QStringList names;
    QString name;
    std::uint32_t index = 0;
    long status;
    while ((status = key.EnumValue(index++, &name)) == ERROR_SUCCESS)
        names << name;
    EXPECT_EQ(status, long(ERROR_NO_MORE_ITEMS));
    return names;
}

// A single Create makes A, A\B and A\B\C. `created` tells whether the last key was new.
TEST(Registry, CreateMakesEveryMissingParentAndReportsWhetherItCreated) {
    IsolatedEnvironment env;
    RegKey key;
    bool created = false;
    ASSERT_EQ(key.Create(Hive::CurrentUser, QStringLiteral("Software\\A\\B\\C"), KEY_ALL_ACCESS, &created),
              ERROR_SUCCESS);
    EXPECT_TRUE(created);
    EXPECT_TRUE(key.IsOpen());

    RegKey parent;
    ASSERT_EQ(parent.Open(Hive::CurrentUser, QStringLiteral("Software\\A")), ERROR_SUCCESS);
    // The parent lists only its direct child B, never deeper keys.
    EXPECT_EQ(EnumKeys(parent), QStringList{QStringLiteral("B")});

    // A second Create in another case finds the existing key: created is false, and the path keeps
    // the spelling of the first Create.
    ASSERT_EQ(key.Create(Hive::CurrentUser, QStringLiteral("software\\a\\b\\c"), KEY_ALL_ACCESS, &created),
              ERROR_SUCCESS);
    EXPECT_FALSE(created);
    // The key keeps the spelling it was made with.
    EXPECT_EQ(key.path(), QStringLiteral("Software\\A\\B\\C"));
    // Creating a key writes the hive file.
    EXPECT_TRUE(QFile::exists(env.hkcuPath()));
}

// A failed Open leaves the handle closed.
TEST(Registry, OpeningAMissingKeyFailsWithFileNotFound) {
    IsolatedEnvironment env;
    RegKey key;
    EXPECT_EQ(key.Open(Hive::CurrentUser, QStringLiteral("Software\\Missing")), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(key.IsOpen());
    // Looking does not make the file.
    EXPECT_FALSE(QFile::exists(env.hkcuPath()));
}

// Case is ignored, and leading, trailing and doubled backslashes are dropped before the lookup.
TEST(Registry, KeyPathsIgnoreCaseAndSurplusSeparators) {
    IsolatedEnvironment env;
    RegKey key;
    ASSERT_EQ(key.Create(Hive::CurrentUser, kKeyPath), ERROR_SUCCESS);
    ASSERT_EQ(key.SetString(QStringLiteral("v"), QStringLiteral("x")), ERROR_SUCCESS);
    for (const QString& spelling :
         {QStringLiteral("SOFTWARE\\quillworks\\TEST"), QStringLiteral("\\Software\\\\Quillworks\\Test\\")}) {
        RegKey other;
        ASSERT_EQ(other.Open(Hive::CurrentUser, spelling), ERROR_SUCCESS) << spelling.toStdString();
        EXPECT_EQ(other.QueryString(QStringLiteral("v")), QStringLiteral("x"));
    }
}

// Expected sizes for one text. "Grüße" is 5 UTF-16 units plus a terminator, giving 12 bytes; in
// UTF-8, ü and ß take two bytes each, giving 7 + 1 = 8. "𝄞" is a surrogate pair, giving 6 bytes,
// and is 4 UTF-8 bytes, giving 5.
struct TextSize {
    QString text;
    std::uint32_t wideBytes;   // UTF-16 with terminator
    std::uint32_t narrowBytes; // UTF-8 with terminator
};

// Only the text is printed, so a failing case shows the string it used.
void PrintTo(const TextSize& c, std::ostream* os) {
    ::PrintTo(c.text, os);
}

class RegistryTextSizes : public ::testing::TestWithParam<TextSize> {};

// QueryValue follows the Win32 size protocol. A null buffer reports the size needed. A buffer one
// byte short returns ERROR_MORE_DATA and sets the size needed. A large enough buffer receives the
// data, and the size is set to the bytes written.
TEST_P(RegistryTextSizes, AreInBytesWithTheTerminator) {
    IsolatedEnvironment env;
    const TextSize& c = GetParam();
    RegKey key;
    ASSERT_EQ(key.Create(Hive::CurrentUser, kKeyPath), ERROR_SUCCESS);
    ASSERT_EQ(key.SetString(QStringLiteral("Flag"), c.text), ERROR_SUCCESS);

    // No buffer: the size alone.
    std::uint32_t type = REG_NONE;
    std::uint32_t size = 0;
    ASSERT_EQ(key.QueryValue(QStringLiteral("Flag"), &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, std::uint32_t(REG_SZ));
    EXPECT_EQ(size, c.wideBytes);

    // One byte short: ERROR_MORE_DATA and the size needed.
    QByteArray buffer(qsizetype(c.wideBytes) + 8, '\x55');
    // For the empty text, wideBytes is 2, so this passes a size of 1.
    size = c.wideBytes - 1;
    EXPECT_EQ(key.QueryValue(QStringLiteral("Flag"), &type, buffer.data(), &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, c.wideBytes);

    // Room enough: the wide text with its terminator, nothing written beyond it.
    size = std::uint32_t(buffer.size());
    ASSERT_EQ(key.QueryValue(QStringLiteral("Flag"), &type, buffer.data(), &size), ERROR_SUCCESS);
    EXPECT_EQ(size, c.wideBytes);
    EXPECT_EQ(buffer.left(size), WideStringData(c.text));
    EXPECT_EQ(buffer.mid(size), QByteArray(8, '\x55'));

    // Narrow: UTF-8 with its terminator, with the same rules.
    ASSERT_EQ(key.QueryValueNarrow(QStringLiteral("Flag"), &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, c.narrowBytes);
    QByteArray narrow(qsizetype(c.narrowBytes), '\x55');
    size = c.narrowBytes - 1;
    EXPECT_EQ(key.QueryValueNarrow(QStringLiteral("Flag"), &type, narrow.data(), &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, c.narrowBytes);
    size = c.narrowBytes;
    ASSERT_EQ(key.QueryValueNarrow(QStringLiteral("Flag"), &type, narrow.data(), &size), ERROR_SUCCESS);
    EXPECT_EQ(type, std::uint32_t(REG_SZ));
    EXPECT_EQ(narrow, c.text.toUtf8() + '\0');
}

// Even an empty QString keeps its terminator: 2 wide bytes and 1 narrow byte.
INSTANTIATE_TEST_SUITE_P(Cases, RegistryTextSizes,
                         ::testing::Values(TextSize{QStringLiteral("TRUE"), 10, 5},
                                           TextSize{QStringLiteral("FALSE"), 12, 6},
                                           TextSize{QString(), 2, 1},
                                           TextSize{QStringLiteral("Grüße"), 12, 8},
                                           TextSize{QStringLiteral("𝄞"), 6, 5}));

// SetDword stores little-endian, so 0x01020304 reads back as the bytes 04 03 02 01.
TEST(Registry, DwordAndBinaryValuesAreStoredAsGiven) {
    IsolatedEnvironment env;
    RegKey key;
    ASSERT_EQ(key.Create(Hive::CurrentUser, kKeyPath), ERROR_SUCCESS);
    ASSERT_EQ(key.SetDword(QStringLiteral("Number"), 0x01020304u), ERROR_SUCCESS);
    // The blob holds zero bytes, one of them at the end. Binary data must keep its exact size,
    // with nothing added or trimmed.
    const char blob[] = {'\0', '\1', '\2', '\xff', '\0'};
    ASSERT_EQ(key.SetValue(QStringLiteral("Blob"), REG_BINARY, blob, sizeof blob), ERROR_SUCCESS);

    std::uint32_t type = REG_NONE;
    unsigned char number[4] = {};
    std::uint32_t size = sizeof number;
    ASSERT_EQ(key.QueryValue(QStringLiteral("Number"), &type, number, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, std::uint32_t(REG_DWORD));
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(number), 4), QByteArray("\x04\x03\x02\x01", 4));
    // The name lookup ignores case, so "NUMBER" finds "Number".
    EXPECT_EQ(key.QueryDword(QStringLiteral("NUMBER")), 0x01020304u);

    char out[16];
    size = sizeof out;
    // The narrow query hands non-text values back unchanged.
    ASSERT_EQ(key.QueryValueNarrow(QStringLiteral("Blob"), &type, out, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, std::uint32_t(REG_BINARY));
    EXPECT_EQ(QByteArray(out, qsizetype(size)), QByteArray(blob, sizeof blob));
}

// Setting a value in another case overwrites its data but not its name. Names match whole: a
// prefix of an existing name is not found.
TEST(Registry, ValueNamesIgnoreCaseAndKeepTheirFirstSpelling) {
    IsolatedEnvironment env;
    RegKey key;
    ASSERT_EQ(key.Create(Hive::CurrentUser, kKeyPath), ERROR_SUCCESS);
    ASSERT_EQ(key.SetString(QStringLiteral("strFolder"), QStringLiteral("/one/")), ERROR_SUCCESS);
    ASSERT_EQ(key.SetString(QStringLiteral("STRFOLDER"), QStringLiteral("/two/")), ERROR_SUCCESS);
    EXPECT_EQ(key.QueryString(QStringLiteral("strfolder")), QStringLiteral("/two/"));
    EXPECT_EQ(EnumValues(key), QStringList{QStringLiteral("strFolder")});
    std::uint32_t size = 0;
    EXPECT_EQ(key.QueryValue(QStringLiteral("strFolde"), nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
}

// Both values and subkeys enumerate in the order they were created, not sorted and not by folded
// case.
TEST(Registry, EnumerationOrderIsStableAndEndsWithNoMoreItems) {
    IsolatedEnvironment env;
    RegKey key;
    ASSERT_EQ(key.Create(Hive::CurrentUser, kKeyPath), ERROR_SUCCESS);
    for (const char* name : {"zeta", "alpha", "Mid", "beta"})
        ASSERT_EQ(key.SetDword(QString::fromLatin1(name), 1), ERROR_SUCCESS);
    for (const char* name : {"Sub2", "sub1", "Sub3"}) {
        RegKey sub;
        ASSERT_EQ(sub.Create(Hive::CurrentUser, kKeyPath + QLatin1Char('\\') + QString::fromLatin1(name)),
                  ERROR_SUCCESS);
    }
    // A grandchild under Sub2 must not show among the subkeys of the key.
    RegKey grandchild;
    ASSERT_EQ(grandchild.Create(Hive::CurrentUser, kKeyPath + QStringLiteral("\\Sub2\\Deeper")),
              ERROR_SUCCESS);

    const QStringList values = {QStringLiteral("zeta"), QStringLiteral("alpha"), QStringLiteral("Mid"),
                                QStringLiteral("beta")};
    EXPECT_EQ(EnumValues(key), values);
    EXPECT_EQ(EnumKeys(key),
              (QStringList{QStringLiteral("Sub2"), QStringLiteral("sub1"), QStringLiteral("Sub3")}));

    // Changing a value keeps its place; deleting one closes the gap; the file keeps the order.
    ASSERT_EQ(key.SetString(QStringLiteral("ALPHA"), QStringLiteral("now a text")), ERROR_SUCCESS);
    EXPECT_EQ(EnumValues(key), values);
    ASSERT_EQ(key.DeleteValue(QStringLiteral("mid")), ERROR_SUCCESS);
    const QStringList remaining = {QStringLiteral("zeta"), QStringLiteral("alpha"), QStringLiteral("beta")};
    EXPECT_EQ(EnumValues(key), remaining);
    // The hive file is read directly to show that the order is stored there, not only kept in
    // memory.
    RegHiveData file;
    ASSERT_TRUE(ReadHiveFile(env.hkcuPath(), Hive::CurrentUser, &file));
    const int index = file.FindKey(kKeyPath);
    ASSERT_GE(index, 0);
    QStringList stored;
    for (const RegValue& v : file.keys[index].values)
        stored << v.name;
    EXPECT_EQ(stored, remaining);

    QString name;
    std::uint32_t type = REG_NONE;
    // After the deletion, index 1 is alpha, and the type reported reflects its change to REG_SZ.
    ASSERT_EQ(key.EnumValue(1, &name, &type), ERROR_SUCCESS);
    EXPECT_EQ(name, QStringLiteral("alpha"));
    EXPECT_EQ(type, std::uint32_t(REG_SZ));
    // Three values and three subkeys remain, so index 3 is one past the end of each list.
    EXPECT_EQ(key.EnumValue(3, &name), ERROR_NO_MORE_ITEMS);
    EXPECT_EQ(key.EnumKey(3, &name), ERROR_NO_MORE_ITEMS);
}

// Several values in one change: the key is made when missing, the values land in the order given
// (a value already there keeps its place), and a list with one bad name stores nothing at all.
TEST(Registry, SetValuesStoresAllValuesInOneChangeOrNone) {
    IsolatedEnvironment env;
    const QString path = kKeyPath + QStringLiteral("\\Batch");
    RegKey before;
    ASSERT_EQ(before.Create(Hive::CurrentUser, kKeyPath), ERROR_SUCCESS);
    ASSERT_EQ(before.SetDword(QStringLiteral("Unrelated"), 9), ERROR_SUCCESS);

    // Text carries extra bytes after its terminator. QueryString still returns "one", so reading
    // stops at the first terminator.
    const QList<RegValue> first = {
        {QStringLiteral("Text"), REG_SZ, WideStringData(QStringLiteral("one")) + QByteArray("x\0y\0", 4)},
        {QStringLiteral("Number"), REG_DWORD, QByteArray("\x2a\0\0\0", 4)},
        {QStringLiteral("Marker"), REG_SZ, WideStringData(QStringLiteral("TRUE"))},
    };
    // The static SetValues needs no open handle and creates the Batch key when it is missing.
    ASSERT_EQ(RegKey::SetValues(Hive::CurrentUser, path, first), ERROR_SUCCESS);
    RegKey key;
    ASSERT_EQ(key.Open(Hive::CurrentUser, path), ERROR_SUCCESS);
    EXPECT_EQ(EnumValues(key), (QStringList{"Text", "Number", "Marker"}));
    EXPECT_EQ(key.QueryString(QStringLiteral("Text")), QStringLiteral("one"));
    EXPECT_EQ(key.QueryDword(QStringLiteral("Number")), 42u);
    // The value set earlier on the parent key is left alone by the batch.
    EXPECT_EQ(before.QueryDword(QStringLiteral("Unrelated")), 9u);

    // The same values again change nothing: the file is not even replaced.
    const QByteArray stored = ReadFile(env.hkcuPath());
    // A rewrite by rename gives the hive file a new inode, so an unchanged inode shows that the
    // file was not replaced.
    auto inode = [&env] {
        struct stat st {};
        ::stat(QFile::encodeName(env.hkcuPath()).constData(), &st);
        return st.st_ino;
    };
    const ino_t storedInode = inode();
    ASSERT_EQ(RegKey::SetValues(Hive::CurrentUser, path, first), ERROR_SUCCESS);
    EXPECT_EQ(inode(), storedInode);

    // NUMBER matches Number regardless of case. Its data changes in place and keeps the old name,
    // while Added goes to the end.
    const QList<RegValue> second = {
        {QStringLiteral("NUMBER"), REG_DWORD, QByteArray("\x07\0\0\0", 4)},
        {QStringLiteral("Added"), REG_SZ, WideStringData(QStringLiteral("new"))},
    };
    ASSERT_EQ(RegKey::SetValues(Hive::CurrentUser, path, second), ERROR_SUCCESS);
    EXPECT_EQ(EnumValues(key), (QStringList{"Text", "Number", "Marker", "Added"}));
    EXPECT_EQ(key.QueryDword(QStringLiteral("number")), 7u);

    const QByteArray afterSecond = ReadFile(env.hkcuPath());
    // One name with a line break makes the whole list refused, so "Fine" is not stored either.
    const QList<RegValue> bad = {
        {QStringLiteral("Fine"), REG_DWORD, QByteArray(4, '\0')},
        {QStringLiteral("bad\nname"), REG_DWORD, QByteArray(4, '\0')},
    };
    EXPECT_EQ(RegKey::SetValues(Hive::CurrentUser, path, bad), ERROR_INVALID_PARAMETER);
    // A control character in the key path is refused in the same way.
    EXPECT_EQ(RegKey::SetValues(Hive::CurrentUser, QStringLiteral("a\\b\x01"), second),
              ERROR_INVALID_PARAMETER);
    // The byte-for-byte comparison shows that neither refused call changed the file.
    EXPECT_EQ(ReadFile(env.hkcuPath()), afterSecond);
    // This shows the second batch did rewrite the file, so the equality above is not trivially
    // true.
    EXPECT_NE(stored, afterSecond);
}

// Deletion ignores case. A second delete of the same value reports ERROR_FILE_NOT_FOUND.
TEST(Registry, DeleteValueRemovesExactlyThatValue) {
    IsolatedEnvironment env;
    RegKey key;
    ASSERT_EQ(key.Create(Hive::CurrentUser, kKeyPath), ERROR_SUCCESS);
    ASSERT_EQ(key.SetDword(QStringLiteral("Keep"), 1), ERROR_SUCCESS);
    ASSERT_EQ(key.SetDword(QStringLiteral("Drop"), 2), ERROR_SUCCESS);
    EXPECT_EQ(key.DeleteValue(QStringLiteral("DROP")), ERROR_SUCCESS);
    std::uint32_t size = 0;
    EXPECT_EQ(key.QueryValue(QStringLiteral("Drop"), nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key.DeleteValue(QStringLiteral("Drop")), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key.QueryDword(QStringLiteral("Keep")), 1u);
}

// A key that still has subkeys is refused with ERROR_ACCESS_DENIED. Deleting the child first and
// then the parent succeeds, and deleting it again reports not found.
TEST(Registry, DeleteKeyRefusesAKeyWithSubkeys) {
    IsolatedEnvironment env;
    RegKey key;
    ASSERT_EQ(key.Create(Hive::CurrentUser, kKeyPath + QStringLiteral("\\Child")), ERROR_SUCCESS);
    EXPECT_EQ(RegKey::DeleteKey(Hive::CurrentUser, kKeyPath), ERROR_ACCESS_DENIED);
    RegKey check;
    EXPECT_EQ(check.Open(Hive::CurrentUser, kKeyPath + QStringLiteral("\\Child")), ERROR_SUCCESS);

    EXPECT_EQ(RegKey::DeleteKey(Hive::CurrentUser, kKeyPath + QStringLiteral("\\CHILD")), ERROR_SUCCESS);
    EXPECT_EQ(RegKey::DeleteKey(Hive::CurrentUser, kKeyPath), ERROR_SUCCESS);
    EXPECT_EQ(check.Open(Hive::CurrentUser, kKeyPath), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegKey::DeleteKey(Hive::CurrentUser, kKeyPath), ERROR_FILE_NOT_FOUND);
}

// Through a KEY_READ handle every change is refused with ERROR_ACCESS_DENIED, while reads and
// enumeration still work.
TEST(Registry, AKeyOpenedForReadingCannotBeChanged) {
    IsolatedEnvironment env;
    RegKey writer;
    ASSERT_EQ(writer.Create(Hive::CurrentUser, kKeyPath), ERROR_SUCCESS);
    ASSERT_EQ(writer.SetString(QStringLiteral("v"), QStringLiteral("before")), ERROR_SUCCESS);

    RegKey reader;
    ASSERT_EQ(reader.Open(Hive::CurrentUser, kKeyPath, KEY_READ), ERROR_SUCCESS);
    EXPECT_EQ(reader.SetString(QStringLiteral("v"), QStringLiteral("after")), ERROR_ACCESS_DENIED);
    EXPECT_EQ(reader.SetDword(QStringLiteral("n"), 1), ERROR_ACCESS_DENIED);
    EXPECT_EQ(reader.DeleteValue(QStringLiteral("v")), ERROR_ACCESS_DENIED);
    EXPECT_EQ(reader.QueryString(QStringLiteral("v")), QStringLiteral("before"));
    EXPECT_EQ(EnumValues(reader), QStringList{QStringLiteral("v")});
}

// The handle stays open after its key is deleted. Reads and writes through it report
// ERROR_KEY_DELETED.
TEST(Registry, AKeyDeletedBehindAnOpenHandleReportsKeyDeleted) {
    IsolatedEnvironment env;
    RegKey key;
    ASSERT_EQ(key.Create(Hive::CurrentUser, kKeyPath), ERROR_SUCCESS);
    ASSERT_EQ(key.SetDword(QStringLiteral("n"), 1), ERROR_SUCCESS);
    ASSERT_EQ(RegKey::DeleteKey(Hive::CurrentUser, kKeyPath), ERROR_SUCCESS);

    EXPECT_EQ(key.SetDword(QStringLiteral("n"), 2), ERROR_KEY_DELETED);
    std::uint32_t size = 0;
    EXPECT_EQ(key.QueryValue(QStringLiteral("n"), nullptr, nullptr, &size), ERROR_KEY_DELETED);
    // The write did not bring the key back.
    RegKey check;
    EXPECT_EQ(check.Open(Hive::CurrentUser, kKeyPath), ERROR_FILE_NOT_FOUND);
}

// A file that fails to parse makes the hive read as empty. The file itself is renamed to a
// .corrupt name with its bytes untouched.
TEST(Registry, AnUnparseableHiveFileIsKeptAsideAndNeverOverwritten) {
    IsolatedEnvironment env;
    const QByteArray first("REGEDIT4\n[HKEY_CURRENT_USER\\Software\nbroken \xff\x01 bytes\n");
    env.WriteFile(QStringLiteral("registry/HKCU.reg"), first);

    // Reading finds the hive empty and the file moved aside, byte for byte.
    RegKey key;
    EXPECT_EQ(key.Open(Hive::CurrentUser, QStringLiteral("Software")), ERROR_FILE_NOT_FOUND);
    const QString aside = env.hkcuPath() + QStringLiteral(".corrupt");
    ASSERT_TRUE(QFile::exists(aside));
    EXPECT_EQ(ReadFile(aside), first);
    EXPECT_FALSE(QFile::exists(env.hkcuPath()));

    // A later write starts a fresh file.
    ASSERT_EQ(key.Create(Hive::CurrentUser, kKeyPath), ERROR_SUCCESS);
    ASSERT_EQ(key.SetString(QStringLiteral("v"), QStringLiteral("fresh")), ERROR_SUCCESS);
    RegHiveData fresh;
    ASSERT_TRUE(ReadHiveFile(env.hkcuPath(), Hive::CurrentUser, &fresh));
    ASSERT_GE(fresh.FindKey(kKeyPath), 0);
    // kKeyPath has three parts, so the fresh hive holds each ancestor plus the key: three keys.
    EXPECT_EQ(fresh.keys.size(), 3);

    // A second broken file, met by a write this time, is kept too, beside the first.
    const QByteArray second("not a hive at all\n");
    env.WriteFile(QStringLiteral("registry/HKCU.reg"), second);
    EXPECT_EQ(key.SetString(QStringLiteral("v"), QStringLiteral("again")), ERROR_KEY_DELETED);
    EXPECT_EQ(ReadFile(aside), first);
    const QStringList kept =
        QDir(env.registryDir()).entryList({QStringLiteral("HKCU.reg*corrupt")}, QDir::Files | QDir::Hidden);
    ASSERT_EQ(kept.size(), 2) << kept.join(QLatin1Char(' ')).toStdString();
    QSet<QByteArray> contents;
    for (const QString& name : kept)
        contents.insert(ReadFile(QDir(env.registryDir()).filePath(name)));
    // The kept files are compared as a set, since the test does not fix the order of their names.
    EXPECT_EQ(contents, (QSet<QByteArray>{first, second}));
}

// Each access looks at the hive file afresh. Both a rename over it and an in-place rewrite must be
// seen.
TEST(Registry, ChangesMadeToTheFileByAnotherWriterAreSeen) {
    IsolatedEnvironment env;
    RegKey key;
    ASSERT_EQ(key.Create(Hive::CurrentUser, kKeyPath), ERROR_SUCCESS);
    ASSERT_EQ(key.SetString(QStringLiteral("v"), QStringLiteral("ours")), ERROR_SUCCESS);
    ASSERT_EQ(key.QueryString(QStringLiteral("v")), QStringLiteral("ours"));

    // Another program renames a new file over the hive.
    ReplaceFile(env.hkcuPath(), "REGEDIT4\n[HKEY_CURRENT_USER\\Software\\Quillworks\\Test]\n"
                                "\"v\"=\"theirs\"\n\"w\"=dword:00000007\n");
    EXPECT_EQ(key.QueryString(QStringLiteral("v")), QStringLiteral("theirs"));
    EXPECT_EQ(key.QueryDword(QStringLiteral("w")), 7u);

    // An editor rewrites it in place.
    env.WriteFile(QStringLiteral("registry/HKCU.reg"),
                  "REGEDIT4\n[HKEY_CURRENT_USER\\Software\\Quillworks\\Test]\n\"v\"=\"edited by hand\"\n");
    EXPECT_EQ(key.QueryString(QStringLiteral("v")), QStringLiteral("edited by hand"));
    // After the in-place rewrite, "w" is gone: no value survives from an earlier read.
    EXPECT_FALSE(key.QueryDword(QStringLiteral("w")).has_value());

    // Our next change is made to what the other writer left, not to a stale copy.
    ASSERT_EQ(key.SetDword(QStringLiteral("x"), 1), ERROR_SUCCESS);
    EXPECT_EQ(key.QueryString(QStringLiteral("v")), QStringLiteral("edited by hand"));

    // The file removed: the key is gone.
    ASSERT_TRUE(QFile::remove(env.hkcuPath()));
    RegKey check;
    EXPECT_EQ(check.Open(Hive::CurrentUser, kKeyPath), ERROR_FILE_NOT_FOUND);
}

// Read-only keys that a higher layer adds to the view of a hive.
class ProvidedKeys : public ::testing::Test {
protected:
    // SetUp registers a LocalMachine provider that returns a copy of `provided`, taken under the
    // mutex. Because the provider is asked at every read, a later call to Provide changes what the
    // view shows.
    void SetUp() override {
        RegHiveData keys;
        RegKeyData& key = keys.keys[keys.EnsureKey(kProvidedPath)];
        key.values = {RegValue{QStringLiteral("Library"), REG_SZ, WideStringData(kLibrary)},
                      RegValue{QStringLiteral("Search"), REG_SZ, WideStringData(kSearch)}};
        Provide(keys);
        // The provider captures `this`, so it must be removed in TearDown while the fixture's
        // members still exist.
        id = AddReadOnlyKeys(Hive::LocalMachine, [this] {
            std::lock_guard<std::mutex> guard(mutex);
            return provided;
        });
    }
    // Test 838 has already called RemoveReadOnlyKeys with this id before TearDown runs.
    void TearDown() override { RemoveReadOnlyKeys(id); }

    void Provide(const RegHiveData& keys) {
        std::lock_guard<std::mutex> guard(mutex);
        provided = keys;
    }

    const QString kProvidedPath = QStringLiteral("Software\\Quillworks Engine\\2.05");
    const QString kLibrary = QStringLiteral("/opt/engine/libengine.so.2");
    const QString kSearch = QStringLiteral("/opt/engine/2.05/lib:/opt/engine/fonts:/opt/\u00e9");
    // As a member, env lasts for the whole test, TearDown included.
    IsolatedEnvironment env;
    int id = 0;
    // The mutex guards `provided`, because the provider runs on whichever thread reads the
    // registry.
    std::mutex mutex;
    RegHiveData provided;
};

// Software\... opens only because a provided key lies under it. Its enumeration lists just the
// direct child.
TEST_F(ProvidedKeys, ShowInTheViewOfTheirHiveOnly) {
    RegKey parent;
    ASSERT_EQ(parent.Open(Hive::LocalMachine, QStringLiteral("Software\\Quillworks Engine")), ERROR_SUCCESS);
    EXPECT_EQ(EnumKeys(parent), QStringList{QStringLiteral("2.05")});

    RegKey key;
    ASSERT_EQ(key.Open(Hive::LocalMachine, QStringLiteral("SOFTWARE\\quillworks engine\\2.05")),
              ERROR_SUCCESS);
    EXPECT_EQ(EnumValues(key), (QStringList{QStringLiteral("Library"), QStringLiteral("Search")}));
    EXPECT_EQ(key.QueryString(QStringLiteral("library")), kLibrary);
    // The narrow form is the same text in UTF-8.
    const QByteArray narrow = kSearch.toUtf8() + '\0';
    QByteArray buffer(narrow.size(), '\0');
    std::uint32_t size = std::uint32_t(buffer.size());
    std::uint32_t type = REG_NONE;
    ASSERT_EQ(key.QueryValueNarrow(QStringLiteral("SEARCH"), &type, buffer.data(), &size), ERROR_SUCCESS);
    EXPECT_EQ(type, std::uint32_t(REG_SZ));
    EXPECT_EQ(buffer, narrow);

    // Provided keys show in LocalMachine only, and reading them writes no HKLM file.
    for (Hive other : {Hive::CurrentUser, Hive::ClassesRoot}) {
        RegKey elsewhere;
        EXPECT_EQ(elsewhere.Open(other, kProvidedPath), ERROR_FILE_NOT_FOUND);
    }
    EXPECT_FALSE(QFile::exists(env.hklmPath()));
}

// Opening with KEY_ALL_ACCESS succeeds, yet every change through the handle or the static calls is
// refused with ERROR_ACCESS_DENIED.
TEST_F(ProvidedKeys, AreReadOnly) {
    RegKey key;
    ASSERT_EQ(key.Open(Hive::LocalMachine, kProvidedPath, KEY_ALL_ACCESS), ERROR_SUCCESS);
    EXPECT_EQ(key.SetString(QStringLiteral("Library"), QStringLiteral("/elsewhere/lib.so")),
              ERROR_ACCESS_DENIED);
    EXPECT_EQ(key.SetDword(QStringLiteral("New"), 1), ERROR_ACCESS_DENIED);
    EXPECT_EQ(key.DeleteValue(QStringLiteral("Search")), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegKey::SetValues(Hive::LocalMachine, kProvidedPath,
                                {RegValue{QStringLiteral("New"), REG_DWORD, QByteArray(4, '\0')}}),
              ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegKey::DeleteKey(Hive::LocalMachine, kProvidedPath), ERROR_ACCESS_DENIED);
    EXPECT_EQ(key.QueryString(QStringLiteral("Search")), kSearch);
    EXPECT_FALSE(QFile::exists(env.hklmPath()));
}

// Keys from the file are listed first, in file order. Provided keys that the file lacks follow
// them.
TEST_F(ProvidedKeys, SitBesideTheKeysOfTheHiveFile) {
    env.WriteFile(QStringLiteral("registry/HKLM.reg"),
                  "REGEDIT4\n"
                  "[HKEY_LOCAL_MACHINE\\Software\\Quillworks Tools\\1.00]\n"
                  "\"Library\"=\"/opt/tools/libtools.so\"\n"
                  "[HKEY_LOCAL_MACHINE\\Software\\Quillworks Engine\\2.05]\n"
                  "\"Library\"=\"/from/the/file.so\"\n"
                  "\"Note\"=\"kept\"\n");
    RegKey software;
    ASSERT_EQ(software.Open(Hive::LocalMachine, QStringLiteral("Software")), ERROR_SUCCESS);
    EXPECT_EQ(EnumKeys(software),
              (QStringList{QStringLiteral("Quillworks Tools"), QStringLiteral("Quillworks Engine")}));

    RegKey tools;
    ASSERT_EQ(tools.Open(Hive::LocalMachine, QStringLiteral("Software\\Quillworks Tools\\1.00")),
              ERROR_SUCCESS);
    EXPECT_EQ(tools.QueryString(QStringLiteral("Library")), QStringLiteral("/opt/tools/libtools.so"));
    // The same key in the file: its values come first and win, the provided ones fill in the rest.
    RegKey engine;
    ASSERT_EQ(engine.Open(Hive::LocalMachine, kProvidedPath), ERROR_SUCCESS);
    EXPECT_EQ(EnumValues(engine),
              (QStringList{QStringLiteral("Library"), QStringLiteral("Note"), QStringLiteral("Search")}));
    EXPECT_EQ(engine.QueryString(QStringLiteral("Library")), QStringLiteral("/from/the/file.so"));
    EXPECT_EQ(engine.QueryString(QStringLiteral("Search")), kSearch);
}

// After Provide swaps the set, the old path is gone and the new one appears, without registering
// again.
TEST_F(ProvidedKeys, AreAskedForAtEveryReadAndGoWithTheirProvider) {
    RegHiveData keys;
    keys.keys[keys.EnsureKey(QStringLiteral("Software\\Quillworks Engine\\3.00"))].values = {
        RegValue{QStringLiteral("Library"), REG_SZ, WideStringData(QStringLiteral("/opt/engine3.so"))}};
    Provide(keys);
    RegKey key;
    EXPECT_EQ(key.Open(Hive::LocalMachine, kProvidedPath), ERROR_FILE_NOT_FOUND);
    ASSERT_EQ(key.Open(Hive::LocalMachine, QStringLiteral("Software\\Quillworks Engine\\3.00")),
              ERROR_SUCCESS);
    EXPECT_EQ(key.QueryString(QStringLiteral("Library")), QStringLiteral("/opt/engine3.so"));

    // Without the provider the key is gone, and one of the same name in the file is writable.
    RemoveReadOnlyKeys(id);
    EXPECT_EQ(key.QueryString(QStringLiteral("Library")), std::nullopt);
    RegKey own;
    EXPECT_EQ(own.Open(Hive::LocalMachine, QStringLiteral("Software\\Quillworks Engine\\3.00")),
              ERROR_FILE_NOT_FOUND);
    ASSERT_EQ(own.Create(Hive::LocalMachine, QStringLiteral("Software\\Quillworks Engine\\3.00")),
              ERROR_SUCCESS);
    EXPECT_EQ(own.SetString(QStringLiteral("Library"), QStringLiteral("/mine.so")), ERROR_SUCCESS);
    EXPECT_EQ(own.QueryString(QStringLiteral("Library")), QStringLiteral("/mine.so"));
}

// Each thread repeatedly adds and removes its own ClassesRoot provider while the other threads do
// the same. It must see its own key while the provider is registered, and must get
// ERROR_FILE_NOT_FOUND once it is removed.
TEST(Registry, ProvidersCanComeAndGoWhileOtherThreadsRead) {
    IsolatedEnvironment env;
    constexpr int kThreads = 4;
    constexpr int kRounds = 50;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &failures] {
            const QString path = QStringLiteral("Software\\Provided\\Thread%1").arg(t);
            RegHiveData keys;
            keys.keys[keys.EnsureKey(path)].values = {
                RegValue{QStringLiteral("Thread"), REG_DWORD, QByteArray(1, char(t)) + QByteArray(3, '\0')}};
            for (int round = 0; round < kRounds; ++round) {
                // The lambda copies `keys`, so each provider returns its own snapshot of the
                // thread's key.
                const int id = AddReadOnlyKeys(Hive::ClassesRoot, [keys] { return keys; });
                RegKey key;
                if (key.Open(Hive::ClassesRoot, path) != ERROR_SUCCESS ||
                    key.QueryDword(QStringLiteral("Thread")) != std::uint32_t(t))
                    ++failures;
                RemoveReadOnlyKeys(id);
                if (key.Open(Hive::ClassesRoot, path) != ERROR_FILE_NOT_FOUND)
                    ++failures;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
}

} // namespace
