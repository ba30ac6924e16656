/*
 * Finds a display server that answers before the GUI library starts. DISPLAY is tried first, by
 * loading libxcb while running and making and dropping a real connection. WAYLAND_DISPLAY is tried
 * next, by connecting a Unix socket to the compositor's path. The first to answer sets the probe's
 * server. When neither answers, each failure text goes into problem, joined by semicolons, or a
 * note that neither variable is set.
 */
#include "platform/Display.h"

#include "platform/Folders.h"
#include "platform/SharedLibrary.h"

#include <QByteArray>
#include <QFile>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform {

namespace {

// The three entry points of libxcb that a probe needs, as its documentation declares them.
using XcbConnect = void* (*)(const char* displayName, int* screen);
using XcbConnectionHasError = int (*)(void* connection);
using XcbDisconnect = void (*)(void* connection);

// What libxcb's connection error codes mean.
QString XcbErrorText(int code) {
    // Any code without its own text is reported by number.
    switch (code) {
    case 1:
        return QStringLiteral("no X server answers there, or it refused the connection");
    case 5:
        return QStringLiteral("the display name cannot be understood");
    case 6:
        return QStringLiteral("the X server has no such screen");
    default:
        return QStringLiteral("the connection failed (libxcb error %1)").arg(code);
    }
}

// True when the X server named by display accepts a connection; otherwise says why in problem.
bool XServerAnswers(const QByteArray& display, QString* problem) {
    const QString name = QStringLiteral("DISPLAY \"%1\"").arg(QString::fromLocal8Bit(display));
    SharedLibrary xcb;
    // A failure here gives a problem text rather than a link error, so the program also runs where
    // libxcb is absent.
    if (!xcb.Load(QStringLiteral("libxcb.so.1"))) {
        *problem = name + QStringLiteral(": the X client library cannot be loaded (%1)").arg(xcb.ErrorText());
        return false;
    }
    const auto connect = reinterpret_cast<XcbConnect>(xcb.Symbol("xcb_connect"));
    const auto hasError = reinterpret_cast<XcbConnectionHasError>(xcb.Symbol("xcb_connection_has_error"));
    const auto disconnect = reinterpret_cast<XcbDisconnect>(xcb.Symbol("xcb_disconnect"));
    // All three symbols must resolve; calling through a null pointer would crash.
    if (!connect || !hasError || !disconnect) {
        *problem = name + QStringLiteral(": the X client library lacks its connection functions");
        return false;
    }
    // A failed connection is a static object of the library that xcb_disconnect leaves alone.
    void* connection = connect(display.constData(), nullptr);
    // The error is read before disconnecting, since the connection cannot be used after
    // xcb_disconnect.
    const int error = hasError(connection);
    disconnect(connection);
    if (error != 0)
        *problem = name + QStringLiteral(" cannot be opened: ") + XcbErrorText(error);
    return error == 0;
}

// True when the Wayland compositor's socket named by display accepts a connection; otherwise says
// why in problem.
bool WaylandAnswers(const QByteArray& display, QString* problem) {
    const QString name = QStringLiteral("WAYLAND_DISPLAY \"%1\"").arg(QString::fromLocal8Bit(display));
    QByteArray path = display;
    // A relative name such as "wayland-0" becomes "$XDG_RUNTIME_DIR/wayland-0"; a name starting
    // with '/' is used as it stands.
    if (!path.startsWith('/')) {
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        if (runtime.isEmpty()) {
            *problem = name + QStringLiteral(" cannot be opened: XDG_RUNTIME_DIR is not set");
            return false;
        }
        path = runtime + '/' + display;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path must leave at least one byte of sun_path free: the zeroed address then ends it with
    // a terminator.
    if (size_t(path.size()) >= sizeof address.sun_path) {
        *problem = name + QStringLiteral(" cannot be opened: its socket path is too long");
        return false;
    }
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    // SOCK_CLOEXEC keeps the probe socket from leaking into any child process started before it is
    // closed.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *problem = name + QStringLiteral(" cannot be opened: ") + ErrorText(errno);
        return false;
    }
    const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    // errno is saved first, because close may overwrite it.
    const int error = errno;
    ::close(fd);
    if (!connected)
        *problem = name + QStringLiteral(" cannot be opened: ") + QFile::decodeName(path) +
                   QStringLiteral(": ") + ErrorText(error);
    return connected;
}

} // namespace

DisplayProbe ProbeDisplay() {
    DisplayProbe probe;
    QStringList problems;
    QString problem;
    const QByteArray x11 = qgetenv("DISPLAY");
    if (!x11.isEmpty()) {
        if (XServerAnswers(x11, &problem)) {
            probe.server = DisplayServer::X11;
            return probe;
        }
        // problem is reused, so each failed probe's text is appended to problems before the next
        // probe writes over it.
        problems << problem;
    }
    const QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
    if (!wayland.isEmpty()) {
        if (WaylandAnswers(wayland, &problem)) {
            probe.server = DisplayServer::Wayland;
            return probe;
        }
        problems << problem;
    }
    // With both set and both failing, the text reads "<X11 problem>; <Wayland problem>".
    probe.problem = problems.isEmpty() ? QStringLiteral("neither DISPLAY nor WAYLAND_DISPLAY is set")
                                       : problems.join(QStringLiteral("; "));
    return probe;
}

} // namespace platform
