#include "Application.h"

#include "ActivityLog.h"
#include "CommandLineRun.h"
#include "ConversionSettings.h"
#include "RodaravEdovDlg.h"

#include <QCoreApplication>
#include <QDate>

#include <cstdio>

CRodaravEdovApp::CRodaravEdovApp(const QStringList& arguments, bool windowless)
    : m_arguments(arguments), m_windowless(windowless && !arguments.isEmpty()) {}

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
    if (m_windowless) {
        // The same run as the main window's command-line mode, with nothing on screen: the log
        // is pointed at the day's file, the file converted, and the process ends with its code.
        CActivityLog log;
        log.Reopen(CActivityLog::DailyPath(QDate::currentDate()));
        QStringList argv = m_arguments;
        argv.prepend(QCoreApplication::applicationFilePath());
        EndProcess(RunCommandLineMode(argv, nullptr, log));
    }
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
