#include "engine/RenderWorker.h"

#include "engine/ArgumentBuilder.h"
#include "engine/GhostscriptApi.h"
#include "engine/GhostscriptLocator.h"
#include "engine/Interruption.h"
#include "platform/Prompt.h"
#include "platform/SharedLibrary.h"
#include "settings/SettingsTable.h"

#include <QDataStream>
#include <QFile>
#include <QIODevice>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

constexpr const char* kWorkerVariable = "RASTELLE_WORKER";
constexpr int kWorkerFd = 3;
// The largest packet; longer texts go in several.
constexpr qsizetype kMaxPacket = 32 * 1024;

// Packet types.
constexpr char kJob = 'J';     // parent -> worker: a run, with the source and folder descriptors
constexpr char kMessage = 'M'; // worker -> parent: text Ghostscript printed
constexpr char kPrompt = 'P';  // worker -> parent: a message box to show
constexpr char kAnswer = 'A';  // parent -> worker: the box's answer
constexpr char kDone = 'D';    // worker -> parent: the run ended

// The program started as the worker; a function's own so that it can be set while statics start.
QString& Executable() {
    static QString executable;
    return executable;
}

bool SendPacket(int socket, char type, const QByteArray& body, const std::vector<int>& fds = {}) {
    QByteArray packet;
    packet.reserve(body.size() + 1);
    packet.append(type).append(body);
    iovec io{packet.data(), size_t(packet.size())};
    msghdr message{};
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    std::vector<char> control;
    if (!fds.empty()) {
        control.assign(CMSG_SPACE(sizeof(int) * fds.size()), 0);
        message.msg_control = control.data();
        message.msg_controllen = control.size();
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_RIGHTS;
        header->cmsg_len = CMSG_LEN(sizeof(int) * fds.size());
        std::memcpy(CMSG_DATA(header), fds.data(), sizeof(int) * fds.size());
    }
    ssize_t sent;
    do {
        sent = ::sendmsg(socket, &message, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    return sent == packet.size();
}

// 1: a packet came; 0: the other end closed; -1: an error.
int ReceivePacket(int socket, char& type, QByteArray& body, std::vector<int>* fds = nullptr) {
    QByteArray buffer(kMaxPacket + 64, Qt::Uninitialized);
    iovec io{buffer.data(), size_t(buffer.size())};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 4)];
    msghdr message{};
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof(control);
    ssize_t got;
    do {
        got = ::recvmsg(socket, &message, MSG_CMSG_CLOEXEC);
    } while (got < 0 && errno == EINTR);
    if (got < 0)
        return -1;
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS)
            continue;
        const size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        std::vector<int> received(count);
        std::memcpy(received.data(), CMSG_DATA(header), count * sizeof(int));
        for (const int fd : received) {
            if (fds)
                fds->push_back(fd);
            else
                ::close(fd);
        }
    }
    if (got == 0)
        return 0;
    type = buffer[0];
    body = buffer.mid(1, got - 1);
    return 1;
}

void SendText(int socket, char type, const char* text, qsizetype length) {
    for (qsizetype at = 0; at < length; at += kMaxPacket)
        SendPacket(socket, type, QByteArray(text + at, std::min(kMaxPacket, length - at)));
}

// The settings travel as the table lists them.
QDataStream& operator<<(QDataStream& s, const ConversionSettings& c) {
    for (const SettingRow& row : kSettingsTable) {
        if (row.number)
            s << c.*row.number;
        else
            s << c.*row.text;
    }
    return s;
}

QDataStream& operator>>(QDataStream& s, ConversionSettings& c) {
    for (const SettingRow& row : kSettingsTable) {
        if (row.number)
            s >> c.*row.number;
        else
            s >> c.*row.text;
    }
    return s;
}

QByteArray EncodeJob(const RenderJob& job) {
    QByteArray bytes;
    QDataStream s(&bytes, QIODevice::WriteOnly);
    s << qint32(job.formatCode) << qint32(job.rangeFirst) << qint32(job.rangeLast) << job.pageFiles
      << job.outputName << qint64(job.fileSizeLimit) << job.settings << job.password << job.olderPdfReader;
    return bytes;
}

