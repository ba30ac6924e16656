// The Ghostscript installations of the system seen through HKEY_LOCAL_MACHINE.
#include "engine/GhostscriptInstallations.h"
#include "platform/Registry.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <memory>

#include <gtest/gtest.h>

using namespace platform;
using testing_support::IsolatedEnvironment;
using testing_support::ScopedEnv;

namespace {

// Collects the subkey names by index until EnumKey stops succeeding. The last status must be
// ERROR_NO_MORE_ITEMS, so an enumeration that ends on any other error fails the calling test,
// though the names gathered so far are still returned.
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

// The share folder holds two version folders plus "fonts" and "not-a-version". The last two must
// produce no key of their own, so each test also checks which folder names count as versions.
class GhostscriptKeys : public ::testing::Test {
protected:
    void SetUp() override {
        // Registration comes before RASTELLE_GS_SHARE is set. The tests below still expect the
        // keys to follow the share folder named when a key is opened, as the empty-share test does
        // too.
        RegisterGhostscriptInstallations();
        share = env.root() + QStringLiteral("/gs-share");
        for (const char* folder : {"10.00.0", "9.56.1", "fonts", "not-a-version"})
            QDir().mkpath(share + QLatin1Char('/') + QString::fromLatin1(folder));
        // Kept in a unique_ptr so it can be created only after share is known in SetUp; the
        // variable is restored when the fixture is destroyed.
        shareEnv = std::make_unique<ScopedEnv>("RASTELLE_GS_SHARE", QFile::encodeName(share));
    }

    // Builds the expected GS_LIB value for a version folder. For example, "9.56.1" gives
    // "<share>/9.56.1/Resource/Init:<share>/9.56.1/lib:<share>/fonts".
    QString SearchPath(const QString& version) const {
        return share + QLatin1Char('/') + version + QStringLiteral("/Resource/Init:") + share +
               QLatin1Char('/') + version + QStringLiteral("/lib:") + share + QStringLiteral("/fonts");
    }

