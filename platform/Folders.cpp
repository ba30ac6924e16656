#include "Folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <climits>
#include <unistd.h>

namespace platform {

namespace {

QString EnvPath(const char* name) {
    const QByteArray value = qgetenv(name);
    return value.isEmpty() ? QString() : QFile::decodeName(value);
}

QString WithoutTrailingSeparator(QString path) {
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

} // namespace

QString ExecutablePath() {
    char buffer[PATH_MAX + 1];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, PATH_MAX);
    if (n <= 0)
        return {};
    return QFile::decodeName(QByteArray(buffer, n));
}

QString DocumentsFolder() {
    return WithoutTrailingSeparator(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
}

QString UserTempFolder() {
    QString folder = EnvPath("XDG_CACHE_HOME");
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder)) {
        const QString home = EnvPath("HOME");
        if (home.isEmpty())
            return {};
        folder = QDir(home).filePath(QStringLiteral(".cache"));
    }
    folder = WithoutTrailingSeparator(folder);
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

} // namespace platform
