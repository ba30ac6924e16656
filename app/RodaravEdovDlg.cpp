#include "RodaravEdovDlg.h"

#include "CommandLineRun.h"

#include <QCoreApplication>

CRodaravEdovDlg::CRodaravEdovDlg(const QStringList& arguments, QWidget* parent)
    : CTBListGuiBaseDlg(parent), m_arguments(arguments) {}

bool CRodaravEdovDlg::OnInitDialog() {
    CTBListGuiBaseDlg::OnInitDialog();
    if (m_arguments.isEmpty())
        return true;
    // A command-line run converts its one file and ends the process here: the window is never
    // closed, so neither the settings nor the log's closing text are written.
    QStringList argv = m_arguments;
    argv.prepend(QCoreApplication::applicationFilePath());
    EndProcess(RunCommandLineMode(argv, this, m_log));
}

int CRodaravEdovDlg::ConvertAll(void* context) {
    return CTBListGuiBaseDlg::ConvertAll(context);
}

void CRodaravEdovDlg::ShowOptionsDialog() {
    CTBListGuiBaseDlg::ShowOptionsDialog();
}
