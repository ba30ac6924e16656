/*
 * Turns start arguments into absolute paths of existing files and encodes them as a header
 * followed by NUL-ended paths. Sends them over a Unix stream socket to a running window of the
 * same user, then waits for its acknowledgement. COpenWithReader is the receiving side: bytes are
 * fed in as they arrive and scanned on from m_scanned. Once it settles on Complete or Broken,
 * later Feed calls return that state unchanged.
 */
#include "app/OpenWith.h"

#include "app/Application.h"
#include "core/Paths.h"
#include "platform/Folders.h"

#include <QDir>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

bool OpenWithAsked() {
    return qgetenv(kOpenWithVariable) == "1";
}

QStringList AbsolutePaths(const QStringList& arguments) {
    QByteArray folder;
    // The buffer doubles from 256 bytes up to 1 MiB (256, 512, … 1048576) while getcwd reports
    // ERANGE. Any other error, or a folder still too long at 1 MiB, leaves folder empty.
    for (std::size_t size = 256; folder.isEmpty() && size <= 1 << 20; size *= 2) {
        QByteArray buffer(qsizetype(size), '\0');
        if (::getcwd(buffer.data(), size))
            folder = QByteArray(buffer.constData());
        else if (errno != ERANGE)
            break;
    }
    QStringList paths;
    for (const QString& argument : arguments) {
        const QByteArray native = NativePath(argument);
        // Empty arguments are dropped, and so are relative ones when the working folder is
        // unknown.
        if (native.isEmpty() || (!native.startsWith('/') && folder.isEmpty()))
            continue;
        // cleanPath folds "." and ".." away, for example "/home/u" with "a/../b.pdf" gives
        // "/home/u/b.pdf".
        paths << QDir::cleanPath(PathFromNative(native.startsWith('/') ? native : folder + '/' + native));
    }
    return paths;
}

QStringList ExistingFiles(const QStringList& paths) {
    QStringList files;
    for (const QString& path : paths) {
        struct stat st;
        // stat follows symbolic links, so a link to a file is kept; a path whose stat fails is
        // dropped.
        if (::stat(NativePath(path).constData(), &st) == 0 && !S_ISDIR(st.st_mode))
            files << path;
    }
    return files;
}

QString OpenWithSocketPath() {
    return QDir(platform::RuntimeFolder())
        .filePath(CRodaravEdovApp::InstanceName() + QStringLiteral(".open"));
}

QByteArray EncodeOpenWith(const QStringList& paths) {
    QByteArray message(kOpenWithHeader);
    for (const QString& path : paths) {
        message += NativePath(path);
        message += '\0';
    }
    // The extra NUL ends the list, so an empty list is the header followed by a single NUL.
    message += '\0';
    return message;
}

COpenWithReader::State COpenWithReader::Feed(const QByteArray& bytes) {
    if (m_state != State::Incomplete)
        return m_state;
    // The size is checked before appending, so the buffer never grows past the limit.
    if (m_buffer.size() + bytes.size() > kOpenWithMaxMessageBytes) {
        m_state = State::Broken;
    } else {
        m_buffer += bytes;
        m_state = Scan();
    }
    // A settled reader frees its buffer, and a Broken one holds no paths.
    if (m_state != State::Incomplete)
        m_buffer = QByteArray();
    if (m_state == State::Broken)
        m_paths.clear();
    return m_state;
}

COpenWithReader::State COpenWithReader::Scan() {
    // The header is compared against as many bytes as have arrived, so a wrong prefix is refused
    // early. The sizeof minus 1 leaves out the literal's terminating NUL.
    if (m_scanned == 0) {
        const qsizetype header = qsizetype(sizeof(kOpenWithHeader)) - 1;
        const qsizetype have = std::min(m_buffer.size(), header);
        if (std::memcmp(m_buffer.constData(), kOpenWithHeader, std::size_t(have)) != 0)
            return State::Broken;
        if (have < header)
            return State::Incomplete;
        m_scanned = header;
    }
    for (;;) {
        const qsizetype end = m_buffer.indexOf('\0', m_scanned);
        if (end < 0)
            return m_buffer.size() - m_scanned > kOpenWithMaxPathBytes ? State::Broken : State::Incomplete;
        if (end == m_scanned)
            return State::Complete; // the empty entry that ends the list
        // Each entry must start with '/', fit the length limit and stay within the file count.
        if (end - m_scanned > kOpenWithMaxPathBytes || m_buffer.at(m_scanned) != '/' ||
            m_paths.size() >= kOpenWithMaxFiles)
            return State::Broken;
        m_paths << PathFromNative(m_buffer.mid(m_scanned, end - m_scanned));
        m_scanned = end + 1;
    }
}

bool SendToRunningWindow(const QString& socketPath, const QStringList& paths, int timeoutMs) {
    const QByteArray native = NativePath(socketPath);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path must also hold a terminating NUL. The zeroed address provides it after the copy.
    if (native.isEmpty() || std::size_t(native.size()) >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path, native.constData(), std::size_t(native.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    // Connecting, sending and waiting for the answer each give up after the timeout.
    const timeval timeout{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return false; // nobody listens: no socket, or one left by a window that has gone
    // The names go to a window of this user only.
    ucred peer{};
    socklen_t length = sizeof peer;
    // SO_PEERCRED gives the credentials of the listening process, and its uid must be ours.
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != ::getuid())
        return false;
    const QByteArray message = EncodeOpenWith(paths);
    for (qsizetype sent = 0; sent < message.size();) {
        const ssize_t n =
            ::send(fd, message.constData() + sent, std::size_t(message.size() - sent), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += n;
    }
    const QByteArray expected(kOpenWithAcknowledgement);
    QByteArray answer;
    // Reading stops at the acknowledgement's length, at end of stream, on an error or on the
    // timeout. Extra bytes in the last read make the comparison fail.
    while (answer.size() < expected.size()) {
        char buffer[16];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        answer.append(buffer, n);
    }
    return answer == expected;
}
