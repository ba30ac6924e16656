// The record of one listed file, and the list that owns the records.
#pragma once

#include <QSet>
#include <QString>
#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <vector>

enum ListStatus : int { STATUS_READY = 0, STATUS_CONVERTING = 1, STATUS_COMPLETED = 2, STATUS_FAILED = 3 };

struct ListParams;
using FileList = std::list<std::unique_ptr<ListParams>>;

struct ListParams {
    QString strFileName;     // the text after the last separator of strFilePath
    QString strFilePath;     // the full path as it came in; the key of the duplicate tests
    QString strFileSize;     // FormatFileSize of the size when added; empty when unknown
    std::int64_t nSize = -1; // the size in bytes when added; -1 when unknown
    // The folder "+ Folder" added the file through, as it was chosen; empty for a file added one by
    // one or dropped. Its output may keep its place below that folder.
    QString strAddedThrough;
    // Written by the batch's worker thread while the window waits, read by the window.
    std::atomic<int> nStatus{STATUS_READY};
    // Why the last conversion of the file failed; written and read on the window's thread only.
    QString strReason;
    FileList::iterator posInList; // the record's own place in the list
};

// The listed files in the order they were added, with an index of their paths so that a
// duplicate test does not walk the list.
class CFileList {
public:
    // Appends a record for path; the caller has already checked type and duplicates.
    ListParams& Append(const QString& path, const QString& size);
    void Remove(ListParams* record);
    void Clear();
    // Orders the records by a column of the list (0 name, 1 path, 2 size, 3 status); records that
    // are equal by it keep their order. Names and paths compare as people read them ("2" before "10").
    void Sort(int column, bool ascending);
    bool Contains(const QString& path) const { return m_paths.contains(path); }
    std::size_t size() const { return m_records.size(); }
    bool empty() const { return m_records.empty(); }
    FileList::const_iterator begin() const { return m_records.begin(); }
    FileList::const_iterator end() const { return m_records.end(); }

private:
    FileList m_records;
    QSet<QString> m_paths;
};

// The status column's text: "Ready", "Converting", "Completed", "Failed", or empty.
QString GetStatusText(int status);
// The size column's text: "0.50K", "1024K", "1.00M" ...
QString FormatFileSize(std::uint64_t bytes);
