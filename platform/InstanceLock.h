// The single-instance rule: a lock file held for the life of the process.
#pragma once

#include <QString>

namespace platform {

// Holds "<name>.lock" in the user's session folder with flock. The system releases the lock
// when the process ends in any way, so a crashed copy never blocks the next start.
class InstanceLock {
public:
    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // True when this object now holds the lock; false when another process holds it or the
    // lock file cannot be made.
    bool Acquire(const QString& name);
    void Release();
    bool held() const { return m_fd >= 0; }
    // Where the lock of that name lives.
    static QString LockFilePath(const QString& name);

private:
    int m_fd = -1;
};

} // namespace platform
