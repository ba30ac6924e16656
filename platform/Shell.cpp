#include "Shell.h"

#include <QFile>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace platform {

namespace {

struct ChildState {
    std::mutex mutex;
    std::condition_variable done;
    bool ended = false;
    int status = 0;
};

// Starts the program and returns a record that is completed when it ends; a thread reaps it,
// so no child is ever left as a zombie.
std::shared_ptr<ChildState> Spawn(const QString& program, const QStringList& arguments) {
    std::vector<QByteArray> storage;
    storage.push_back(QFile::encodeName(program));
    for (const QString& argument : arguments)
        storage.push_back(argument.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& item : storage)
        argv.push_back(item.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (program.isEmpty() || ::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return nullptr;
    auto state = std::make_shared<ChildState>();
    std::thread([state, pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        std::lock_guard<std::mutex> guard(state->mutex);
        state->ended = true;
        state->status = status;
        state->done.notify_all();
    }).detach();
    return state;
}

} // namespace

QStringList SplitCommandLine(const QString& commandLine) {
    QStringList words;
    QString word;
    bool inWord = false;
    bool quoted = false;
    for (qsizetype i = 0; i < commandLine.size(); ++i) {
        const QChar c = commandLine[i];
        if (c == QLatin1Char('"')) {
            if (quoted && i + 1 < commandLine.size() && commandLine[i + 1] == QLatin1Char('"')) {
                word += c; // "" inside quotes stands for one quote
                ++i;
            } else {
                quoted = !quoted;
            }
            inWord = true;
        } else if (!quoted && (c == QLatin1Char(' ') || c == QLatin1Char('\t'))) {
            if (inWord)
                words << word;
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        words << word;
    return words;
}

bool StartProcess(const QString& program, const QStringList& arguments) {
    return Spawn(program, arguments) != nullptr;
}

bool ShellOpen(const QString& target) {
    if (target.isEmpty())
        return false;
    // A name starting with '-' would be taken for an option of the handler.
    const QString operand = target.startsWith(QLatin1Char('-')) ? QStringLiteral("./") + target : target;
    const std::shared_ptr<ChildState> child = Spawn(QStringLiteral("xdg-open"), {operand});
    if (!child)
        return false;
    std::unique_lock<std::mutex> lock(child->mutex);
    if (!child->done.wait_for(lock, std::chrono::seconds(5), [&] { return child->ended; }))
        return true;
    return WIFEXITED(child->status) && WEXITSTATUS(child->status) == 0;
}

} // namespace platform
