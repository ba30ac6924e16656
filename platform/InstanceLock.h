// The single-instance rule: a lock file held for the life of the process.
#pragma once

#include <QString>

namespace platform {

// Holds "<name>.lock" in the user's session folder with flock. The system releases the lock
// when the process ends in any way, so a crashed copy never blocks the next start. An exclusive
// holder is alone; shared holders may be many at once, and keep every exclusive one out (and are
// kept out by it).
class InstanceLock {
public:
    enum class Mode { Exclusive, Shared };
    // Why Acquire failed.
    enum class Failure {
        None,
        HeldByAnother, // another process (or another object here) holds the lock in a mode that
                       // excludes the one asked for
        Unavailable,   // the lock file or its folder cannot be made or locked: see errorText()
    };

    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // True when this object now holds the lock in that mode; false when another process holds it
    // in a mode that excludes this one or the lock file cannot be made, with failure() telling
    // which.
    bool Acquire(const QString& name, Mode mode = Mode::Exclusive);
    void Release();
    bool held() const { return m_fd >= 0; }
    Failure failure() const { return m_failure; }
    // After an Acquire that failed as Unavailable: what failed, naming the file or folder and the
    // system's error, for example "the lock file /run/user/1000/x.lock cannot be created:
    // Permission denied". Empty otherwise.
    QString errorText() const { return m_errorText; }
    // Where the lock of that name lives.
    static QString LockFilePath(const QString& name);

private:
    bool Fail(Failure failure, const QString& text = QString());

    int m_fd = -1;
    Failure m_failure = Failure::None;
    QString m_errorText;
};

} // namespace platform
