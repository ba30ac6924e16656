/*
 * Gathers stateless helpers for paths, files and starting programs. PathFromNative and NativePath
 * carry paths across the boundary with the system: they decode UTF-8 and keep each undecodable
 * byte as a lone surrogate, so any name survives a round trip. The other helpers split, build and
 * check paths in that form and measure limits in native bytes. Opening a URL falls back from the
 * desktop to the browser command stored in the registry.
 */
#include "core/Paths.h"

#include "platform/Folders.h"
#include "platform/Prompt.h"
#include "platform/Registry.h"
#include "platform/Shell.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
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

// Splits at the last '/' and then at the name's last '.': "/a/b.tar.gz" gives "/a/", "b.tar" and
// ".gz", a name without '/' gives an empty folder, and ".profile" gives an empty base with the
// whole name as its extension.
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
    return NativePath(text).size();
}

// Base of the lone surrogates that stand for undecodable bytes; since only bytes 0x80 and above
// can fail to decode, these run from U+DC80 to U+DCFF.
constexpr char16_t kKeptByte = 0xDC00;

// The length of the valid UTF-8 sequence at data[i], or 0 when the byte there starts none.
int Utf8SequenceAt(const unsigned char* data, qsizetype size, qsizetype i) {
    const unsigned char c = data[i];
    int length = 0;
    char32_t lowest = 0;
    if (c < 0x80)
        return 1;
    // Lead bytes 0xC0, 0xC1 and 0xF5 to 0xFF never begin a sequence here, and such bytes, like a
    // stray continuation byte or a sequence cut off at the end, are kept raw.
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
        lowest = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        lowest = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        lowest = 0x10000;
    } else {
        return 0;
    }
    if (i + length > size)
        return 0;
    // The mask keeps the lead byte's payload bits (0x1F, 0x0F or 0x07 for 2, 3 or 4 bytes); E2 82
    // AC builds 0x2, then 0x82, then 0x20AC.
    char32_t code = c & (0x7F >> length);
    for (int k = 1; k < length; ++k) {
        if ((data[i + k] & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (data[i + k] & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are no valid UTF-8.
    if (code < lowest || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
        return 0;
    return length;
}

} // namespace

QString PathFromNative(const QByteArray& bytes) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    QString path;
    path.reserve(bytes.size());
    qsizetype i = 0;
    while (i < bytes.size()) {
        const int length = Utf8SequenceAt(data, bytes.size(), i);
        if (length == 0) {
            // Each undecodable byte becomes one character, so the bytes 61 FF 62 become "a",
            // U+DCFF, "b".
            path += QChar(char16_t(kKeptByte + data[i]));
            ++i;
        } else {
            path += QString::fromUtf8(bytes.constData() + i, length);
            i += length;
        }
    }
    return path;
}

QByteArray NativePath(const QString& path) {
    QByteArray bytes;
    bytes.reserve(path.size());
    qsizetype start = 0;
    for (qsizetype i = 0; i <= path.size(); ++i) {
        // A kept-range character directly after a high surrogate is the second half of a real
        // character above U+FFFF, not a byte, and is encoded together with its pair.
        const bool kept = i < path.size() && path[i].unicode() >= kKeptByte + 0x80 &&
                          path[i].unicode() <= kKeptByte + 0xFF && !(i > 0 && path[i - 1].isHighSurrogate());
        // The loop runs one step past the end to flush the last run of ordinary text; each run is
        // encoded as UTF-8 and each kept character as its single byte.
        if (i == path.size() || kept) {
            bytes += QStringView(path).mid(start, i - start).toUtf8();
            if (kept)
                bytes += char(path[i].unicode() - kKeptByte);
            start = i + 1;
        }
    }
    return bytes;
}

QString ShownPath(const QString& path) {
    QString shown = path;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        if (shown[i].isLowSurrogate() && !(i > 0 && shown[i - 1].isHighSurrogate()))
            shown[i] = QChar::ReplacementCharacter;
    }
    return shown;
}

QString GetModuleFolder() {
    const QString executable = platform::ExecutablePath();
    return executable.left(executable.lastIndexOf(QLatin1Char('/')));
}

QString GetInstalledDataFolder(const QString& programFolder) {
    return QDir::cleanPath(AddTrailingSeparator(programFolder) + QStringLiteral(RASTELLE_BIN_TO_DATA));
}

bool RunsInstalled(const QString& programFolder) {
    // An empty folder, which means the executable is in '/', is checked as "/"; access tests the
    // write permission of the real user.
    return QFileInfo(GetInstalledDataFolder(programFolder)).isDir() ||
           ::access(NativePath(programFolder.isEmpty() ? QStringLiteral("/") : programFolder).constData(),
                    W_OK) != 0;
}

QString FindProgramFile(const QString& programFolder, const QString& name) {
    const QString beside = AddTrailingSeparator(programFolder) + name;
    if (FileExists(beside))
        return beside;
    const QString installed = AddTrailingSeparator(GetInstalledDataFolder(programFolder)) + name;
    return FileExists(installed) ? installed : beside;
}

bool FileExists(const QString& path) {
    if (path.isEmpty())
        return false;
    // Only a regular file is a document: a pipe or a device would be read until it ends, which may
    // be never. It is not even opened, since opening some devices already does something.
    const QByteArray name = NativePath(path);
    struct stat st;
    if (::stat(name.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    // O_NONBLOCK and O_NOCTTY keep the open from waiting or from taking a terminal, should the
    // name have been replaced between the two checks.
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
        // Beside the source, a missing dot is added: source "/d/a.pdf", suffix "_1" and extension
        // "jpg" give "/d/a_1.jpg"; with a folder, the extension is appended as given.
        name += extension.startsWith(QLatin1Char('.')) ? extension : QLatin1Char('.') + extension;
        result = parts.folder + name;
    } else {
        name += extension;
        result = AddTrailingSeparator(folder) + name;
    }
    // Both limits count native bytes, so a name of 100 three-byte characters (300 bytes) is
    // refused.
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
        // The entry skips its leading '*', so "*.pdf|" yields ".pdf"; start then jumps past the
        // separator, and the loop ends at the end of the text.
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
        // The first query passes no buffer to learn the size of the default value; the second
        // fills a buffer of that size.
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
    // For the quoted command "/usr/bin/browser" %1, start is 1 and end runs from the last '/' to
    // the closing quote, leaving /usr/bin/browser.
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
    // A text that splits into no words counts as not started.
    if (words.isEmpty())
        return 2;
    return platform::StartProcess(words.first(), words.mid(1)) ? 32 : 2;
}
