// The program's own main dialog: the base dialog joined to conversion and settings.
#pragma once

#include "mainwnd/TBListGuiBaseDlg.h"

#include <QList>
#include <QStringList>

struct BatchItem;

class CRodaravEdovDlg : public CTBListGuiBaseDlg {
    Q_OBJECT
public:
    // arguments: the command line without the program's name; empty for window mode.
    explicit CRodaravEdovDlg(const QStringList& arguments, QWidget* parent = nullptr);
    // Window mode: files the list gets when the window opens, as if they were dropped on it
    // (missing ones are left out).
    void SetFilesToOpen(const QStringList& files) { m_filesToOpen = files; }

    int ConvertAll(UPWorkerData* context) override;
    void ShowOptionsDialog() override;
    void ShowAboutDialog() override;
    void OpenHelp() override;

protected:
    bool OnInitDialog() override;

private:
    // Before a batch, on its worker thread. A chosen output folder that is missing: the user creates
    // it, chooses another in Options, or converts nothing; false when nothing is to be converted.
    bool OutputFolderReady();
    // Files whose outputs would have the same name: the user numbers the later ones, converts them
    // one after the other asking before each replacement, or converts nothing (false).
    bool SettleOutputClashes(QList<BatchItem>& items);

    QStringList m_arguments;
    QStringList m_filesToOpen;
};
