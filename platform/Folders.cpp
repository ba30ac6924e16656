/*
 * Works out the program's, the user's and the system's folders from environment variables, falling
 * back to the user database or fixed paths. HomeFolder is the root of most fallbacks:
 * DocumentsFolder and UserTempFolder use it, and RuntimeFolder falls back to UserTempFolder. Each
 * result drops its trailing separators, except UserTempFolder, which adds exactly one. MakeFolders
 * creates a path one component at a time and reports the errno of the first one that fails.
 */
#include "platform/Folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <climits>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

QString EnvPath(const char* name) {
    const QByteArray value = qgetenv(name);
    return value.isEmpty() ? QString() : QFile::decodeName(value);
}

// A lone "/" stays, so the root is never reduced to an empty path.
QString WithoutTrailingSeparator(QString path) {
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

} // namespace

QString ExecutablePath() {
    char buffer[PATH_MAX + 1];
    // readlink does not add a terminator, so only the n bytes it returned are used; -1 and 0 both
    // give an empty result.
    const ssize_t n = ::readlink("/proc/self/exe", buffer, PATH_MAX);
    if (n <= 0)
        return {};
    return QFile::decodeName(QByteArray(buffer, n));
}

QString HomeFolder() {
    const QString home = EnvPath("HOME");
    if (!home.isEmpty())
        return home;
    // sysconf may return -1 when there is no limit, and then 16384 bytes are used.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size_t(size > 0 ? size : 16384));
    passwd entry;
    passwd* found = nullptr;
    // On ERANGE the buffer doubles, 16384, 32768 and so on, stopping once it reaches 1 MiB; after
    // that found stays null and the result is empty.
    while (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE &&
           buffer.size() < (size_t(1) << 20))
        buffer.resize(buffer.size() * 2);
    if (!found || !found->pw_dir || !*found->pw_dir)
        return {};
    const QString database = WithoutTrailingSeparator(QFile::decodeName(found->pw_dir));
    // The database entry counts only when it is absolute and names an existing folder.
    return QDir::isAbsolutePath(database) && QFileInfo(database).isDir() ? database : QString();
}

QString DocumentsFolder() {
    // Qt's answer honours the desktop's own name for the folder, but builds on $HOME alone.
    if (!EnvPath("HOME").isEmpty())
        return WithoutTrailingSeparator(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    const QString home = HomeFolder();
    if (home.isEmpty())
        return WithoutTrailingSeparator(QDir::tempPath());
    return QDir(home).filePath(QStringLiteral("Documents"));
}

QString UserTempFolder() {
    QString folder = EnvPath("XDG_CACHE_HOME");
    // A relative XDG_CACHE_HOME is ignored, as if unset.
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder)) {
        const QString home = HomeFolder();
        if (home.isEmpty())
            return {};
        folder = QDir(home).filePath(QStringLiteral(".cache"));
    }
    folder = WithoutTrailingSeparator(folder);
    // After the trim only "/" itself still ends with '/', so the result always ends in exactly one
    // separator.
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

QString SystemConfigFolder() {
    const QString override = EnvPath("RASTELLE_SYSTEM_DIR");
    return override.isEmpty() ? QStringLiteral("/etc") : WithoutTrailingSeparator(override);
}

QString RuntimeFolder() {
    const QString runtime = EnvPath("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir())
        return WithoutTrailingSeparator(runtime);
    return WithoutTrailingSeparator(UserTempFolder());
}

bool DisplayAvailable() {
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

int MakeFolders(const QByteArray& folder, QByteArray* failed) {
    QByteArray path = folder.startsWith('/') ? QByteArray("/") : QByteArray();
    // Empty parts from repeated or trailing slashes are skipped: "/a//b/" makes "/a", then "/a/b".
    for (const QByteArray& part : folder.split('/')) {
        if (part.isEmpty())
            continue;
        if (!path.isEmpty() && !path.endsWith('/'))
            path += '/';
        path += part;
        if (::mkdir(path.constData(), 0777) == 0)
            continue;
        int error = errno;
        struct stat st;
        // An existing folder counts as made; an existing file in the way is reported as ENOTDIR.
        if (error == EEXIST) {
            if (::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode))
                continue;
            error = ENOTDIR;
        }
        if (failed)
            *failed = path;
        return error;
    }
    // An empty folder, or one of slashes only, returns 0 without making anything.
    return 0;
}

QString ErrorText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace platform
