#include "Paths.h"

#include "Folders.h"
#include "Prompt.h"
#include "Registry.h"
#include "Shell.h"

#include <QFile>
#include <QStringList>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Longest file name and path the system takes, in bytes.
constexpr int kNameMax = 255;
constexpr int kPathMax = 4095;

// The accepted input types: entries "*.ext", each ended by ';' or '|'.
const QString kAcceptedTypes = QStringLiteral("*.pdf|");

struct PathParts {
    QString folder; // up to and including the last '/'
    QString base;
    QString extension; // from the last '.' of the name, dot included
};

PathParts SplitPath(const QString& path) {
    PathParts parts;
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    parts.folder = path.left(slash + 1);
    const QString name = path.mid(slash + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    parts.base = dot < 0 ? name : name.left(dot);
    parts.extension = dot < 0 ? QString() : name.mid(dot);
    return parts;
}

qsizetype Bytes(const QString& text) {
    return QFile::encodeName(text).size();
}

} // namespace

QString GetModuleFolder() {
    const QString executable = platform::ExecutablePath();
    return executable.left(executable.lastIndexOf(QLatin1Char('/')));
}

bool FileExists(const QString& path) {
    if (path.isEmpty())
        return false;
    // Only a regular file is a document: a pipe or a device would be read until it ends, which may
    // be never. It is not even opened, since opening some devices already does something.
    const QByteArray name = QFile::encodeName(path);
    struct stat st;
    if (::stat(name.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return false;
    // The name may have been given to something else in between.
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    ::close(fd);
    return regular;
}

QString GetTempFolder() {
    return platform::UserTempFolder();
}

QString GetSystemFolder() {
    return platform::SystemConfigFolder();
}

QString AddTrailingSeparator(const QString& path) {
    return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

QString BuildOutputPath(const QString& suffix, const QString& source, const QString& folder,
                        const QString& extension) {
    if (extension.isEmpty())
        return {};
    const PathParts parts = SplitPath(source);
    const QString base = parts.base + suffix;
    QString name = base;
    QString result;
    if (folder.isEmpty()) {
        name += extension.startsWith(QLatin1Char('.')) ? extension : QLatin1Char('.') + extension;
        result = parts.folder + name;
    } else {
        name += extension;
        result = AddTrailingSeparator(folder) + name;
    }
    if (Bytes(name) > kNameMax || Bytes(result) > kPathMax)
        return {};
    return result;
}

bool IsAcceptedFileType(const QString& path) {
    const QString extension = SplitPath(path).extension;
    qsizetype start = 0;
    while (start < kAcceptedTypes.size()) {
        qsizetype end = start;
        while (end < kAcceptedTypes.size() && kAcceptedTypes[end] != QLatin1Char(';') &&
               kAcceptedTypes[end] != QLatin1Char('|'))
            ++end;
        const QString entry = kAcceptedTypes.mid(start + 1, end - start - 1);
        if (!extension.isEmpty() && entry.compare(extension, Qt::CaseInsensitive) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

void OpenUrl(const QString& url) {
    if (platform::ShellOpen(url))
        return;
    QString command;
    platform::RegKey key;
    if (key.Open(platform::Hive::ClassesRoot, QStringLiteral("http\\shell\\open\\command")) ==
        platform::ERROR_SUCCESS) {
        std::uint32_t size = 0;
        if (key.QueryValue(QString(), nullptr, nullptr, &size) == platform::ERROR_SUCCESS && size != 0) {
            QByteArray data(qsizetype(size), '\0');
            if (key.QueryValue(QString(), nullptr, data.data(), &size) == platform::ERROR_SUCCESS)
                command = platform::TextOfWideData(data);
        }
    }
    if (command.isEmpty()) {
        platform::MessageBox(nullptr, UrlCannotBeOpenedText().arg(url), QStringLiteral("Rastelle"),
                             platform::MB_OK | platform::MB_ICONQUESTION);
        return;
    }
    // The browser's executable: from the first character (the second after a quote or blank) up
    // to the first blank or quote after the last separator.
    const qsizetype start = (command[0] == QLatin1Char('"') || command[0] == QLatin1Char(' ')) ? 1 : 0;
    const qsizetype lastSeparator = command.lastIndexOf(QLatin1Char('/'));
    qsizetype end = lastSeparator >= start ? lastSeparator : start;
    while (end < command.size() && command[end] != QLatin1Char(' ') && command[end] != QLatin1Char('"'))
        ++end;
    // The path is handed over as one argument, so it needs no quotes even when it holds blanks.
    platform::StartProcess(command.mid(start, end - start), {url});
}

int RunCommandLine(const QString& commandLine) {
    if (commandLine.isEmpty())
        return 3;
    const QStringList words = platform::SplitCommandLine(commandLine);
    if (words.isEmpty())
        return 2;
    return platform::StartProcess(words.first(), words.mid(1)) ? 32 : 2;
}
