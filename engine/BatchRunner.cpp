/*
 * Converts a batch of items one after another or on a pool of worker threads, passing each item's
 * job to ConvertOne and turning each result into a signal through Report. Items marked done are
 * never converted but still count toward progress. Side by side, two files with the same OutputKey
 * never run together: a worker takes the earliest unstarted item whose key no running file holds,
 * and otherwise waits on a condition variable. A watcher thread wakes waiting workers so that a
 * stop request ends them even while no file ends.
 */
#include "engine/BatchRunner.h"

#include "core/ActivityLog.h"
#include "core/Paths.h"

#include <QDir>
#include <QRegularExpression>
#include <algorithm>
#include <condition_variable>
#include <set>
#include <thread>
#include <utility>
#include <vector>

BatchRunner::BatchRunner(QList<BatchItem> items, QObject* owner, CActivityLog& log, int filesAtOnce)
    : m_items(std::move(items)), m_owner(owner), m_log(log), m_filesAtOnce(std::clamp(filesAtOnce, 1, 64)) {}

void BatchRunner::Run(const std::atomic<bool>& stop) {
    // The worker count never exceeds the item count: with 8 files at once and 3 items, 3 workers
    // start.
    if (m_filesAtOnce <= 1 || m_items.size() < 2)
        RunOneAtATime(stop);
    else
        RunSideBySide(stop, std::min(m_filesAtOnce, int(m_items.size())));
}

void BatchRunner::Report(int index, const ConversionResult& result) {
    // Holding m_reports means signals from different workers are emitted one at a time.
    std::lock_guard<std::mutex> guard(m_reports);
    switch (result.outcome) {
    case ConversionResult::Converted:
        emit fileConverted(index);
        break;
    case ConversionResult::Failed:
        emit fileFailed(index, result.reason);
        break;
    case ConversionResult::Cancelled:
        emit fileCancelled(index);
        break;
    // A refused destination emits nothing, so the item keeps its state.
    case ConversionResult::NotAttempted:
        break;
    }
}

void BatchRunner::RunOneAtATime(const std::atomic<bool>& stop) {
    const int n = int(m_items.size());
    // The bar shows the share of the batch done: before a file, the files before it; within a
    // file of several pages, its pages done; after it, the file too. It only moves forward.
    int shown = 0;
    const auto show = [&](int position) {
        // Moving only forward keeps the page-level and file-level positions from pulling the bar
        // back.
        if (position > shown && !stop.load()) {
            shown = position;
            emit progressChanged(position);
        }
    };
    for (int i = 0; i < n; ++i) {
        const BatchItem& item = m_items[i];
        if (stop.load())
            break;
        show(i * 100 / n);
        if (!stop.load())
            emit textChanged(QStringLiteral("Current Converting ..") + item.name);
        if (!item.done) {
            RunControls controls;
            controls.stop = &stop;
            controls.password = m_password;
            controls.pages = [&](int done, int total) {
                // For example, with n = 4, i = 1, total = 10 and done = 5, the position is (10 +
                // 5) * 100 / 40 = 37. The qint64 keeps large page counts from overflowing.
                show(int((qint64(i) * total + done) * 100 / (qint64(n) * total)));
            };
            Report(i, ConvertOne(item.job, m_owner, m_log, controls));
        }
        show((i + 1) * 100 / n);
    }
}

QByteArray BatchRunner::OutputKey(const ConversionJob& job) {
    // A page-number pattern or the digits of a page name are left out, so that per-page names and
    // the names of their pages meet; two spellings of one folder meet too.
    static const QRegularExpression pageNumber(QStringLiteral("_(%04d|[0-9]{4,})(?=\\.[^./]*$|$)"));
    // cleanPath turns "a//b/./c" into "a/b/c", so two spellings of one folder give the same key.
    QString name = QDir::cleanPath(DerivedOutputPath(job));
    name.replace(pageNumber, QString());
    return NativePath(name);
}

void BatchRunner::RunSideBySide(const std::atomic<bool>& stop, int threads) {
    const int n = int(m_items.size());
    std::vector<QByteArray> keys(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        keys[std::size_t(i)] = OutputKey(m_items[i].job);

    std::mutex lock;
    std::condition_variable changed;
    // Done items start out as started and ended, so no worker takes them and they count in the
    // progress share.
    std::vector<bool> started(std::size_t(n), false);
    std::multiset<QByteArray> running;
    int ended = 0;
    for (int i = 0; i < n; ++i) {
        if (m_items[i].done) {
            started[std::size_t(i)] = true;
            ++ended;
        }
    }

    auto work = [&] {
        for (;;) {
            int next = -1;
            {
                std::unique_lock<std::mutex> guard(lock);
                for (;;) {
                    if (stop.load())
                        return;
                    bool anyLeft = false;
                    for (int i = 0; i < n && next < 0; ++i) {
                        if (started[std::size_t(i)])
                            continue;
                        anyLeft = true;
                        // The earliest file whose output no running file shares; a later file of
                        // the same output waits for the earlier.
                        if (running.count(keys[std::size_t(i)]) == 0)
                            next = i;
                    }
                    // With nothing eligible but items left, the worker sleeps until a file ends or
                    // the watcher wakes it.
                    if (next >= 0 || !anyLeft)
                        break;
                    changed.wait(guard);
                }
                // No unstarted item is left: this worker ends while others may still be
                // converting.
                if (next < 0)
                    return;
                started[std::size_t(next)] = true;
                running.insert(keys[std::size_t(next)]);
            }
            {
                std::lock_guard<std::mutex> guard(m_reports);
                if (!stop.load())
                    emit textChanged(QStringLiteral("Current Converting ..") + m_items[next].name);
            }
            RunControls controls;
            controls.stop = &stop;
            controls.questions = &m_questions;
            controls.password = m_password;
            const ConversionResult result = ConvertOne(m_items[next].job, m_owner, m_log, controls);
            Report(next, result);
            int endedNow = 0;
            {
                std::lock_guard<std::mutex> guard(lock);
                // Erasing through find removes a single entry for this key.
                running.erase(running.find(keys[std::size_t(next)]));
                endedNow = ++ended;
            }
            changed.notify_all();
            {
                std::lock_guard<std::mutex> guard(m_reports);
                if (!stop.load())
                    emit progressChanged(endedNow * 100 / n);
            }
        }
    };
    // A waiting thread learns of a stop request without a file ending.
    std::atomic<bool> finished{false};
    // Polls stop every 100 ms and, once it is set, wakes every waiting worker so it returns.
    std::thread stopWatch([&] {
        std::unique_lock<std::mutex> guard(lock);
        while (!finished.load() && !stop.load())
            changed.wait_for(guard, std::chrono::milliseconds(100));
        changed.notify_all();
    });
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back(work);
    for (std::thread& thread : pool)
        thread.join();
    {
        // Setting finished under the lock keeps the watcher from missing it between its check and
        // its wait.
        std::lock_guard<std::mutex> guard(lock);
        finished.store(true);
    }
    changed.notify_all();
    stopWatch.join();
}
