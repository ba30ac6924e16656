/*
 * Implements the shared test helpers: gtest printers for Qt texts and bytes, a scoped environment
 * variable, a temporary folder that the registry, session, home, config, cache and system
 * variables point into, file reading and writing, the source and build paths, and a socket file
 * with no listener. IsolatedEnvironment makes its folders before setting any variable and keeps
 * one ScopedEnv per variable; its destructor removes them newest first, so each one restores what
 * it found.
 */
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

void PrintTo(const QByteArray& bytes, std::ostream* os) {
    // Printable ASCII goes out as is; every other byte, and the backslash itself, goes out as
    // \xHH, so the output is unambiguous. For example, a newline prints as \x0a and a backslash as
    // \x5c.
    static const char digits[] = "0123456789abcdef";
    *os << '"';
    for (char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u < 0x7f && c != '\\')
            *os << c;
        else
            *os << "\\x" << digits[u >> 4] << digits[u & 15];
    }
    *os << '"';
}

namespace testing_support {

ScopedEnv::ScopedEnv(const char* name, const std::optional<QByteArray>& value) : m_name(name) {
    // The old value is kept only when the variable was set, so a variable that was unset before is
    // unset again afterwards rather than left set but empty.
    if (qEnvironmentVariableIsSet(name))
        m_old = qgetenv(name);
    if (value)
        qputenv(name, *value);
    else
        qunsetenv(name);
}

ScopedEnv::~ScopedEnv() {
    if (m_old)
        qputenv(m_name.constData(), *m_old);
    else
        qunsetenv(m_name.constData());
}

IsolatedEnvironment::IsolatedEnvironment() {
    for (const QString& folder :
         {registryDir(), runtimeDir(), homeDir(), cacheDir(), documentsDir(), systemDir()})
        QDir().mkpath(folder);
    // The runtime folder gets owner-only permissions: read, write and execute for the owner,
    // nothing for anyone else.
    QFile::setPermissions(runtimeDir(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    auto set = [this](const char* name, const QString& value) {
        m_env.push_back(std::make_unique<ScopedEnv>(name, QFile::encodeName(value)));
    };
    set("RASTELLE_REGISTRY_DIR", registryDir());
    set("XDG_RUNTIME_DIR", runtimeDir());
    set("HOME", homeDir());
    set("XDG_CONFIG_HOME", homeDir() + QStringLiteral("/.config"));
    set("XDG_CACHE_HOME", cacheDir());
    set("RASTELLE_SYSTEM_DIR", systemDir());
}

IsolatedEnvironment::~IsolatedEnvironment() {
    // Popping from the back undoes the settings in the reverse order they were made. If one name
    // were set twice, its first saved value would be restored last.
    while (!m_env.empty())
        m_env.pop_back();
}

QString IsolatedEnvironment::WriteFile(const QString& relativePath, const QByteArray& content) const {
    const QString path = QDir(root()).filePath(relativePath);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // When the file cannot be opened, nothing is written and the path is still returned.
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(content);
    return path;
}

QByteArray ReadFile(const QString& path) {
    QFile file(path);
    // A file that cannot be opened reads as empty, the same as an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString SourceDir() {
    return QStringLiteral(RASTELLE_SOURCE_DIR);
}
QString BinaryDir() {
    return QStringLiteral(RASTELLE_BINARY_DIR);
}

bool LeaveStaleSocket(const QString& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(path);
    // sun_path needs a terminating zero byte. A path that fills the whole field is rejected; the
    // zero-initialised address supplies the terminator for shorter ones.
    if (std::size_t(native.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, native.constData(), std::size_t(native.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // bind creates the socket file. Closing without listening or unlinking leaves the file with
    // nobody behind it. bind fails when a file already exists at the path.
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return bound;
}

} // namespace testing_support
