/*
 * Takes a per-name flock on a file in the runtime folder and keeps the descriptor open in m_fd for
 * as long as the lock is held. Acquire drops any lock this object already holds, makes the folder
 * chain, opens or creates the file, then asks for a non-blocking shared or exclusive lock. Every
 * failure goes through Fail, which stores the reason and text that failure() and errorText()
 * report. Release and the destructor close the descriptor, which gives the lock back.
 */
#include "platform/InstanceLock.h"

#include "platform/Folders.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

InstanceLock::~InstanceLock() {
    Release();
}

QString InstanceLock::LockFilePath(const QString& name) {
    return QDir(RuntimeFolder()).filePath(name + QStringLiteral(".lock"));
}

bool InstanceLock::Fail(Failure failure, const QString& text) {
    m_failure = failure;
    m_errorText = text;
    return false;
}

bool InstanceLock::Acquire(const QString& name, Mode mode) {
    // Releasing first means a second Acquire on the same object replaces the earlier lock instead
    // of leaking its descriptor. The failure state is reset so that a success leaves failure() as
    // None.
    Release();
    m_failure = Failure::None;
    m_errorText.clear();
    const QString folder = RuntimeFolder();
    if (folder.isEmpty())
        return Fail(Failure::Unavailable,
                    QStringLiteral("there is no folder for the lock file (neither XDG_RUNTIME_DIR nor "
                                   "XDG_CACHE_HOME nor a home folder is known)"));
    const QString lockPath = LockFilePath(name);
    QByteArray failedFolder;
    // A nonzero result from MakeFolders is taken as an error number and reported together with the
    // folder it put in failedFolder.
    if (const int error =
            MakeFolders(QFile::encodeName(QDir::cleanPath(QDir(folder).absolutePath())), &failedFolder))
        return Fail(Failure::Unavailable,
                    QStringLiteral("the lock file %1 cannot be created: %2: %3")
                        .arg(lockPath, QFile::decodeName(failedFolder), ErrorText(error)));
    const QByteArray path = QFile::encodeName(lockPath);
    // Close-on-exec: a program started from here must not keep the lock alive after we end.
    int fd;
    do {
        // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link. The
        // mode 0600 applies only when the file is created. The call is retried after a signal
        // interrupts it.
        fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return Fail(Failure::Unavailable,
                    QStringLiteral("the lock file %1 cannot be created: %2").arg(lockPath, ErrorText(errno)));
    int rc;
    do {
        // LOCK_NB makes flock return at once instead of waiting. EWOULDBLOCK means a holder's mode
        // conflicts and is reported as HeldByAnother with no text; any other error is Unavailable.
        rc = ::flock(fd, (mode == Mode::Shared ? LOCK_SH : LOCK_EX) | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        // errno is saved before close, because close may overwrite it.
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK)
            return Fail(Failure::HeldByAnother);
        return Fail(Failure::Unavailable,
                    QStringLiteral("the lock file %1 cannot be locked: %2").arg(lockPath, ErrorText(error)));
    }
    m_fd = fd;
    return true;
}

void InstanceLock::Release() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

} // namespace platform
