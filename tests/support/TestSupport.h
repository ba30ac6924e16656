// Helpers shared by the tests.
#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDevice>
#include <QFileInfo>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <ostream>
#include <thread>

// Readable failure messages for Qt texts and bytes.
void PrintTo(const QString& text, std::ostream* os);
void PrintTo(const QByteArray& bytes, std::ostream* os);

namespace testing_support {

// Sets an environment variable (or unsets it with nullopt) for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::optional<QByteArray>& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    QByteArray m_name;
    std::optional<QByteArray> m_old;
};

// A fresh temporary folder that every per-user and system location of the program points into:
// the registry files, the session folder (instance lock), the config, cache and documents
// folders and the system folder. Restores the environment when it goes.
class IsolatedEnvironment {
public:
    IsolatedEnvironment();
    ~IsolatedEnvironment();

    QString root() const { return m_dir.path(); }
    QString registryDir() const { return root() + QStringLiteral("/registry"); }
    QString hkcuPath() const { return registryDir() + QStringLiteral("/HKCU.reg"); }
    QString hklmPath() const { return registryDir() + QStringLiteral("/HKLM.reg"); }
    QString hkcrPath() const { return registryDir() + QStringLiteral("/HKCR.reg"); }
    QString runtimeDir() const { return root() + QStringLiteral("/run"); }
    QString homeDir() const { return root() + QStringLiteral("/home"); }
    QString cacheDir() const { return root() + QStringLiteral("/home/.cache"); }
    QString documentsDir() const { return root() + QStringLiteral("/home/Documents"); }
    QString systemDir() const { return root() + QStringLiteral("/etc"); }

    // Writes a file below root() (folders are made); returns its path.
    QString WriteFile(const QString& relativePath, const QByteArray& content) const;

private:
    QTemporaryDir m_dir;
    std::list<std::unique_ptr<ScopedEnv>> m_env;
};

QByteArray ReadFile(const QString& path);
// The source tree and the build tree.
QString SourceDir();
QString BinaryDir();

// Waits until condition holds, handling events meanwhile, for at most timeoutMs.
inline bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 10000) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.hasExpired(timeoutMs))
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::yield();
    }
    return true;
}

// The lines of a text file, without the final line end.
inline QStringList FileLines(const QString& path) {
    QString text = QString::fromUtf8(testing_support::ReadFile(path));
    if (text.isEmpty())
        return {};
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text.split(QLatin1Char('\n'));
}

// Writes an executable script that writes each of its arguments on a line of its own into output
// (complete or not at all, through a rename) and exits with 0.
inline QString WriteRecordingScript(const QString& path, const QString& output) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    const QByteArray out = QFile::encodeName(output);
    file.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + out + ".part'\nmv '" + out +
               ".part' '" + out + "'\nexit 0\n");
    file.close();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

// Leaves a socket file at path that nobody listens on any more, as a killed program leaves it.
// False when it cannot be made.
bool LeaveStaleSocket(const QString& path);

} // namespace testing_support
