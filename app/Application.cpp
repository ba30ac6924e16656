#include "Application.h"

#include "ConversionSettings.h"
#include "RodaravEdovDlg.h"

#include <cstdio>

CRodaravEdovApp::CRodaravEdovApp(const QStringList& arguments) : m_arguments(arguments) {}

int CRodaravEdovApp::Run() {
    InitInstance();
    return ExitInstance();
}

bool CRodaravEdovApp::InitInstance() {
    // One copy per user session; a copy that finds another running ends at once and touches nothing.
    if (!m_instance.Acquire(InstanceName())) {
        m_refused = true;
        return false;
    }
    LoadSettings();
    m_settingsLoaded = true;
    {
        CRodaravEdovDlg dialog(m_arguments);
        dialog.DoModal();
    }
    return false;
}

int CRodaravEdovApp::ExitInstance() {
    if (m_settingsLoaded)
        SaveSettings();
    if (m_refused && !m_arguments.isEmpty()) {
        const QByteArray line = AlreadyRunningText().toLocal8Bit() + '\n';
        std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
        return kExitNotConverted;
    }
    return 0;
}