    IsolatedEnvironment env;
    QString share;
    std::unique_ptr<ScopedEnv> shareEnv;
};

// Key names keep only major.minor of the folder name: "10.00.0" becomes "10.00" and "9.56.1"
// becomes "9.56".
TEST_F(GhostscriptKeys, OneKeyPerInstalledVersionWithLibraryAndSearchPath) {
    RegKey parent;
    ASSERT_EQ(parent.Open(Hive::LocalMachine, QStringLiteral("Software\\GPL Ghostscript")), ERROR_SUCCESS);
    const QStringList versions = EnumKeys(parent);
    // Compared as sets, so the order of enumeration does not matter.
    EXPECT_EQ(QSet<QString>(versions.begin(), versions.end()),
              (QSet<QString>{QStringLiteral("10.00"), QStringLiteral("9.56")}));

    struct Expected {
        QString key;
        QString folder;
        QString library;
    };
    for (const Expected& e :
         {Expected{QStringLiteral("10.00"), QStringLiteral("10.00.0"), QStringLiteral("libgs.so.10")},
          Expected{QStringLiteral("9.56"), QStringLiteral("9.56.1"), QStringLiteral("libgs.so.9")}}) {
        SCOPED_TRACE(e.key.toStdString());
        RegKey key;
        // Opened with different letter case from the enumerated name, so the lookup of this path
        // must ignore case.
        ASSERT_EQ(key.Open(Hive::LocalMachine, QStringLiteral("SOFTWARE\\gpl ghostscript\\") + e.key),
                  ERROR_SUCCESS);
        EXPECT_EQ(key.QueryString(QStringLiteral("GS_LIB")), SearchPath(e.folder));
        const std::optional<QString> library = key.QueryString(QStringLiteral("GS_DLL"));
        ASSERT_TRUE(library.has_value());
        // The library may be a bare file name or an absolute path ending in one; the major version
        // picks the suffix, as in libgs.so.10.
        EXPECT_TRUE(*library == e.library || library->endsWith(QLatin1Char('/') + e.library))
            << library->toStdString();

        // The narrow form is the same text in UTF-8.
        const QByteArray narrow = SearchPath(e.folder).toUtf8() + '\0';
        // The buffer is exactly the UTF-8 text plus its terminator, and size passes that capacity
        // in bytes; the lower-case value name also checks that value names ignore case.
        QByteArray buffer(narrow.size(), '\0');
        std::uint32_t size = std::uint32_t(buffer.size());
        std::uint32_t type = REG_NONE;
        ASSERT_EQ(key.QueryValueNarrow(QStringLiteral("gs_lib"), &type, buffer.data(), &size), ERROR_SUCCESS);
        EXPECT_EQ(type, std::uint32_t(REG_SZ));
        EXPECT_EQ(buffer, narrow);
    }
}

// Even when opened with KEY_ALL_ACCESS, every write or delete must return ERROR_ACCESS_DENIED and
// leave GS_LIB unchanged.
TEST_F(GhostscriptKeys, AreReadOnly) {
    RegKey key;
    ASSERT_EQ(
        key.Open(Hive::LocalMachine, QStringLiteral("Software\\GPL Ghostscript\\10.00"), KEY_ALL_ACCESS),
        ERROR_SUCCESS);
    EXPECT_EQ(key.SetString(QStringLiteral("GS_DLL"), QStringLiteral("/elsewhere/libgs.so")),
              ERROR_ACCESS_DENIED);
    EXPECT_EQ(key.SetDword(QStringLiteral("New"), 1), ERROR_ACCESS_DENIED);
    EXPECT_EQ(key.DeleteValue(QStringLiteral("GS_LIB")), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegKey::DeleteKey(Hive::LocalMachine, QStringLiteral("Software\\GPL Ghostscript\\10.00")),
              ERROR_ACCESS_DENIED);
    EXPECT_EQ(key.QueryString(QStringLiteral("GS_LIB")), SearchPath(QStringLiteral("10.00.0")));
    // The refused writes must also not create a machine hive file.
    EXPECT_FALSE(QFile::exists(env.hklmPath()));
}

// A key written to the machine hive file must be enumerated under Software next to the generated
// Ghostscript keys, with its values readable.
TEST_F(GhostscriptKeys, SitBesideTheKeysOfTheMachineHiveFile) {
    env.WriteFile(QStringLiteral("registry/HKLM.reg"),
                  "REGEDIT4\n"
                  "[HKEY_LOCAL_MACHINE\\Software\\AFPL Ghostscript\\8.54]\n"
                  "\"GS_DLL\"=\"/opt/afpl/gsdll.so\"\n"
                  "\"GS_LIB\"=\"/opt/afpl/lib\"\n");
    RegKey software;
    ASSERT_EQ(software.Open(Hive::LocalMachine, QStringLiteral("Software")), ERROR_SUCCESS);
    const QStringList children = EnumKeys(software);
    EXPECT_TRUE(children.contains(QStringLiteral("AFPL Ghostscript")));
    EXPECT_TRUE(children.contains(QStringLiteral("GPL Ghostscript")));

    RegKey afpl;
    ASSERT_EQ(afpl.Open(Hive::LocalMachine, QStringLiteral("Software\\AFPL Ghostscript\\8.54")),
              ERROR_SUCCESS);
    EXPECT_EQ(afpl.QueryString(QStringLiteral("GS_DLL")), QStringLiteral("/opt/afpl/gsdll.so"));
    EXPECT_EQ(afpl.QueryString(QStringLiteral("GS_LIB")), QStringLiteral("/opt/afpl/lib"));
    RegKey gpl;
    // The generated keys still open after the hive file has keys of its own.
    EXPECT_EQ(gpl.Open(Hive::LocalMachine, QStringLiteral("Software\\GPL Ghostscript\\9.56")), ERROR_SUCCESS);
}

// With an empty share folder the parent key is absent and GhostscriptInstallationKeys returns an
// empty set.
TEST(GhostscriptInstallations, AnEmptyShareShowsNoGhostscriptKey) {
    RegisterGhostscriptInstallations();
    IsolatedEnvironment env;
    const QString share = env.root() + QStringLiteral("/empty-share");
    QDir().mkpath(share);
    ScopedEnv shareEnv("RASTELLE_GS_SHARE", QFile::encodeName(share));
    RegKey key;
    EXPECT_EQ(key.Open(Hive::LocalMachine, QStringLiteral("Software\\GPL Ghostscript")),
              ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(GhostscriptInstallationKeys().keys.isEmpty());
}

} // namespace
