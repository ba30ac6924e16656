/*
 * Finds the Ghostscript library and its search path for the loader. An ini file in the system
 * folder is read first and wins when its DLL entry names an existing file. Otherwise the registry
 * view is searched under each of the three product names. The newest version is chosen by counting
 * the versions, reading them into an array of that size and taking the largest, and then its
 * GS_DLL and GS_LIB values are read. EnsureGhostscript wraps the lookup and offers the download
 * page when nothing is found.
 */
#include "engine/GhostscriptLocator.h"

#include "engine/GhostscriptInstallations.h"
#include "settings/ConversionSettings.h"

#include "core/Paths.h"
#include "platform/Ini.h"
#include "platform/Prompt.h"
#include "platform/Registry.h"

#include <QFile>
#include <climits>
#include <cstring>
#include <memory>
#include <sys/stat.h>

using namespace platform;

// Searched in this order; for each value, the first product that holds the chosen version supplies
// it.
const char* const GhostscriptProducts[3] = {"AFPL Ghostscript", "Aladdin Ghostscript", "GPL Ghostscript"};

namespace {

const QString kIniSection = QStringLiteral("TALLOWDriver");
constexpr int kIniValueSize = 4096;

// Copies at most 255 bytes of text and its terminator, never cutting a character in two. The text
// is read no further than its buffer of textSize bytes.
void CopyCut(char* target, const char* text, std::size_t textSize) {
    std::size_t length = ::strnlen(text, textSize);
    if (length > 255) {
        length = 255;
        // text[length] is the first byte left out, and while it is a continuation byte the cut
        // moves back. Example: a two-byte character at bytes 254 and 255 gives length 254.
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
            --length;
    }
    std::memcpy(target, text, length);
    target[length] = '\0';
}

} // namespace

QString MakerWebSite() {
    return LinkSetting("strMakerWebSite", QStringLiteral("www.ghostscript.com"));
}

QString DriverDownloadPage() {
    return LinkSetting("strDriverDownloadPage",
                       QStringLiteral("https://www.ghostscript.com/releases/gsdnld.html"));
}

QString NoDriverTitle() {
    return QStringLiteral("No Free Ferrule Driver found");
}

QString NoDriverText() {
    return QStringLiteral(
               "In order to complete the conversion, please install the Free Ferrule Driver. If you have "
               "not download it, you can download it free from ") +
           MakerWebSite() + QStringLiteral(". Do you want to download it now?");
}

QString DriverIniPath() {
    return AddTrailingSeparator(GetSystemFolder()) + QStringLiteral("tallow.ini");
}

// Each digit before the dot shifts the number and adds a hundredfold weight, then up to two digits
// follow: 9.56 gives 956 and 10.02 gives 1002.
int GsVersionFromKeyName(const QByteArray& name) {
    // Worked out in 64 bits and checked at every step: a name whose number does not fit an int
    // is no version (0).
    auto fits = [](long long n) { return n >= INT_MIN && n <= INT_MAX; };
    long long version = 0;
    qsizetype i = 0;
    for (; i < name.size() && name[i] != '.'; ++i) {
        version = version * 10 + (name[i] - '0') * 100;
        if (!fits(version))
            return 0;
    }
    if (i < name.size() && name[i] == '.')
        ++i;
    if (i < name.size())
        version += (name[i++] - '0') * 10;
    if (i < name.size())
        version += name[i] - '0';
    return fits(version) ? int(version) : 0;
}

// The reverse of GsVersionFromKeyName: 1002 gives 10.02 and 905 gives 9.05.
QByteArray GsKeyNameFromVersion(int version) {
    return QByteArray::number(version / 100) + '.' + QByteArray::number(version % 100).rightJustified(2, '0');
}

bool LocateGhostscript(QString& libPath, QString& dllPath) {
    const QString ini = DriverIniPath();
    const QString dll =
        GetPrivateProfileString(kIniSection, QStringLiteral("DLL"), QString(), kIniValueSize, ini);
    struct stat st;
    // Only the DLL entry is checked for existence; the LIB entry is taken as it stands, possibly
    // empty.
    if (!dll.isEmpty() && ::stat(QFile::encodeName(dll).constData(), &st) == 0) {
        libPath = GetPrivateProfileString(kIniSection, QStringLiteral("LIB"), QString(), kIniValueSize, ini);
        dllPath = GetPrivateProfileString(kIniSection, QStringLiteral("DLL"), QString(), kIniValueSize, ini);
        return true;
    }
    char foundDll[256] = {};
    char foundLib[256] = {};
    if (!FindGhostscriptInRegistry(foundDll, foundLib))
        return false;
    libPath = QString::fromLocal8Bit(foundLib);
    dllPath = QString::fromLocal8Bit(foundDll);
    return true;
}

