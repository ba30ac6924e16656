// What the benchmarks share: running a command with its time and peak memory, and medians.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace bench {

struct Sample {
    double seconds = 0;
    long maxRssKb = 0;
    int status = -1; // the exit code; -1 when it did not start or did not exit
};

// Makes the processes a command leaves behind children of this one, so that Run waits for them
// and counts their memory. Only for a benchmark that has no other children while it runs commands.
inline bool CollectLeftBehind() {
    return ::prctl(PR_SET_CHILD_SUBREAPER, 1) == 0;
}

// Runs a command found on PATH and waits for it: its time is until it ends, its peak memory the
// largest of it and every process it started. quiet throws away what it prints.
inline Sample Run(const QStringList& command, bool quiet = false) {
    std::vector<QByteArray> storage;
    for (const QString& word : command)
        storage.push_back(QFile::encodeName(word));
    std::vector<char*> argv;
    for (QByteArray& word : storage)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (quiet) {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    Sample sample;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return sample;
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    sample.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    sample.maxRssKb = usage.ru_maxrss;
    // In a benchmark that collects what its commands leave behind (see CollectLeftBehind), the
    // processes the command left to end on their own come back here: their memory counts too.
    int reaper = 0;
    if (::prctl(PR_GET_CHILD_SUBREAPER, &reaper) == 0 && reaper) {
        for (rusage left{}; wait4(-1, nullptr, 0, &left) > 0;)
            sample.maxRssKb = std::max(sample.maxRssKb, long(left.ru_maxrss));
    }
    sample.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return sample;
}

inline double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace bench
