// The application object: start-up in order, the single-instance rule and shutdown.
#pragma once

#include "core/CommandLine.h"
#include "platform/InstanceLock.h"

#include <QStringList>

struct WindowParts;

class CRodaravEdovApp {
public:
    // arguments: the command line without the program's name. window: what shows the main
    // window, from the window module; null for a command-line run that nobody could see, where
    // the main window is not built.
    explicit CRodaravEdovApp(const QStringList& arguments, const WindowParts* window = nullptr);

    // Window mode only: absolute paths of files the window adds to its list when it opens, as if
    // they were dropped on it (a file manager's "Open with").
    void SetFilesToOpen(const QStringList& files) { m_filesToOpen = files; }
    // When a window of this user runs already (it holds the single-instance lock), hands it the files
    // for its list; true once it took them. Loads no GUI library.
    static bool HandOverToRunningWindow(const QStringList& files);

    // Starts, runs the main dialog and shuts down; returns the process exit code.
    int Run();

    // The steps of Run. InitInstance always returns false: there is no message loop of its own.
    bool InitInstance();
    int ExitInstance();

    // The name of the single-instance lock.
    static QString InstanceName() { return QStringLiteral("zovodarevu"); }
    // The environment variable that, set to exactly "1", lets command-line runs go side by side:
    // they share the lock, which the window and every other run take alone.
    static const char* ConcurrentVariable() { return "RASTELLE_CONCURRENT"; }
    // Printed when a command-line run is refused because another copy runs.
    static QString AlreadyRunningText() {
        return QStringLiteral("Rastelle is already running; nothing was converted.");
    }
    // Printed (command line) or shown (window) when the lock cannot be taken for another reason
    // than a running copy; reason names the file and the error.
    static QString LockUnavailableText(const QString& reason, bool commandLine) {
        return QStringLiteral("Rastelle cannot start: %1.").arg(reason) +
               (commandLine ? QStringLiteral(" Nothing was converted.") : QString());
    }

private:
    QStringList m_arguments;
    QStringList m_filesToOpen;
    const WindowParts* m_window;
    bool m_sideBySide; // a command-line run that shares the lock with others of its kind
    platform::InstanceLock m_instance;
    bool m_settingsLoaded = false;
    bool m_refused = false;
    QString m_lockProblem; // why the lock could not be taken, when no other copy holds it
};
