/*
 * Keeps one append-only log file per object and writes whole lines to it under a mutex. Open
 * resolves a relative path against the folder FolderOfRelativePaths picks for the program's
 * folder. Reopen switches files only when the requested path changes, and Close and the destructor
 * append the closing text before releasing the descriptor. Write escapes control characters so
 * each call yields one line, which goes out through one append. A file that cannot be opened
 * leaves m_fd at -1, and Write then does nothing.
 */
#include "core/ActivityLog.h"

#include "core/Paths.h"
#include "platform/Shell.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Opens path for appending, creating it as fopen's "a" mode does.
int OpenForAppending(const QByteArray& path) {
    int fd;
    do {
        // Retries while a signal interrupts the call; O_CLOEXEC keeps the descriptor out of
        // started programs, and the 0666 mode is narrowed by the process umask.
        fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Appends bytes in one write; only a write that the system cuts short is continued.
void Append(int fd, const QByteArray& bytes) {
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        // An error other than EINTR, or a write of zero bytes, drops the rest of the bytes.
        if (n <= 0)
            return;
        p += n;
        left -= n;
    }
}

} // namespace

CActivityLog::CActivityLog() {
    Open(QStringLiteral("demo.log"));
}

CActivityLog::CActivityLog(const QString& path) {
    Open(path);
}

CActivityLog::~CActivityLog() {
    Close();
}

QString CActivityLog::UserLogFolder() {
    return GetTempFolder() + QStringLiteral("zovodarevu/log");
}

QString CActivityLog::DailyPath(const QDate& day) {
    return UserLogFolder() + QStringLiteral("/log_%1.txt").arg(day.toString(QStringLiteral("yyyyMMdd")));
}

QString CActivityLog::FolderOfRelativePaths(const QString& programFolder) {
    return RunsInstalled(programFolder) ? UserLogFolder() : programFolder;
}

void CActivityLog::Open(const QString& path) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_strRequestedPath = path;
    m_strPath = QDir::isAbsolutePath(path)
                    ? path
                    : AddTrailingSeparator(FolderOfRelativePaths(GetModuleFolder())) + path;
    const QByteArray native = QFile::encodeName(m_strPath);
    m_fd = OpenForAppending(native);
    // When the first try fails (for instance because a folder is missing), the folders are made
    // and the open is tried once more; a second failure leaves m_fd at -1.
    if (m_fd < 0) {
        QDir().mkpath(QFileInfo(m_strPath).absolutePath());
        m_fd = OpenForAppending(native);
    }
}

void CActivityLog::Reopen(const QString& path) {
    // The comparison uses the path as given, not the resolved one, so passing the same text again
    // never closes and reopens the file.
    if (path == m_strRequestedPath)
        return;
    Close();
    Open(path);
}

void CActivityLog::CloseFile() {
    if (m_fd < 0)
        return;
    Append(m_fd, ClosingText().toUtf8());
    ::close(m_fd);
    // Once m_fd is -1, a second Close or the destructor does nothing.
    m_fd = -1;
}

void CActivityLog::Close() {
    std::lock_guard<std::mutex> guard(m_lock);
    CloseFile();
}

QString CActivityLog::EscapedText(const QString& text) {
    static const char digits[] = "0123456789abcdef";
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool control = u < 0x20 || (u >= 0x7f && u <= 0x9f) || u == 0x2028 || u == 0x2029;
        if (!control) {
            escaped += c;
        } else if (u == '\n') {
            escaped += QLatin1String("\\n");
        } else if (u == '\r') {
            escaped += QLatin1String("\\r");
        } else if (u == '\t') {
            escaped += QLatin1String("\\t");
        } else if (u < 0x80) {
            escaped += QLatin1String("\\x");
            escaped += QLatin1Char(digits[u >> 4]);
            escaped += QLatin1Char(digits[u & 15]);
        } else {
            escaped += QLatin1String("\\u");
            for (int shift = 12; shift >= 0; shift -= 4)
                escaped += QLatin1Char(digits[(u >> shift) & 15]);
        }
    }
    return escaped;
}

void CActivityLog::Write(const QString& text) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_fd < 0)
        return;
    const QDateTime now = QDateTime::currentDateTime();
    // The text is never used as a format, and the line goes out whole in one append.
    const QByteArray line = (now.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss:zzz")) + QStringLiteral(" \t") +
                             EscapedText(text) + QLatin1Char('\n'))
                                .toUtf8();
    Append(m_fd, line);
}

void CActivityLog::OpenFolder(std::function<void(const QString& folder)> failed) {
    if (m_strPath.isEmpty())
        return;
    // The folder is everything before the last '/', so "/tmp/log/a.txt" gives "/tmp/log".
    const QString folder = m_strPath.left(m_strPath.lastIndexOf(QLatin1Char('/')));
    platform::ShellOpenAsync(folder, [folder, failed = std::move(failed)](bool opened) {
        if (!opened && failed)
            failed(folder);
    });
}