bool DecodeJob(const QByteArray& bytes, RenderJob& job) {
    QDataStream s(bytes);
    qint32 format = 0, first = 0, last = 0;
    qint64 limit = 0;
    s >> format >> first >> last >> job.pageFiles >> job.outputName >> limit >> job.settings >>
        job.password >> job.olderPdfReader;
    job.formatCode = format;
    job.rangeFirst = first;
    job.rangeLast = last;
    job.fileSizeLimit = limit;
    return s.status() == QDataStream::Ok;
}

// The worker's side of the socket, for the output sink (a plain function).
int g_workerSocket = -1;

void SendGhostscriptOutput(const char* text, int length) {
    SendText(g_workerSocket, kMessage, text, length);
}

// In the worker, a message box goes to the parent, which shows it and sends the answer back.
class RelayPrompter final : public platform::Prompter {
public:
    explicit RelayPrompter(int socket) : m_socket(socket) {}
    int Ask(const platform::PromptRequest& request) override {
        QByteArray bytes;
        QDataStream s(&bytes, QIODevice::WriteOnly);
        s << request.text << request.title << quint32(request.type);
        if (!SendPacket(m_socket, kPrompt, bytes))
            return platform::IDOK;
        char type = 0;
        QByteArray answer;
        if (ReceivePacket(m_socket, type, answer) != 1 || type != kAnswer) {
            // The parent is gone or speaks out of turn: nothing sensible is left to do.
            ::_exit(2);
        }
        QDataStream in(answer);
        qint32 code = platform::IDOK;
        in >> code;
        return code;
    }

private:
    int m_socket;
};

bool SingleThreaded() {
    DIR* tasks = ::opendir("/proc/self/task");
    if (!tasks)
        return false;
    int count = 0;
    while (const dirent* entry = ::readdir(tasks)) {
        if (entry->d_name[0] != '.')
            ++count;
    }
    ::closedir(tasks);
    return count == 1;
}

// What every worker does first, before it is anything else: die with the thread that started
// it, and take signals as a worker (the parent handles Ctrl+C and ends the worker itself).
// Only calls that are safe between fork and exec.
void PrepareChild(pid_t parent) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent)
        ::_exit(1);
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = SIG_IGN;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGPIPE, &action, nullptr);
    action.sa_handler = SIG_DFL;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGHUP, &action, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

QString DeathReason(int status) {
    if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        return QStringLiteral("the renderer crashed (signal %1, %2)")
            .arg(signal)
            .arg(QString::fromLocal8Bit(::strsignal(signal)));
    }
    if (WIFEXITED(status))
        return QStringLiteral("the renderer ended unexpectedly (exit code %1)").arg(WEXITSTATUS(status));
    return QStringLiteral("the renderer ended unexpectedly");
}

} // namespace

RenderWorker::~RenderWorker() {
    Stop();
}

void RenderWorker::SetExecutable(const QString& path) {
    Executable() = path;
}

