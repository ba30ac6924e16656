// The program's own main dialog: the base dialog joined to conversion and settings.
#pragma once

#include "mainwnd/TBListGuiBaseDlg.h"

#include <QStringList>

class CRodaravEdovDlg : public CTBListGuiBaseDlg {
    Q_OBJECT
public:
    // arguments: the command line without the program's name; empty for window mode.
    explicit CRodaravEdovDlg(const QStringList& arguments, QWidget* parent = nullptr);

    int ConvertAll(UPWorkerData* context) override;
    void ShowOptionsDialog() override;
    void ShowAboutDialog() override;
    void OpenHelp() override;

protected:
    bool OnInitDialog() override;

private:
    QStringList m_arguments;
};
