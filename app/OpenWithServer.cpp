/*
 * Serves a Unix-domain stream socket through which later starts of the program pass their file
 * lists to the running window. Listen makes the socket file and a notifier that drives Accept.
 * Each accepted client gets its own read notifier and a single-shot deadline timer, which call
 * ReadFrom and Drop with the client's raw pointer. ReadFrom feeds bytes to the client's reader
 * until a whole message has come, then answers, drops the client and emits filesArrived. Drop
 * closes and frees clients and ignores a pointer no longer in m_clients, so a timer and a notifier
 * firing for the same client do no harm.
 */
#include "app/OpenWithServer.h"

#include "core/Paths.h"
#include "mainwnd/TBListGuiBaseDlg.h"
#include "platform/Folders.h"

#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

COpenWithServer::COpenWithServer(QObject* parent) : QObject(parent) {}

// Clients go first, each through Drop, so their notifiers and timers stop before the listening
// socket closes.
COpenWithServer::~COpenWithServer() {
    while (!m_clients.empty())
        Drop(m_clients.back().get());
    if (m_fd < 0)
        return;
    m_notifier->setEnabled(false);
    ::close(m_fd);
    // The file goes with the server, unless another has replaced it meanwhile.
    struct stat st;
    if (::lstat(m_path.constData(), &st) == 0 && st.st_ino == m_inode)
        ::unlink(m_path.constData());
}

bool COpenWithServer::Listen(const QString& path) {
    m_path = NativePath(path);
    const QString shown = ShownPath(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path must also hold a terminating zero, which the zero-initialised address supplies, so
    // a path of exactly sizeof(sun_path) bytes is refused.
    if (m_path.isEmpty() || std::size_t(m_path.size()) >= sizeof(address.sun_path)) {
        m_errorText = QStringLiteral("the socket name %1 is too long").arg(shown);
        return false;
    }
    std::memcpy(address.sun_path, m_path.constData(), std::size_t(m_path.size()));
    // Only the holder of the instance lock listens here, so a socket found is one left by a window
    // that was killed. Anything else is not ours to remove.
    struct stat st;
    if (::lstat(m_path.constData(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) {
            m_errorText = QStringLiteral("%1 is in the way").arg(shown);
            return false;
        }
        ::unlink(m_path.constData());
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        m_errorText = QStringLiteral("no socket: %1").arg(platform::ErrorText(errno));
        return false;
    }
    // The inode is read right after bind and chmod so that the destructor can tell this file from
    // one made later at the same path. The backlog equals the client limit.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(m_path.constData(), 0600) != 0 || ::lstat(m_path.constData(), &st) != 0 ||
        ::listen(fd, kMaxClients) != 0) {
        m_errorText = QStringLiteral("%1 cannot be listened on: %2").arg(shown, platform::ErrorText(errno));
        ::close(fd);
        return false;
    }
    m_fd = fd;
    m_inode = st.st_ino;
    m_notifier = new QSocketNotifier(qintptr(fd), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &COpenWithServer::Accept);
    return true;
}

void COpenWithServer::Accept() {
    for (;;) {
        // The socket is non-blocking, so the loop takes every pending connection and ends when
        // accept4 fails, normally with EAGAIN. Only EINTR is retried.
        const int fd = ::accept4(m_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0 && errno == EINTR)
            continue;
        if (fd < 0)
            return;
        // Another user's process is dropped unread, as is one client too many.
        ucred peer{};
        socklen_t length = sizeof peer;
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != ::getuid() ||
            m_clients.size() >= std::size_t(kMaxClients)) {
            ::close(fd);
            continue;
        }
        auto client = std::make_unique<Client>();
        Client* const raw = client.get();
        raw->fd = fd;
        raw->notifier = new QSocketNotifier(qintptr(fd), QSocketNotifier::Read, this);
        // raw stays valid while its unique_ptr is in m_clients, and Drop disables this notifier
        // and stops the timer before erasing it.
        connect(raw->notifier, &QSocketNotifier::activated, this, [this, raw] { ReadFrom(raw); });
        // A client that does not finish in time is dropped, so a slow one holds nothing up.
        raw->deadline = new QTimer(this);
        raw->deadline->setSingleShot(true);
        connect(raw->deadline, &QTimer::timeout, this, [this, raw] { Drop(raw); });
        raw->deadline->start(m_clientDeadlineMs);
        m_clients.push_back(std::move(client));
    }
}

void COpenWithServer::ReadFrom(Client* client) {
    // Never blocks: what is there is read, the rest comes with the next notification.
    for (;;) {
        char buffer[64 * 1024];
        const ssize_t n = ::recv(client->fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        if (n <= 0) { // ended before its message did
            Drop(client);
            return;
        }
        switch (client->reader.Feed(QByteArray(buffer, n))) {
        case COpenWithReader::State::Incomplete:
            continue;
        case COpenWithReader::State::Broken:
            Drop(client);
            return;
        case COpenWithReader::State::Complete: {
            // The answer is sent without waiting and its result is ignored, so the files are
            // handled whether or not the client reads it.
            const QByteArray answer(kOpenWithAcknowledgement);
            [[maybe_unused]] const ssize_t sent = ::send(
                client->fd, answer.constData(), std::size_t(answer.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
            // The paths are copied out first because Drop frees the client and its reader. The
            // signal comes last, so any slot it runs sees the client already gone.
            const QStringList paths = client->reader.paths();
            Drop(client);
            emit filesArrived(paths);
            return;
        }
        }
    }
}

void COpenWithServer::Drop(Client* client) {
    const auto found = std::find_if(m_clients.begin(), m_clients.end(),
                                    [client](const std::unique_ptr<Client>& c) { return c.get() == client; });
    if (found == m_clients.end())
        return;
    // Called from the notifier's or the timer's own signal: they go once it has returned.
    client->notifier->setEnabled(false);
    client->notifier->deleteLater();
    client->deadline->stop();
    client->deadline->deleteLater();
    ::close(client->fd);
    // Erasing the unique_ptr destroys the Client, so client must not be used after this.
    m_clients.erase(found);
}

COpenWithServer* COpenWithServer::ServeWindow(CTBListGuiBaseDlg* window) {
    // Parented to the window so it lives as long as the window. Deleting it after a failed Listen
    // removes no file, since m_fd is still -1.
    auto* server = new COpenWithServer(window);
    if (!server->Listen(OpenWithSocketPath())) {
        delete server;
        return nullptr;
    }
    connect(server, &COpenWithServer::filesArrived, window, [window](const QStringList& paths) {
        window->AddFilesWhenFree(ExistingFiles(paths));
        // Only the minimised bit is cleared, so a maximised or full-screen state is kept.
        window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
        window->raise();
        window->activateWindow();
    });
    return server;
}
