/*
 * Presents the system's Ghostscript installations as read-only registry keys. A single
 * registration adds GhostscriptInstallationKeys to the local-machine view. That function caches
 * the result of ScanGhostscriptInstallations against the share folder's identity, and the scan
 * turns each version folder into a key holding a library value and a search-path value.
 */
#include "engine/GhostscriptInstallations.h"

#include "platform/FileIdentity.h"

#include "platform/Registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

#include <ctime>
#include <mutex>
#include <sys/stat.h>

using namespace platform;

namespace {

// An empty variable counts as unset.
QString EnvPath(const char* name) {
    const QByteArray value = qgetenv(name);
    return value.isEmpty() ? QString() : QFile::decodeName(value);
}

} // namespace

void RegisterGhostscriptInstallations() {
    // The static initialiser runs the registration once, even when several threads call at the
    // same time.
    static const int registered = AddReadOnlyKeys(Hive::LocalMachine, GhostscriptInstallationKeys);
    (void)registered;
}

RegHiveData GhostscriptInstallationKeys() {
    QString share = EnvPath("RASTELLE_GS_SHARE");
    if (share.isEmpty())
        share = QStringLiteral("/usr/share/ghostscript");
    // The keys change only when an installation folder comes or goes, which changes the share
    // folder itself: the scan is kept until then.
    static std::mutex mutex;
    static QString cachedShare;
    static FileIdentity cachedId;
    static RegHiveData cachedKeys;
    // The stat is taken before the lock. A missing share folder never matches the cache, so it is
    // scanned on every call.
    const FileIdentity id = StatFile(QFile::encodeName(share));
    std::lock_guard<std::mutex> guard(mutex);
    // Time stamps are coarse: a folder changed within the last two seconds is always scanned again.
    const bool settled = std::time(nullptr) - id.mtime.tv_sec > 2;
    if (id.exists && settled && share == cachedShare && id == cachedId)
        return cachedKeys;
    cachedKeys = ScanGhostscriptInstallations(share);
    cachedShare = share;
    cachedId = id;
    return cachedKeys;
}

RegHiveData ScanGhostscriptInstallations(const QString& share) {
    static const QRegularExpression versionPattern(QStringLiteral("^(\\d+)\\.(\\d+)(\\.\\d+)*$"));
#if defined(__x86_64__)
    const QString triplet = QStringLiteral("x86_64-linux-gnu");
#elif defined(__aarch64__)
    const QString triplet = QStringLiteral("aarch64-linux-gnu");
#elif defined(__i386__)
    const QString triplet = QStringLiteral("i386-linux-gnu");
#else
    const QString triplet;
#endif
    const QStringList libraryFolders = {QStringLiteral("/usr/lib/") + triplet,
                                        QStringLiteral("/lib/") + triplet, QStringLiteral("/usr/lib64"),
                                        QStringLiteral("/usr/lib"), QStringLiteral("/usr/local/lib")};
    RegHiveData keys;
    const QDir shareDir(share);
    for (const QString& version : shareDir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QRegularExpressionMatch match = versionPattern.match(version);
        if (!match.hasMatch())
            continue;
        // Major and minor lose leading zeros, and the minor is padded to two digits: folder 9.5
        // gives key 9.05 and folder 10.02.1 gives 10.02.
        const QString major = QString::number(match.captured(1).toInt());
        const QString minor = QStringLiteral("%1").arg(match.captured(2).toInt(), 2, 10, QLatin1Char('0'));
        const QString soname = QStringLiteral("libgs.so.") + major;
        QString library = soname;
        // The first library folder that holds the file wins; when none does, the bare name is
        // stored.
        for (const QString& folder : libraryFolders) {
            const QString candidate = folder + QLatin1Char('/') + soname;
            if (QFileInfo::exists(candidate)) {
                library = candidate;
                break;
            }
        }
        const QString base = shareDir.absoluteFilePath(version);
        const QString search = base + QStringLiteral("/Resource/Init:") + base + QStringLiteral("/lib:") +
                               shareDir.absoluteFilePath(QStringLiteral("fonts"));
        // Folders with the same major and minor, such as 10.02 and 10.02.1, share one key, and the
        // later one in name order sets its values.
        RegKeyData& key =
            keys.keys[keys.EnsureKey(QStringLiteral("Software\\GPL Ghostscript\\") + major + '.' + minor)];
        key.values = {RegValue{QStringLiteral("GS_DLL"), REG_SZ, WideStringData(library)},
                      RegValue{QStringLiteral("GS_LIB"), REG_SZ, WideStringData(search)}};
    }
    return keys;
}
