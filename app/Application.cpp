#include "app/Application.h"

#include "app/CommandLineRun.h"
#include "app/OpenWith.h"
#include "app/WindowParts.h"
#include "core/ActivityLog.h"
#include "platform/Prompt.h"
#include "settings/ConversionSettings.h"

#include <QCoreApplication>
#include <QDate>

#include <cstdio>

CRodaravEdovApp::CRodaravEdovApp(const QStringList& arguments, const WindowParts* window)
    : m_arguments(arguments), m_window(window),
      m_sideBySide(!arguments.isEmpty() && qgetenv(ConcurrentVariable()) == "1") {}

bool CRodaravEdovApp::HandOverToRunningWindow(const QStringList& files) {
    platform::InstanceLock probe;
    if (probe.Acquire(InstanceName()) || probe.failure() != platform::InstanceLock::Failure::HeldByAnother)
        return false;
    // The holder may be a command-line run, or a window that has just gone: then nobody answers.
    return SendToRunningWindow(OpenWithSocketPath(), files);
}

int CRodaravEdovApp::Run() {
    InitInstance();
    return ExitInstance();
}

bool CRodaravEdovApp::InitInstance() {
    // One copy per user session; a copy that finds another running ends at once and touches nothing.
    // When the lock cannot be taken at all (a folder that cannot be written), the refusal says so.
    // Command-line runs asked to go side by side share the lock: they run together, while a window
    // or any other run neither starts beside them nor lets them start.
    const auto mode =
        m_sideBySide ? platform::InstanceLock::Mode::Shared : platform::InstanceLock::Mode::Exclusive;
    if (!m_instance.Acquire(InstanceName(), mode)) {
        m_refused = true;
        if (m_instance.failure() == platform::InstanceLock::Failure::Unavailable) {
            m_lockProblem = m_instance.errorText();
            if (m_arguments.isEmpty())
                platform::MessageBox(nullptr, LockUnavailableText(m_lockProblem, false),
                                     QStringLiteral("Rastelle"), platform::MB_OK | platform::MB_ICONERROR);
        }
        return false;
    }
    // Runs side by side only read settings that are there; on a first run each writes the same
    // defaults in one change of the hive.
    LoadSettings();
    m_settingsLoaded = true;
    if (!m_window) {
        if (m_arguments.isEmpty())
            return false; // a window run with nothing to show it
        // The same run as the main window's command-line mode, with nothing on screen: the log
        // is pointed at the day's file, the file converted, and the process ends with its code.
        CActivityLog log(CActivityLog::DailyPath(QDate::currentDate()));
        QStringList argv = m_arguments;
        argv.prepend(QCoreApplication::applicationFilePath());
        EndProcess(RunCommandLineMode(argv, log));
    }
    m_window->runMainDialog(m_arguments, m_arguments.isEmpty() ? m_filesToOpen : QStringList());
    return false;
}

int CRodaravEdovApp::ExitInstance() {
    if (m_settingsLoaded && !m_sideBySide)
        SaveSettings();
    if (m_refused && !m_arguments.isEmpty()) {
        const QString text =
            m_lockProblem.isEmpty() ? AlreadyRunningText() : LockUnavailableText(m_lockProblem, true);
        const QByteArray line = text.toLocal8Bit() + '\n';
        std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
        return kExitNotConverted;
    }
    return 0;
}
