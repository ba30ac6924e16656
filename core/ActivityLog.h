// The activity log: one time-stamped line per converted file, in a dated text file.
#pragma once

#include <QDate>
#include <QString>
#include <cstdio>
#include <functional>
#include <mutex>

class CActivityLog {
public:
    // Opens "demo.log" (in the folder of relative paths) until the window points the log at the
    // day's file.
    CActivityLog();
    // Opens path at once (a run that knows its file from the start).
    explicit CActivityLog(const QString& path);
    // Closes the file with the closing text.
    ~CActivityLog();
    CActivityLog(const CActivityLog&) = delete;
    CActivityLog& operator=(const CActivityLog&) = delete;

    // Opens path for appending (a relative path lies in FolderOfRelativePaths), making missing folders.
    void Open(const QString& path);
    // Closes the current file with the closing text and opens path, unless path is the one in use.
    void Reopen(const QString& path);
    void Close();
    // Appends one line: date, time, a blank, a tab and the text (UTF-8). Control characters of
    // the text are written escaped ("\n", "\r", "\t", "\xHH", "\uHHHH"), so that one text is
    // always one line. The line goes out in one write on a file opened for appending, so lines of
    // runs side by side on the same file never mix.
    void Write(const QString& text);
    // The text as Write puts it into the line.
    static QString EscapedText(const QString& text);
    // Opens the log's folder in the desktop's file manager, without waiting for it. failed runs
    // with the folder, on the main thread, when the file manager reports (when it ends) that it
    // could not show it.
    void OpenFolder(std::function<void(const QString& folder)> failed = {});

    QString path() const { return m_strPath; }
    QString requestedPath() const { return m_strRequestedPath; }
    bool isOpen() const { return m_fd >= 0; }

    // The day's log: <temporary folder>zovodarevu/log/log_YYYYMMDD.txt.
    static QString DailyPath(const QDate& day);
    // The per-user folder of the dated logs, <temporary folder>zovodarevu/log, without a trailing
    // separator.
    static QString UserLogFolder();
    // Where a relative log path lies for the program in programFolder: beside the program in the
    // build tree, in the per-user log folder when the program runs installed (RunsInstalled), so
    // an installed program never writes into its own folder.
    static QString FolderOfRelativePaths(const QString& programFolder);
    static QString ClosingText() {
        return QStringLiteral("\n===============Finish Loging================\n\n");
    }

private:
    void CloseFile();

    int m_fd = -1;
    std::mutex m_lock;
    QString m_strRequestedPath;
    QString m_strPath;
};