bool FindGhostscriptInRegistry(char* dllPath, char* libPath) {
    // A one-element array whose capacity entry is 1 lets EnumGsVersions count without storing
    // anything.
    int counter[1] = {1};
    int total = 0;
    for (const char* product : GhostscriptProducts)
        total = EnumGsVersions(counter, total, product);
    if (total <= 0)
        return false;
    std::unique_ptr<int[]> versions(new int[size_t(total) + 1]());
    // Element 0 carries the capacity on entry and the count on return, and elements 1 to total
    // receive the versions. Example: two versions give a three-element array with capacity 3.
    versions[0] = total + 1;
    // If the count grew since the first pass, GetGsVersions fails and the search gives up.
    if (!GetGsVersions(versions.get()))
        return false;
    int newest = 0;
    for (int i = 1; i <= versions[0]; ++i)
        newest = std::max(newest, versions[i]);
    versions.reset();
    if (newest < kOldestGhostscriptVersion)
        return false;
    char dll[256] = {};
    char lib[512] = {};
    bool found = false;
    for (const char* product : GhostscriptProducts) {
        if ((found = GetGsRegString(newest, product, dll, "GS_DLL", sizeof dll)))
            break;
    }
    if (!found)
        return false;
    found = false;
    for (const char* product : GhostscriptProducts) {
        if ((found = GetGsRegString(newest, product, lib, "GS_LIB", sizeof lib)))
            break;
    }
    if (!found)
        return false;
    // Both are cut to 255 bytes so they fit the 256-byte buffers LocateGhostscript passes.
    CopyCut(dllPath, dll, sizeof dll);
    CopyCut(libPath, lib, sizeof lib);
    return true;
}

bool GetGsVersions(int* versions) {
    int total = 0;
    for (const char* product : GhostscriptProducts)
        total = EnumGsVersions(versions, total, product);
    // Fails when nothing was found or the count reached the capacity, because versions may then
    // have been left out.
    const bool fits = total > 0 && total < versions[0];
    versions[0] = total;
    return fits;
}

int EnumGsVersions(int* versions, int start, const char* product) {
    // Every look at the registered installations passes here or through GetGsRegString: the
    // system's installations are in the HKLM view from the first look on.
    RegisterGhostscriptInstallations();
    RegKey key;
    if (key.Open(Hive::LocalMachine, QStringLiteral("Software\\") + QString::fromLatin1(product), KEY_READ) !=
        ERROR_SUCCESS)
        return start;
    int index = 0;
    QString name;
    while (key.EnumKey(std::uint32_t(index), &name) == ERROR_SUCCESS) {
        const QByteArray narrow = name.toLocal8Bit();
        // An overlong name ends the enumeration, so later keys of this product are not counted.
        if (narrow.size() > 255)
            break; // does not fit the 256-character name buffer
        // Versions beyond the capacity are counted but not stored.
        if (start + index + 1 < versions[0])
            versions[start + index + 1] = GsVersionFromKeyName(narrow);
        ++index;
    }
    return start + index;
}

bool GetGsRegString(int version, const char* product, char* buffer, const char* name, int size) {
    const QString keyName = QStringLiteral("Software\\") + QString::fromLatin1(product) + QLatin1Char('\\') +
                            QString::fromLatin1(GsKeyNameFromVersion(version));
    RegisterGhostscriptInstallations();
    // The current user's key is tried first, so it takes precedence over the local-machine view.
    for (Hive hive : {Hive::CurrentUser, Hive::LocalMachine}) {
        RegKey key;
        if (key.Open(hive, keyName, KEY_READ) != ERROR_SUCCESS)
            continue;
        // Whatever the value's type, it is taken as text: it must end within the buffer, with its
        // own terminator or one put after it; a value that leaves no room for one counts as too large.
        std::uint32_t cb = std::uint32_t(size);
        if (size <= 0 ||
            key.QueryValueNarrow(QString::fromLatin1(name), nullptr, buffer, &cb) != ERROR_SUCCESS)
            continue;
        if (std::memchr(buffer, '\0', cb))
            return true;
        if (cb < std::uint32_t(size)) {
            buffer[cb] = '\0';
            return true;
        }
        // A value that fills the buffer without a terminator is dropped, and the next hive is
        // tried.
        buffer[0] = '\0';
    }
    return false;
}

bool EnsureGhostscript(QObject* owner) {
    QString lib;
    QString dll;
    if (LocateGhostscript(lib, dll))
        return true;
    // The download page opens only when the user answers Yes; false is returned either way.
    if (MessageBox(owner, NoDriverText(), NoDriverTitle(), MB_YESNO | MB_ICONINFORMATION) == IDYES)
        OpenUrl(DriverDownloadPage());
    return false;
}
