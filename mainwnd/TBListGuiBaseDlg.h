// The main dialog: a toolbar, the list of files to convert and a status bar. It knows nothing of
// conversion or settings; a subclass reaches them through ConvertAll and ShowOptionsDialog.
#pragma once

#include "core/ActivityLog.h"
#include "mainwnd/ListParams.h"

#include <QDialog>
#include <QIcon>
#include <QStringList>

class CFileListModel;
class QLabel;
class QStatusBar;
class QTableView;
class QToolBar;
struct UPWorkerData;

class CTBListGuiBaseDlg : public QDialog {
    Q_OBJECT
public:
    explicit CTBListGuiBaseDlg(QWidget* parent = nullptr);
    ~CTBListGuiBaseDlg() override;

    // Initialises the window and runs it modally; returns the result it ended with (IDOK after
    // Exit, IDCANCEL after the close box). The window has no owner, so running it blocks no other
    // window of the program: the help window stays usable beside it.
    int DoModal();

    // Runs the whole batch on the progress dialog's worker thread; nonzero on success.
    virtual int ConvertAll(UPWorkerData* context);
    // Shows the options dialog.
    virtual void ShowOptionsDialog();
    // Shows the About dialog and the help.
    virtual void ShowAboutDialog();
    virtual void OpenHelp();

    // Asks "Do you want to exit?" and ends the dialog with IDOK on Yes.
    virtual void OnOK();
    // Keeps the window's size, position and state in the settings, then ends the dialog.
    void done(int result) override;

    // Runs the command with that id, as the toolbar, the context menu or the system menu would.
    // While a batch runs, commands are refused: its worker uses the records and the settings.
    void OnCommand(int id);
    void OnSysCommand(int id);

    // The file list. A file added through a folder remembers it (addedThrough).
    bool AddFile(const QString& path, const QString& addedThrough = QString());
    bool IsInList(const QString& path) const;
    void AddFolder(const QString& folder, bool recursive);
    void OnAddFiles();
    void OnAddFolder();
    void OnRemoveFiles();
    // Adds the dropped PDF files; nothing while a batch runs.
    void OnDropFiles(const QStringList& paths);
    // Adds PDF files handed over from outside (another start of the program): at once, or once the
    // batch under way has ended.
    void AddFilesWhenFree(const QStringList& paths);
    void RefreshList();
    // On the window's thread, as each file of a batch ends: its row and the count of converted
    // files show it at once; reason says why a failed file failed.
    void OnFileEnded(ListParams* record, int status, const QString& reason);
    // After a batch with failures: a window listing each failed file with its reason.
    void ShowFailures();
    void OnConvert();
    // Opens the log's folder; says so when nothing could show it.
    void OnLog();

    CFileList m_fileList;
    // The activity log, opened with the dialog and pointed at the day's file when it initialises.
    CActivityLog m_log;

signals:
    // The progress the batch reports, as its progress dialog shows it.
    void batchProgress(int position);
    void batchText(const QString& text);

protected:
    // Builds the window; true lets the default focus be set.
    virtual bool OnInitDialog();
    // Enter and Escape never reach the dialog or its controls.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // The bars and the list follow the window's size.
    void resizeEvent(QResizeEvent* event) override;

    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    // Shows the exit confirmation; true when the user answered Yes.
    bool ConfirmExit();
    void ShowListMenu(const QPoint& position);

    QTableView* m_listCtrl = nullptr;
    CFileListModel* m_listModel = nullptr;
    QIcon m_hIcon;
    QToolBar* m_toolBar = nullptr;
    QStatusBar* m_statusBar = nullptr;
    QLabel* m_panes[3] = {};

private:
    // The steps of OnInitDialog.
    void CreateToolBar();
    void CreateStatusBar();
    void SetUpList();
    // The keys of the commands, the list's menu from the keyboard, the order of Tab.
    void SetUpKeyboard();
    // Places the bars and the list in the window and sizes the columns.
    void LayOut();
    // Sorts the records by a column; the rows and the order of conversion follow.
    void SortBy(int column, Qt::SortOrder order);
    // The window's size, position and state as the settings last kept them.
    void RestoreGeometry();
    void StoreGeometry();
    ListParams& AppendRecord(const QString& path);
    // Adds the PDF files of folder (and below it when recursive) as added through root.
    void AddFolderBelow(const QString& folder, const QString& root, bool recursive);

    // From the start of a batch until its worker thread has ended.
    bool m_bConverting = false;
    QStringList m_waitingFiles; // handed over during a batch; added when it ends
    // The files that failed in the running batch, with their reasons.
    QStringList m_failures;
    int m_convertedNow = 0;
    // Each column's share of the list's width; set once the user sizes a column.
    double m_columnShares[4] = {};
    bool m_columnsSized = false;
    bool m_layingOut = false;
};