bool RenderWorker::Start() {
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0)
        return false;
    const pid_t parent = ::getpid();
    pid_t pid;
    if (Executable().isEmpty() && SingleThreaded()) {
        // Nothing else runs in this process, so the child can go on as a copy of it.
        pid = ::fork();
        if (pid == 0) {
            PrepareChild(parent);
            // The copy keeps nothing of the parent's open files but its end of the socket.
            if (::dup2(pair[1], kWorkerFd) < 0)
                ::_exit(127);
            ::close_range(kWorkerFd + 1, ~0U, 0);
            ::_exit(RunRenderWorker(kWorkerFd));
        }
    } else {
        // Other threads may hold locks a copy would inherit: the child starts a program anew.
        const QByteArray executable =
            Executable().isEmpty() ? QByteArray("/proc/self/exe") : QFile::encodeName(Executable());
        const QByteArray marker = QByteArray(kWorkerVariable) + '=' + QByteArray::number(kWorkerFd);
        std::vector<QByteArray> keep;
        for (char** variable = environ; *variable; ++variable) {
            if (std::strncmp(*variable, kWorkerVariable, std::strlen(kWorkerVariable)) != 0)
                keep.emplace_back(*variable);
        }
        keep.push_back(marker);
        std::vector<char*> envp;
        for (QByteArray& variable : keep)
            envp.push_back(variable.data());
        envp.push_back(nullptr);
        char name[] = "pixolve";
        char* argv[] = {name, nullptr};
        pid = ::fork();
        if (pid == 0) {
            PrepareChild(parent);
            if (pair[1] == kWorkerFd)
                ::fcntl(kWorkerFd, F_SETFD, 0);
            else if (::dup2(pair[1], kWorkerFd) < 0)
                ::_exit(127);
            ::close_range(kWorkerFd + 1, ~0U, 0);
            ::execve(executable.constData(), argv, envp.data());
            ::_exit(127);
        }
    }
    ::close(pair[1]);
    if (pid < 0) {
        ::close(pair[0]);
        return false;
    }
    m_pid = pid;
    m_socket = pair[0];
    return true;
}

bool RenderWorker::StartEarly() {
    return m_pid > 0 || Start();
}

void RenderWorker::LeaveToEndWithProcess() {
    // The worker reads the end of its socket, and the system ends it when this process ends.
    if (m_socket >= 0)
        ::close(m_socket);
    m_pid = -1;
    m_socket = -1;
}

void RenderWorker::Stop() {
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        int status = 0;
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    if (m_socket >= 0)
        ::close(m_socket);
    m_pid = -1;
    m_socket = -1;
}

RenderResult RenderWorker::Lost(RenderResult::Outcome outcome, const QString& reason) {
    RenderResult result;
    result.outcome = outcome;
    result.reason = reason;
    return result;
}

RenderResult RenderWorker::Run(const RenderJob& job, const std::function<QString()>& watch,
                               const std::function<void(const QByteArray& soFar)>& messages) {
    if (m_pid < 0 && !Start())
        return Lost(RenderResult::Outcome::NoWorker, QStringLiteral("the renderer could not be started"));
    if (!SendPacket(m_socket, kJob, EncodeJob(job), {job.sourceFd, job.folderFd})) {
        // A worker that ended between two runs is started once more.
        Stop();
        if (!Start() || !SendPacket(m_socket, kJob, EncodeJob(job), {job.sourceFd, job.folderFd})) {
            Stop();
            return Lost(RenderResult::Outcome::NoWorker, QStringLiteral("the renderer could not be started"));
        }
    }
    RenderResult result;
    for (;;) {
        pollfd fds[2] = {{m_socket, POLLIN, 0}, {interruption::WakeFd(), POLLIN, 0}};
        const int ready = ::poll(fds, fds[1].fd >= 0 ? 2 : 1, 100);
        if (interruption::Pending()) {
            Stop();
            result.outcome = RenderResult::Outcome::Interrupted;
            result.reason = QStringLiteral("interrupted by signal %1").arg(interruption::Pending());
            return result;
        }
        if (watch) {
            const QString why = watch();
            if (!why.isEmpty()) {
                Stop();
                result.outcome = RenderResult::Outcome::Stopped;
                result.reason = why;
                return result;
            }
        }
        if (ready <= 0 || !(fds[0].revents & (POLLIN | POLLHUP | POLLERR)))
            continue;
        char type = 0;
        QByteArray body;
        if (ReceivePacket(m_socket, type, body) != 1) {
            int status = 0;
            while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
            }
            m_pid = -1;
            Stop();
            result.outcome = RenderResult::Outcome::Crashed;
            result.reason = DeathReason(status);
            return result;
        }
        if (type == kMessage) {
            result.messages += body;
            if (messages && body.contains("Page "))
                messages(result.messages);
        } else if (type == kPrompt) {
            QDataStream in(body);
            QString text, title;
            quint32 boxType = 0;
            in >> text >> title >> boxType;
            const int answer = platform::MessageBox(nullptr, text, title, boxType);
            QByteArray reply;
            QDataStream out(&reply, QIODevice::WriteOnly);
            out << qint32(answer);
            SendPacket(m_socket, kAnswer, reply);
        } else if (type == kDone) {
            result.outcome = RenderResult::Outcome::Finished;
            result.ghostscriptSucceeded = body.startsWith('1');
            return result;
        }
    }
}

