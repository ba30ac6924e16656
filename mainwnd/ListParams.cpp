/*
 * Keeps the listed records in a std::list of owning pointers, with a set of their paths for
 * duplicate tests, and gives each record an iterator to its own node. That iterator lets Remove
 * erase a record without a search. Sort uses the list's own sort, so every stored iterator stays
 * valid. The two free functions build the text of the status and size columns.
 */
#include "mainwnd/ListParams.h"

#include <QCollator>
#include <QLocale>

ListParams& CFileList::Append(const QString& path, const QString& size) {
    auto record = std::make_unique<ListParams>();
    record->strFilePath = path;
    // lastIndexOf gives -1 when there is no '/', so mid(0) keeps the whole path; "a/b.pdf" gives
    // "b.pdf".
    record->strFileName = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    record->strFileSize = size;
    ListParams& added = *record;
    m_records.push_back(std::move(record));
    // Set only after push_back, so it points at the node just added.
    added.posInList = std::prev(m_records.end());
    m_paths.insert(path);
    return added;
}

void CFileList::Remove(ListParams* record) {
    // A path is listed at most once, so its index entry goes with the record.
    m_paths.remove(record->strFilePath);
    // The record is freed here, so the caller's pointer is no longer usable.
    m_records.erase(record->posInList);
}

void CFileList::Clear() {
    m_records.clear();
    m_paths.clear();
}

void CFileList::Sort(int column, bool ascending) {
    // The user's order of letters; the C locale has none, and compares numbers as text.
    QLocale locale = QLocale::system();
    if (locale.language() == QLocale::C)
        locale = QLocale(QLocale::English);
    QCollator collator(locale);
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    const auto compare = [&](const ListParams& a, const ListParams& b) -> int {
        switch (column) {
        case 0:
            return collator.compare(a.strFileName, b.strFileName);
        case 1:
            return collator.compare(a.strFilePath, b.strFilePath);
        case 2:
            return a.nSize < b.nSize ? -1 : a.nSize > b.nSize ? 1 : 0;
        case 3: {
            const int x = a.nStatus.load();
            const int y = b.nStatus.load();
            return x < y ? -1 : x > y ? 1 : 0;
        }
        default:
            return 0;
        }
    };
    // The list's own sort relinks its nodes: every record keeps its place iterator, and it is stable.
    m_records.sort([&](const std::unique_ptr<ListParams>& a, const std::unique_ptr<ListParams>& b) {
        const int order = compare(*a, *b);
        // Both directions use a strict test, so records that are equal by the column never swap;
        // unknown sizes of -1 come first when ascending.
        return ascending ? order < 0 : order > 0;
    });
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
    // 2097152 bytes gives "2.00M"; exactly 1048576 is not above the limit and falls through to
    // "1024K".
    if (bytes >= (std::uint64_t(1) << 32) || bytes > 1048576)
        return QString::asprintf("%.2fM", double(float(bytes) / 1048576.0f));
    if (bytes > 1024)
        return QString::asprintf("%.0fK", double(float(bytes) / 1024.0f));
    // 512 bytes gives "0.50K", and 0 gives "0.00K".
    return QString::asprintf("%.2fK", double(float(bytes) / 1024.0f));
}
