// The main dialog: a toolbar, the file list and a status bar. It knows nothing of conversion
// or settings; a subclass reaches them through ConvertAll and ShowOptionsDialog.
#pragma once

#include "ActivityLog.h"

#include <QDialog>
#include <QIcon>

class QTreeView;

class CTBListGuiBaseDlg : public QDialog {
    Q_OBJECT
public:
    explicit CTBListGuiBaseDlg(QWidget* parent = nullptr);
    ~CTBListGuiBaseDlg() override;

    // Initialises the window and runs it modally; returns the result it ended with (IDOK after
    // Exit, IDCANCEL after the close box).
    int DoModal();

    // Runs the whole batch on the progress dialog's worker thread; nonzero on success.
    virtual int ConvertAll(void* context);
    // Shows the options dialog.
    virtual void ShowOptionsDialog();

    // Asks "Do you want to exit?" and ends the dialog with IDOK on Yes.
    virtual void OnOK();

protected:
    // Builds the window; true lets the default focus be set.
    virtual bool OnInitDialog();
    // Enter and Escape never reach the dialog or its controls.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // Shows the exit confirmation; true when the user answered Yes.
    bool ConfirmExit();

    QTreeView* m_listCtrl = nullptr;
    QIcon m_hIcon;

public:
    // The activity log, opened with the dialog and pointed at the day's file when it initialises.
    CActivityLog m_log;
};
