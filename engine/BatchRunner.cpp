#include "engine/BatchRunner.h"

#include "core/ActivityLog.h"

#include <utility>

BatchRunner::BatchRunner(QList<BatchItem> items, QObject* owner, CActivityLog& log)
    : m_items(std::move(items)), m_owner(owner), m_log(log) {}

void BatchRunner::Run(const std::atomic<bool>& stop) {
    const int n = int(m_items.size());
    for (int i = 0; i < n; ++i) {
        const BatchItem& item = m_items[i];
        if (stop.load())
            break;
        if (!stop.load())
            emit progressChanged((i + 1) * 100 / n);
        if (!stop.load())
            emit textChanged(QStringLiteral("Current Converting ..") + item.name);
        if (item.done)
            continue;
        const ConversionResult result = ConvertOne(item.job, m_owner, m_log);
        if (result.outcome == ConversionResult::Converted)
            emit fileConverted(i);
        else if (result.outcome == ConversionResult::Failed)
            emit fileFailed(i, result.reason);
    }
}
