/*
 * Appends time-stamped lines to a log file, with one mutex shared by Open, Close and Write. A
 * relative path is taken below the module folder. When the first open fails, the missing folders
 * are made and the open is tried once more. Closing writes a closing text before the file is shut.
 */
#include "ActivityLog.h"

#include "Paths.h"
#include "Shell.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

CActivityLog::CActivityLog() {
    Open(QStringLiteral("demo.log"));
}

CActivityLog::~CActivityLog() {
    Close();
}

QString CActivityLog::DailyPath(const QDate& day) {
    return GetTempFolder() +
           QStringLiteral("zovodarevu/log/log_%1.txt").arg(day.toString(QStringLiteral("yyyyMMdd")));
}

void CActivityLog::Open(const QString& path) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_strRequestedPath = path;
    m_strPath = QDir::isAbsolutePath(path) ? path : AddTrailingSeparator(GetModuleFolder()) + path;
    const QByteArray native = QFile::encodeName(m_strPath);
    // "a" appends, and glibc's "e" opens the file close-on-exec.
    m_pFile = std::fopen(native.constData(), "ae");
    if (!m_pFile) {
        QDir().mkpath(QFileInfo(m_strPath).absolutePath());
        m_pFile = std::fopen(native.constData(), "ae");
    }
}

void CActivityLog::Reopen(const QString& path) {
    // Compares the path as it was asked for, not as resolved, so the same relative name keeps the
    // file open.
    if (path == m_strRequestedPath)
        return;
    Close();
    Open(path);
}

// Takes no lock: its callers must already hold m_lock.
void CActivityLog::CloseFile() {
    if (!m_pFile)
        return;
    const QByteArray closing = ClosingText().toUtf8();
    std::fwrite(closing.constData(), 1, size_t(closing.size()), m_pFile);
    std::fclose(m_pFile);
    m_pFile = nullptr;
}

void CActivityLog::Close() {
    std::lock_guard<std::mutex> guard(m_lock);
    CloseFile();
}

void CActivityLog::Write(const QString& text) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_pFile)
        return;
    const QDateTime now = QDateTime::currentDateTime();
    // The text is appended as it is, never used as a format, and the line is written whole.
    const QByteArray line = (now.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss:zzz")) + QStringLiteral(" \t") +
                             text + QLatin1Char('\n'))
                                .toUtf8();
    std::fwrite(line.constData(), 1, size_t(line.size()), m_pFile);
    // Flushes each line, so lines already written reach the file even if the program ends without
    // Close.
    std::fflush(m_pFile);
}

void CActivityLog::OpenFolder() {
    if (m_strPath.isEmpty())
        return;
    // Opens the folder part of the path, everything before the last '/'.
    platform::ShellOpen(m_strPath.left(m_strPath.lastIndexOf(QLatin1Char('/'))));
}
