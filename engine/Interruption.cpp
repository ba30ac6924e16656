/*
 * Each signal in kSignals is marked in g_pending, but only the first one is kept. If no run is
 * counted, the handler puts back the default action and raises the signal, so the process ends as
 * usual. While runs are counted, it writes a byte to a non-blocking pipe so a poll loop waiting on
 * WakeFd wakes up. BeginRun and EndRun keep the count, and the EndRun that takes it to zero ends
 * the process with the pending signal. If the pipe cannot be made, Install sets no handlers.
 */
#include "engine/Interruption.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <unistd.h>

namespace interruption {

namespace {

const int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

std::atomic<int> g_runs{0};
std::atomic<int> g_pending{0};
int g_pipe[2] = {-1, -1};

// Inside the handler the signal being handled is blocked, so it must be unblocked after the
// default action is restored; otherwise raise would only leave it pending.
void EndWithSignal(int signal) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(signal);
}

void Handler(int signal) {
    const int saved = errno;
    // The mark comes first, so that a run ending just now either sees it or is already counted out.
    int none = 0;
    // Only a change from 0 succeeds, so a later signal never replaces the first.
    g_pending.compare_exchange_strong(none, signal);
    if (g_runs.load() == 0)
        EndWithSignal(signal);
    // A full pipe makes the write fail without blocking; one unread byte is enough to wake the
    // poll.
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

} // namespace

void Install() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
            return;
        // Each signal that is not ignored gets the handler; SA_RESTART resumes system calls that
        // the signal interrupted.
        for (const int signal : kSignals) {
            struct sigaction old {};
            ::sigaction(signal, nullptr, &old);
            // A signal the caller chose to ignore (nohup) stays ignored.
            if (old.sa_handler == SIG_IGN)
                continue;
            struct sigaction action {};
            action.sa_handler = Handler;
            sigemptyset(&action.sa_mask);
            action.sa_flags = SA_RESTART;
            ::sigaction(signal, &action, nullptr);
        }
    });
}

void BeginRun() {
    g_runs.fetch_add(1);
}

void EndRun() {
    // fetch_sub returns the count before the decrement, so 1 means this call ended the last run.
    if (g_runs.fetch_sub(1) == 1) {
        if (const int signal = g_pending.load())
            EndWithSignal(signal);
    }
}

int Pending() {
    return g_pending.load();
}

int WakeFd() {
    return g_pipe[0];
}

} // namespace interruption
