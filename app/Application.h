// The application object: start-up in order, the single-instance rule and shutdown.
#pragma once

#include "CommandLine.h"
#include "InstanceLock.h"

#include <QStringList>

class CRodaravEdovApp {
public:
    // arguments: the command line without the program's name. windowless: a command-line run
    // without a display, where the main window would be seen by nobody and is not built.
    explicit CRodaravEdovApp(const QStringList& arguments, bool windowless = false);

    // Starts, runs the main dialog and shuts down; returns the process exit code.
    int Run();

    // The steps of Run. InitInstance always returns false: there is no message loop of its own.
    bool InitInstance();
    int ExitInstance();

    // The name of the single-instance lock.
    static QString InstanceName() { return QStringLiteral("zovodarevu"); }
    // Printed when a command-line run is refused because another copy runs.
    static QString AlreadyRunningText() {
        return QStringLiteral("Rastelle is already running; nothing was converted.");
    }

private:
    QStringList m_arguments;
    bool m_windowless;
    platform::InstanceLock m_instance;
    bool m_settingsLoaded = false;
    bool m_refused = false;
};
