#include "RodaravEdovDlg.h"

CRodaravEdovDlg::CRodaravEdovDlg(const QStringList& arguments, QWidget* parent)
    : CTBListGuiBaseDlg(parent), m_arguments(arguments) {}

bool CRodaravEdovDlg::OnInitDialog() {
    return CTBListGuiBaseDlg::OnInitDialog();
}

int CRodaravEdovDlg::ConvertAll(void* context) {
    return CTBListGuiBaseDlg::ConvertAll(context);
}

void CRodaravEdovDlg::ShowOptionsDialog() {
    CTBListGuiBaseDlg::ShowOptionsDialog();
}