RenderWorker& ThisThreadsRenderWorker() {
    thread_local RenderWorker worker;
    return worker;
}

int RunRenderWorker(int socket) {
    // The library the runs will most likely use is loaded before the first job comes, while the
    // parent still gets it ready, and stays loaded: each run's own load of it then costs nothing.
    // A run that finds another library loads that one as well. Its calls are bound as the gs
    // program binds them, at first use; a library that lacks one ends the worker, not the program.
    static platform::SharedLibrary ghostscript;
    if (QString libPath, dllPath; !ghostscript.IsLoaded() && LocateGhostscript(libPath, dllPath))
        ghostscript.Load(dllPath, platform::SharedLibrary::Binding::Lazy);
    g_workerSocket = socket;
    SetGhostscriptOutputSink(SendGhostscriptOutput);
    RelayPrompter relay(socket);
    platform::SetPrompter(&relay);
    // A write past the size limit fails instead of ending the worker.
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit original{};
    ::getrlimit(RLIMIT_FSIZE, &original);
    for (;;) {
        char type = 0;
        QByteArray body;
        std::vector<int> fds;
        const int got = ReceivePacket(socket, type, body, &fds);
        if (got <= 0)
            return 0;
        RenderJob job;
        if (type != kJob || fds.size() != 2 || !DecodeJob(body, job)) {
            for (const int fd : fds)
                ::close(fd);
            return 2;
        }
        rlimit limit = original;
        if (job.fileSizeLimit > 0)
            limit.rlim_cur = std::min<rlim_t>(rlim_t(job.fileSizeLimit), original.rlim_max);
        ::setrlimit(RLIMIT_FSIZE, &limit);
        bool succeeded = false;
        if (::fchdir(fds[1]) == 0) {
            GhostscriptJob run;
            run.input = QStringLiteral("/proc/self/fd/%1").arg(fds[0]);
            run.output = QFile::decodeName(job.outputName);
            run.formatCode = job.formatCode;
            if (job.rangeFirst > 0 && job.rangeLast > 0) {
                run.rangeFirst = job.rangeFirst;
                run.rangeLast = job.rangeLast;
            }
            run.pageFiles = job.pageFiles;
            run.settings = job.settings;
            CAPI api;
            // The password came over the socket; it reaches the interpreter here and nowhere else.
            if (!job.password.isEmpty())
                api.AddArg("-sPDFPassword=" + job.password);
            if (job.olderPdfReader)
                api.AddArg("-dNEWPDF=false");
            api.nRangeFirst = run.rangeFirst;
            api.nRangeLast = run.rangeLast;
            api.bPageFiles = run.pageFiles;
            succeeded = RunGhostscript(run, api);
        } // the interpreter ends here and completes the output files
        ::setrlimit(RLIMIT_FSIZE, &original);
        for (const int fd : fds)
            ::close(fd);
        if (::chdir("/") != 0) {
            // Nothing depends on the folder between runs.
        }
        if (!SendPacket(socket, kDone, succeeded ? QByteArray("1") : QByteArray("0")))
            return 0;
    }
}

bool RunAsRenderWorker(int& code) {
    const char* value = std::getenv(kWorkerVariable);
    if (!value || std::strcmp(value, "3") != 0)
        return false;
    struct stat st;
    if (::fstat(kWorkerFd, &st) != 0 || !S_ISSOCK(st.st_mode))
        return false;
    ::unsetenv(kWorkerVariable);
    ::fcntl(kWorkerFd, F_SETFD, FD_CLOEXEC);
    code = RunRenderWorker(kWorkerFd);
    return true;
}
