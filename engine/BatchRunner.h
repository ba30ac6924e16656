// A batch of conversions, run without a window: the window runs one on its progress dialog's
// thread and shows what it reports; tests and benchmarks run one directly.
#pragma once

#include "engine/Conversion.h"
#include "engine/ConversionJob.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <atomic>
#include <mutex>

class CActivityLog;

struct BatchItem {
    ConversionJob job;
    QString name;      // shown in the progress text
    bool done = false; // converted by an earlier batch: it counts in the progress, and is left alone
};

class BatchRunner : public QObject {
    Q_OBJECT
public:
    // owner is the window the questions of the batch belong to (none without a window). With
    // filesAtOnce above 1, that many files convert side by side, each in a worker of its own.
    BatchRunner(QList<BatchItem> items, QObject* owner, CActivityLog& log, int filesAtOnce = 1);

    // Converts the items and returns once all have ended. Once stop is set no file starts, and the
    // runs in hand are ended at once: their files keep what they had. The signals are emitted on
    // the threads that do the work, one at a time.
    void Run(const std::atomic<bool>& stop);

    // Where the passwords of documents that need one come from; without it they fail.
    void SetPasswordSource(PasswordSource source) { m_password = std::move(source); }

    // What decides whether two files may convert at the same time: files whose outputs could have
    // the same name (a per-page name and a name of its pages included) share it, and the later
    // waits for the earlier.
    static QByteArray OutputKey(const ConversionJob& job);

signals:
    // Unless the batch is stopping. One at a time: the text naming each file as it starts, and the
    // share of the batch done, in percent, moving forward as files and the pages of long files are
    // done. Side by side: the text as each file starts, the share of files ended as each ends.
    void progressChanged(int position);
    void textChanged(const QString& text);
    // After each file that was converted or failed (a file whose destination was refused reports
    // nothing and keeps its state).
    void fileConverted(int index);
    void fileFailed(int index, const QString& reason);
    // A file whose run was ended by the stop request.
    void fileCancelled(int index);

private:
    void RunOneAtATime(const std::atomic<bool>& stop);
    void RunSideBySide(const std::atomic<bool>& stop, int threads);
    void Report(int index, const ConversionResult& result);

    QList<BatchItem> m_items;
    QObject* m_owner;
    CActivityLog& m_log;
    int m_filesAtOnce;
    PasswordSource m_password;
    std::mutex m_questions;
    std::mutex m_reports;
};
