// Ghostscript runs in a child process of ours, so that a renderer that crashes, loops or fills
// memory costs one file, never the program. The child ("worker") takes one run after another
// over a socket: what to draw, the source file and the folder to write into travel as values and
// open descriptors, never as arguments. It dies with the thread that started it.
#pragma once

#include "settings/ConversionSettings.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <sys/types.h>

// One run of Ghostscript.
struct RenderJob {
    int formatCode = 0;
    int rangeFirst = 0; // applied when both are above 0
    int rangeLast = 0;
    bool pageFiles = false;         // outputName carries the page-number pattern
    QByteArray outputName;          // a plain name inside the folder
    ConversionSettings settings;    // what the argument builder reads
    QByteArray password;            // the document's password; empty for none
    bool olderPdfReader = false;    // Ghostscript reads the PDF with its older reader
    std::int64_t fileSizeLimit = 0; // the most one file may grow to; 0 for no limit
    int sourceFd = -1;              // the PDF, open for reading
    int folderFd = -1;              // the folder to write into
};

struct RenderResult {
    enum class Outcome {
        Finished,    // Ghostscript ran to its end; ghostscriptSucceeded says how it ended
        Crashed,     // the worker died during the run
        Stopped,     // the watcher asked to stop; reason says why
        Interrupted, // the process got SIGINT, SIGTERM or SIGHUP
        NoWorker,    // no worker could be started
    };
    Outcome outcome = Outcome::NoWorker;
    bool ghostscriptSucceeded = false;
    QByteArray messages; // everything Ghostscript printed
    QString reason;      // for every outcome but Finished
};

class RenderWorker {
public:
    RenderWorker() = default;
    ~RenderWorker();
    RenderWorker(const RenderWorker&) = delete;
    RenderWorker& operator=(const RenderWorker&) = delete;

    // Runs the job in the worker (started when none is running). watch is called about ten times
    // a second while the run goes on; a non-empty text from it ends the run with that reason.
    // messages, when given, sees everything Ghostscript printed so far each time more comes.
    RenderResult Run(const RenderJob& job, const std::function<QString()>& watch = {},
                     const std::function<void(const QByteArray& soFar)>& messages = {});

    // Starts the worker now where none runs, so that it loads Ghostscript while this process gets
    // its first run ready. Returns whether a worker runs.
    bool StartEarly();

    // Ends the worker, if one runs.
    void Stop();

    // For a process about to exit: the worker, idle between runs, is left to end with it, without
    // waiting for it to be gone.
    void LeaveToEndWithProcess();
    pid_t pid() const { return m_pid; }

    // The program to start as the worker where the process has threads (a fork is then unsafe):
    // this program itself unless set. Programs that are not pixolve name pixolve here.
    static void SetExecutable(const QString& path);

private:
    bool Start();
    RenderResult Lost(RenderResult::Outcome outcome, const QString& reason);

    pid_t m_pid = -1;
    int m_socket = -1;
};

// The worker of the calling thread, started at its first run and ended with the thread.
RenderWorker& ThisThreadsRenderWorker();

// The worker's own loop, on the socket it was given: runs jobs until the socket closes. Returns
// the process's exit code.
int RunRenderWorker(int socket);

// When this process was started as a worker (the environment says so), runs the loop and returns
// true with the exit code in code; otherwise returns false at once.
bool RunAsRenderWorker(int& code);
