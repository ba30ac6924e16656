// The folder picker: a modal tree of the file system's folders with a status line that shows
// the folder currently selected.
#pragma once

#include <QDialog>
#include <QString>

class QDialogButtonBox;
class QFileSystemModel;
class QLabel;
class QModelIndex;
class QTreeView;

class CFolderDialog {
public:
    explicit CFolderDialog(QWidget* parent = nullptr);
    virtual ~CFolderDialog();

    // Runs the picker; 1 when a folder was chosen (GetFolderPath then names it), 2 otherwise.
    virtual int DoModal();
    QString GetFolderPath() const { return m_strFolderPath; }

    // A text of more than 35 characters: its first 35 and "...".
    static QString ShortenForStatus(const QString& text);
    static QString Title() { return QStringLiteral("Current Selected:"); }

    // The picker's window while DoModal runs (for tests); null otherwise.
    QDialog* window() const { return m_window; }
    QTreeView* tree() const { return m_tree; }
    QLabel* statusLine() const { return m_status; }

protected:
    virtual void OnInitialized();
    virtual void OnSelChanged(const QString& path);

    QWidget* m_parent;
    QString m_strInitialFolder;
    QString m_strFolderPath;

private:
    QDialog* m_window = nullptr;
    QTreeView* m_tree = nullptr;
    QLabel* m_status = nullptr;
    QFileSystemModel* m_model = nullptr;
};
