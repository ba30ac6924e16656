/*
 * Presents the file list as a four-column flat table whose rows hold raw pointers to the
 * CFileList's records, plus a copy of each row's status. Rebuild takes both from the list at once.
 * After that, data() reads names, paths and sizes from the records but the status from the copy,
 * and SetStatus changes only that copy. Because the rows point into the list, every removal from
 * it must be followed by a Rebuild before the view asks for data again.
 */
#include "mainwnd/FileListModel.h"

#include "core/Paths.h"

#include <algorithm>

CFileListModel::CFileListModel(QObject* parent) : QAbstractTableModel(parent) {}

void CFileListModel::Rebuild(const CFileList& files) {
    beginResetModel();
    m_rows.clear();
    m_statuses.clear();
    m_rows.reserve(files.size());
    m_statuses.reserve(files.size());
    for (const auto& record : files) {
        m_rows.push_back(record.get());
        // The status is copied here, so the worker thread's later writes to nStatus do not show
        // until the next Rebuild or SetStatus.
        m_statuses.push_back(record->nStatus.load());
    }
    endResetModel();
}

void CFileListModel::SetStatus(const ListParams* record, int status) {
    // A linear search by pointer; a record that is not among the rows, such as one already
    // removed, is ignored.
    const auto found = std::find(m_rows.begin(), m_rows.end(), record);
    if (found == m_rows.end())
        return;
    const int row = int(found - m_rows.begin());
    m_statuses[std::size_t(row)] = status;
    // Repaints the whole row, columns 0 through 3.
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

ListParams* CFileListModel::RecordAt(int row) const {
    // A row outside the range gives null, and data() then returns an empty value.
    return row >= 0 && std::size_t(row) < m_rows.size() ? m_rows[std::size_t(row)] : nullptr;
}

int CFileListModel::rowCount(const QModelIndex& parent) const {
    // A valid parent gets no rows, which keeps the table flat.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int CFileListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 4;
}

QVariant CFileListModel::data(const QModelIndex& index, int role) const {
    const ListParams* record = RecordAt(index.row());
    if (!record)
        return {};
    // A failed row says why when the pointer rests on it.
    if (role == Qt::ToolTipRole && m_statuses[std::size_t(index.row())] == STATUS_FAILED &&
        !record->strReason.isEmpty())
        return ShownPath(record->strFilePath) + QStringLiteral(": ") + record->strReason;
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case 0:
        return ShownPath(record->strFileName);
    case 1:
        return ShownPath(record->strFilePath);
    case 2:
        return record->strFileSize;
    case 3:
        return GetStatusText(m_statuses[std::size_t(index.row())]);
    default:
        return {};
    }
}

QVariant CFileListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return {};
    static const char* const titles[] = {"File Name", "File Path", "File Size", "Status"};
    return section >= 0 && section < 4 ? QString::fromLatin1(titles[section]) : QVariant();
}
