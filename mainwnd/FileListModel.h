// The rows of the file list: a view of the records, rebuilt by RefreshList.
#pragma once

#include "mainwnd/ListParams.h"

#include <QAbstractTableModel>
#include <vector>

class CFileListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit CFileListModel(QObject* parent = nullptr);

    // Rebuilds every row from the records, in list order.
    void Rebuild(const CFileList& files);
    // The record shown in a row (its item data).
    ListParams* RecordAt(int row) const;
    // Shows a status the batch reported for a record, without reading the record's own.
    void SetStatus(const ListParams* record, int status);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    std::vector<ListParams*> m_rows;
    // The status of each row as it was when the rows were built: the batch changes the records
    // while it runs, and the rows show that only once they are rebuilt.
    std::vector<int> m_statuses;
};
