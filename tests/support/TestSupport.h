// Helpers shared by the tests.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <list>
#include <memory>
#include <optional>
#include <ostream>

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

} // namespace testing_support
