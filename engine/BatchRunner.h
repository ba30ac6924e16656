// A batch of conversions, run without a window: the window runs one on its progress dialog's
// thread and shows what it reports; tests run one directly.
#pragma once

#include "engine/Conversion.h"
#include "engine/ConversionJob.h"

#include <QList>
#include <QObject>
#include <QString>
#include <atomic>

class CActivityLog;

struct BatchItem {
    ConversionJob job;
    QString name;      // shown in the progress text
    bool done = false; // converted by an earlier batch: it counts in the progress, and is left alone
};

class BatchRunner : public QObject {
    Q_OBJECT
public:
    // owner is the window the questions of the batch belong to (none without a window).
    BatchRunner(QList<BatchItem> items, QObject* owner, CActivityLog& log);

    // Converts the items one after another on the calling thread. Once stop is set the batch ends
    // before the next file; the file in hand finishes normally. The signals are emitted on the
    // calling thread, as each step happens.
    void Run(const std::atomic<bool>& stop);

signals:
    // Before each file, unless the batch is stopping: the share of the batch reached, in percent,
    // and the text naming the file.
    void progressChanged(int position);
    void textChanged(const QString& text);
    // After each file that was converted or failed (a file whose destination was refused reports
    // nothing and keeps its state).
    void fileConverted(int index);
    void fileFailed(int index, const QString& reason);

private:
    QList<BatchItem> m_items;
    QObject* m_owner;
    CActivityLog& m_log;
};
