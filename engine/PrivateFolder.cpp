/*
 * Makes, locks and removes a run's working folders inside an open destination folder, and clears
 * away ones left behind. Create picks a random name, makes the folder, opens it and takes an
 * exclusive lock that it holds until Remove. Remove empties the folder, deletes it, and only then
 * closes the descriptor, which drops the lock. RemoveAbandoned tries each matching folder's lock
 * without waiting and deletes only those it can lock. So a run's lock is what keeps its folder
 * from being swept.
 */
#include "engine/PrivateFolder.h"

#include "platform/Folders.h"

#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// sizeof counts the terminating zero, so the prefix compares and skips sizeof(kPrefix) - 1
// characters.
constexpr char kPrefix[] = ".rastelle-";
constexpr int kRandomLength = 6;

// Removes the files in the folder open as fd (a private folder holds no folders).
void EmptyFolder(int fd) {
    ForEachEntry(fd, [fd](const char* name) { ::unlinkat(fd, name, 0); });
}

// Nonzero while another descriptor holds the lock; a signal that breaks the call only makes it try
// again.
int LockWithoutWaiting(int fd) {
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    return rc;
}

} // namespace

void ForEachEntry(int folder, const std::function<void(const char* name)>& visit) {
    // A duplicate would share (and move) the folder's reading position: open it anew.
    const int own = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (own < 0)
        return;
    DIR* dir = ::fdopendir(own);
    if (!dir) {
        ::close(own);
        return;
    }
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            visit(entry->d_name);
    }
    ::closedir(dir);
}

PrivateFolder::~PrivateFolder() {
    Remove();
}

bool PrivateFolder::IsPrivateName(const char* name) {
    if (std::strncmp(name, kPrefix, sizeof(kPrefix) - 1) != 0)
        return false;
    // A name that is too short meets its terminating zero in this loop and fails there, so nothing
    // past the name is read; ".rastelle-a1B2c3x" fails at rest[6].
    const char* rest = name + sizeof(kPrefix) - 1;
    for (int i = 0; i < kRandomLength; ++i) {
        const char c = rest[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    }
    return rest[kRandomLength] == '\0';
}

bool PrivateFolder::Create(int parent, QString* why) {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    // A name already taken only costs one try out of 100; any other mkdirat error ends Create at
    // once.
    for (int attempt = 0; attempt < 100; ++attempt) {
        QByteArray name(kPrefix);
        for (int i = 0; i < kRandomLength; ++i)
            name.append(letters[QRandomGenerator::system()->bounded(int(sizeof(letters) - 1))]);
        if (::mkdirat(parent, name.constData(), 0700) != 0) {
            if (errno == EEXIST)
                continue;
            if (why)
                *why = QStringLiteral("cannot write into the destination folder (%1)")
                           .arg(platform::ErrorText(errno));
            return false;
        }
        const int fd = ::openat(parent, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue; // removed at once by another run's clean-up: take another name
        int rc;
        // Waits without a time limit, so a sweeper that holds the lock finishes removing the
        // folder before the check below.
        do {
            rc = ::flock(fd, LOCK_EX);
        } while (rc != 0 && errno == EINTR);
        // Another run may have taken it for abandoned between mkdir and the lock, and removed it.
        struct stat st;
        if (rc != 0 || ::fstat(fd, &st) != 0 || st.st_nlink == 0) {
            ::close(fd);
            continue;
        }
        // The fields are set only on success, so Remove does nothing after a failed Create.
        m_parent = parent;
        m_fd = fd;
        m_name = name;
        return true;
    }
    if (why)
        *why = QStringLiteral("cannot make a working folder beside the destination");
    return false;
}

void PrivateFolder::Remove() {
    if (m_fd < 0)
        return;
    // The folder must be empty before it can be deleted. The lock is kept until it is gone, so no
    // other run sweeps it halfway.
    EmptyFolder(m_fd);
    ::unlinkat(m_parent, m_name.constData(), AT_REMOVEDIR);
    ::close(m_fd); // releases the lock
    m_fd = -1;
    m_parent = -1;
    m_name.clear();
}

void PrivateFolder::RemoveAbandoned(int parent) {
    ForEachEntry(parent, [parent](const char* name) {
        if (!IsPrivateName(name))
            return;
        // O_NOFOLLOW makes the open fail on a symbolic link that has a private name, so nothing
        // outside parent is emptied.
        const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            return;
        // A folder whose lock can be had belongs to no live run.
        if (LockWithoutWaiting(fd) == 0) {
            EmptyFolder(fd);
            ::unlinkat(parent, name, AT_REMOVEDIR);
        }
        ::close(fd);
    });
}
