#include "platform/Shell.h"

#include <QCoreApplication>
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

// Whether the application object is gone: results are no longer handed to its thread then.
std::mutex g_applicationLock;
bool g_applicationGone = false;

// Runs work on the application's main thread, unless the application has gone.
void PostToApplication(std::function<void()> work) {
    std::lock_guard<std::mutex> guard(g_applicationLock);
    QCoreApplication* application = QCoreApplication::instance();
    if (g_applicationGone || !application)
        return;
    static const bool watching = [] {
        // Runs while the application object is being destroyed, on its thread.
        qAddPostRoutine([] {
            std::lock_guard<std::mutex> guard(g_applicationLock);
            g_applicationGone = true;
        });
        return true;
    }();
    Q_UNUSED(watching);
    QMetaObject::invokeMethod(application, std::move(work), Qt::QueuedConnection);
}

// Starts the program and returns a record that is completed when it ends; a thread reaps it,
// so no child is ever left as a zombie. ended, when given, runs on that thread with the status.
std::shared_ptr<ChildState> Spawn(const QString& program, const QStringList& arguments,
                                  std::function<void(int status)> ended = {}) {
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
    std::thread([state, pid, ended = std::move(ended)] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        {
            std::lock_guard<std::mutex> guard(state->mutex);
            state->ended = true;
            state->status = status;
            state->done.notify_all();
        }
        if (ended)
            ended(status);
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

namespace {

// The desktop handler's operand: a name starting with '-' would be taken for one of its options.
QString HandlerOperand(const QString& target) {
    return target.startsWith(QLatin1Char('-')) ? QStringLiteral("./") + target : target;
}

bool Succeeded(int status) {
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

bool ShellOpenAsync(const QString& target, std::function<void(bool opened)> done) {
    auto report = [done = std::move(done)](bool opened) {
        if (done)
            PostToApplication([done, opened] { done(opened); });
    };
    if (target.isEmpty()) {
        report(false);
        return false;
    }
    if (!Spawn(QStringLiteral("xdg-open"), {HandlerOperand(target)},
               [report](int status) { report(Succeeded(status)); })) {
        report(false);
        return false;
    }
    return true;
}

bool ShellOpen(const QString& target) {
    if (target.isEmpty())
        return false;
    const std::shared_ptr<ChildState> child = Spawn(QStringLiteral("xdg-open"), {HandlerOperand(target)});
    if (!child)
        return false;
    std::unique_lock<std::mutex> lock(child->mutex);
    if (!child->done.wait_for(lock, std::chrono::seconds(5), [&] { return child->ended; }))
        return true;
    return Succeeded(child->status);
}

} // namespace platform
