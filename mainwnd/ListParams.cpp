#include "mainwnd/ListParams.h"

ListParams& CFileList::Append(const QString& path, const QString& size) {
    auto record = std::make_unique<ListParams>();
    record->strFilePath = path;
    record->strFileName = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    record->strFileSize = size;
    ListParams& added = *record;
    m_records.push_back(std::move(record));
    added.posInList = std::prev(m_records.end());
    m_paths.insert(path);
    return added;
}

void CFileList::Remove(ListParams* record) {
    // A path is listed at most once, so its index entry goes with the record.
    m_paths.remove(record->strFilePath);
    m_records.erase(record->posInList);
}

void CFileList::Clear() {
    m_records.clear();
    m_paths.clear();
}

QString GetStatusText(int status) {
    switch (status) {
    case STATUS_READY:
        return QStringLiteral("Ready");
    case STATUS_CONVERTING:
        return QStringLiteral("Converting");
    case STATUS_COMPLETED:
        return QStringLiteral("Completed");
    case STATUS_FAILED:
        return QStringLiteral("Failed");
    default:
        return {};
    }
}

QString FormatFileSize(std::uint64_t bytes) {
    if (bytes >= (std::uint64_t(1) << 32) || bytes > 1048576)
        return QString::asprintf("%.2fM", double(float(bytes) / 1048576.0f));
    if (bytes > 1024)
        return QString::asprintf("%.0fK", double(float(bytes) / 1024.0f));
    return QString::asprintf("%.2fK", double(float(bytes) / 1024.0f));
}
