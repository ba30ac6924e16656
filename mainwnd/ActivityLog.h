// The activity log: one time-stamped line per converted file, in a dated text file.
#pragma once

#include <QDate>
#include <QString>
#include <cstdio>
#include <mutex>

class CActivityLog {
public:
    // Opens "demo.log" in the program's folder until the window points the log at the day's file.
    CActivityLog();
    // Closes the file with the closing text.
    ~CActivityLog();
    CActivityLog(const CActivityLog&) = delete;
    CActivityLog& operator=(const CActivityLog&) = delete;

    // Opens path for appending (a relative path lies in the program's folder), making missing folders.
    void Open(const QString& path);
    // Closes the current file with the closing text and opens path, unless path is the one in use.
    void Reopen(const QString& path);
    void Close();
    // Appends one line: date, time, a blank, a tab and the text, written as it is (UTF-8).
    void Write(const QString& text);
    // Opens the log's folder in the desktop's file manager.
    void OpenFolder();

    QString path() const { return m_strPath; }
    QString requestedPath() const { return m_strRequestedPath; }
    bool isOpen() const { return m_pFile != nullptr; }

    // The day's log: <temporary folder>zovodarevu/log/log_YYYYMMDD.txt.
    static QString DailyPath(const QDate& day);
    static QString ClosingText() {
        return QStringLiteral("\n===============Finish Loging================\n\n");
    }

private:
    void CloseFile();

    FILE* m_pFile = nullptr;
    std::mutex m_lock;
    QString m_strRequestedPath;
    QString m_strPath;
};
