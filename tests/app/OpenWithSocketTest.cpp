// "Open with": the arguments made absolute, and the socket a running window takes files on, with
// clients that follow the rules and clients that do not.
#include "app/OpenWith.h"
#include "app/OpenWithServer.h"
#include "core/Paths.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <functional>
#include <future>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using testing_support::IsolatedEnvironment;
using testing_support::WaitFor;

namespace {

// Checks two parts of opening files in a running window: AbsolutePaths, which resolves arguments
// against the current folder while keeping their native bytes, and COpenWithServer, which listens
// on a local socket at OpenWithSocketPath. Connect and SendRaw act as hand-made clients that can
// break the protocol, while SendToRunningWindow is the client that follows it. The server runs on
// the test thread, so every client runs through OffThread on a thread of its own while WaitFor
// lets the server work. Each socket test gets a fresh IsolatedEnvironment before the socket path
// is taken.
TEST(OpenWithArguments, AreMadeAbsoluteAgainstTheWorkingFolderKeepingEveryByte) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(folder.path()));
    // The expected paths are built from the encoded bytes of the folder, so the comparison is byte
    // for byte rather than between decoded strings.
    const QByteArray here = QFile::encodeName(QDir::currentPath());
    const struct {
        QByteArray argument;
        QByteArray path;
    } cases[] = {
        {"a.pdf", here + "/a.pdf"},
        {"./sub/../b.pdf", here + "/b.pdf"},
        {"/srv/c.pdf", "/srv/c.pdf"},
        {"caf\xe9.pdf", here + "/caf\xe9.pdf"}, // Latin-1, not UTF-8
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument.constData());
        // Each argument goes from native bytes to a QString and back through NativePath, so a byte
        // that is not valid UTF-8 must survive both conversions for the check to pass.
        const QStringList paths = AbsolutePaths({PathFromNative(c.argument)});
        ASSERT_EQ(paths.size(), 1);
        EXPECT_EQ(NativePath(paths.front()), c.path);
    }
    // Restores the working folder so later tests resolve relative paths as before.
    QDir::setCurrent(previous);
}

// Connects to path; -1 when that fails.
int Connect(const QString& path) {
    // Zero-filled, so the path copied below is followed by a NUL without writing one.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray native = NativePath(path);
    std::memcpy(address.sun_path, native.constData(), std::size_t(native.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Twenty-second send and receive timeouts keep a client from hanging on a server that neither
    // reads nor closes; a timed-out recv returns -1, which ends SendRaw's reading loop.
    const timeval timeout{20, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Sends bytes (as far as the server takes them), optionally says it has no more, and returns what
// came back before the server closed the connection.
QByteArray SendRaw(const QString& path, const QByteArray& bytes, bool endWriting) {
    const int fd = Connect(path);
    if (fd < 0)
        return "<no connection>";
    // send may take only part of the bytes, so the loop resumes from the count already sent.
    for (qsizetype sent = 0; sent < bytes.size();) {
        // MSG_NOSIGNAL turns a write to a connection the server has closed into an error return
        // instead of a SIGPIPE that would end the test process.
        const ssize_t n =
            ::send(fd, bytes.constData() + sent, std::size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n <= 0)
            break; // dropped by the server
        sent += n;
    }
    // Half-closing tells the server no more bytes follow, while the connection stays open for
    // reading its answer.
    if (endWriting)
        ::shutdown(fd, SHUT_WR);
    QByteArray answer;
    char buffer[64];
    // Reads until the server closes (0), or until an error or the receive timeout (-1).
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
        answer.append(buffer, n);
    ::close(fd);
    return answer;
}

// Runs work on a thread of its own while this thread handles the server's events; its result.
template <typename T> T OffThread(std::function<T()> work) {
    // std::launch::async forces a new thread, so a blocking client cannot stall the thread the
    // server's events need.
    auto result = std::async(std::launch::async, std::move(work));
    // Polls with a zero wait for up to 30 seconds; if the work is still running after that, get
    // below blocks until it finishes.
    EXPECT_TRUE(WaitFor([&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                        30000));
    return result.get();
}

// Member order matters: env is built before path, so OpenWithSocketPath is read inside the
// isolated environment.
class OpenWithSocket : public ::testing::Test {
protected:
    IsolatedEnvironment env;
    const QString path = OpenWithSocketPath();
};

TEST_F(OpenWithSocket, StaleSocketIsNoWindowAndIsReplacedByTheNextOne) {
    // A socket file with no listener behind it must not count as a running window.
    ASSERT_TRUE(testing_support::LeaveStaleSocket(path));
    EXPECT_FALSE(SendToRunningWindow(path, {QStringLiteral("/a.pdf")}));
    {
        COpenWithServer server;
        ASSERT_TRUE(server.Listen(path)) << server.errorText().toStdString();
        struct stat st;
        ASSERT_EQ(::stat(NativePath(path).constData(), &st), 0);
        // Only the owner's read and write bits may be set on the socket file.
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        QSignalSpy arrived(&server, &COpenWithServer::filesArrived);
        const QStringList files = {QStringLiteral("/docs/a.pdf"), PathFromNative("/docs/caf\xe9.pdf")};
        // SendToRunningWindow waits on the server, which runs on this thread, so the client goes
        // off-thread.
        EXPECT_TRUE(OffThread<bool>([&] { return SendToRunningWindow(path, files); }));
        ASSERT_EQ(arrived.size(), 1);
        // One signal carries the whole list in order, including the path with a non-UTF-8 byte.
        EXPECT_EQ(arrived.front().front().toStringList(), files);
    }
    EXPECT_FALSE(QFileInfo::exists(path)) << "the window's socket goes with it";
}

// Whatever a broken client sends, nothing arrives, it gets no answer, and the next client is served.
TEST_F(OpenWithSocket, BrokenClientsAreDroppedAndTheNextIsServed) {
    const QByteArray header(kOpenWithHeader);
    QByteArray tooLong = header;
    // Each chunk is a slash, 3998 letters and a NUL, 4000 bytes; the loop adds
    // floor(kOpenWithMaxMessageBytes / 4000) + 1 chunks, so the body always exceeds the limit:
    // with a limit of 10000, i runs 0, 1, 2 and adds 12000 bytes.
    for (int i = 0; i * 4000 <= kOpenWithMaxMessageBytes; ++i)
        tooLong += '/' + QByteArray(3998, 'a') + '\0';
    const struct {
        const char* what;
        QByteArray bytes;
        // Set only for the cut-short message, which, unlike the relative-path case, has no second
        // NUL after its last path; the half-close lets the server see that nothing more is coming.
        bool endWriting;
    } cases[] = {
        {"another protocol", "GET / HTTP/1.0\r\n\r\n", false},
        {"a relative path", header + "a.pdf" + '\0' + '\0', false},
        {"a path longer than a path can be", header + '/' + QByteArray(kOpenWithMaxPathBytes + 10, 'a'),
         false},
        {"a message longer than allowed", tooLong, false},
        {"more files than allowed", header + QByteArray("/a", 3).repeated(kOpenWithMaxFiles + 1), false},
        {"a message cut short", header + QByteArray("/a.pdf", 7), true},
    };
    COpenWithServer server;
    ASSERT_TRUE(server.Listen(path)) << server.errorText().toStdString();
    QSignalSpy arrived(&server, &COpenWithServer::filesArrived);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // An empty answer means the server closed without a reply; a failed connection returns its
        // marker text and fails the check.
        EXPECT_EQ(OffThread<QByteArray>([&] { return SendRaw(path, c.bytes, c.endWriting); }), QByteArray());
        // Checked after every case, so no bad message may deliver files.
        EXPECT_EQ(arrived.size(), 0);
    }
    // The server must still accept connections after dropping all the broken clients.
    EXPECT_TRUE(OffThread<bool>([&] { return SendToRunningWindow(path, {QStringLiteral("/b.pdf")}); }));
    ASSERT_EQ(arrived.size(), 1);
    EXPECT_EQ(arrived.front().front().toStringList(), QStringList{QStringLiteral("/b.pdf")});
}

// A client that stops sending holds nobody up, and is dropped once its time is up.
TEST_F(OpenWithSocket, SlowClientHoldsNothingUpAndIsDropped) {
    COpenWithServer server;
    // A half-second deadline keeps the test short; the slow client is dropped once it passes.
    server.SetClientDeadline(500);
    ASSERT_TRUE(server.Listen(path)) << server.errorText().toStdString();
    QSignalSpy arrived(&server, &COpenWithServer::filesArrived);
    const int slow = Connect(path);
    ASSERT_GE(slow, 0);
    // Only the first four header bytes go out, leaving the connection open mid-message.
    ASSERT_EQ(::send(slow, kOpenWithHeader, 4, MSG_NOSIGNAL), 4);
    // This client is served while the slow one is still connected, so a stalled client does not
    // block the others.
    EXPECT_TRUE(OffThread<bool>([&] { return SendToRunningWindow(path, {QStringLiteral("/c.pdf")}); }));
    EXPECT_EQ(arrived.size(), 1);
    ::fcntl(slow, F_SETFL, O_NONBLOCK);
    char byte;
    EXPECT_TRUE(WaitFor([&] { return ::recv(slow, &byte, 1, 0) == 0; })) << "still connected";
    ::close(slow);
    // Being dropped delivered nothing from the slow client.
    EXPECT_EQ(arrived.size(), 1);
}

} // namespace
