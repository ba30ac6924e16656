// What tells one state of a file or folder from another: one whose identity is unchanged still
// holds what it held.
#pragma once

#include <QByteArray>
#include <ctime>
#include <sys/stat.h>

namespace platform {

struct FileIdentity {
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime{};
    timespec ctime{};

    bool operator==(const FileIdentity& o) const {
        return exists == o.exists && dev == o.dev && ino == o.ino && size == o.size &&
               mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec &&
               ctime.tv_sec == o.ctime.tv_sec && ctime.tv_nsec == o.ctime.tv_nsec;
    }
};

inline FileIdentity IdentityOf(const struct stat& st) {
    FileIdentity id;
    id.exists = true;
    id.dev = st.st_dev;
    id.ino = st.st_ino;
    id.size = st.st_size;
    id.mtime = st.st_mtim;
    id.ctime = st.st_ctim;
    return id;
}

// The identity of what path names; one that does not exist when it cannot be read.
inline FileIdentity StatFile(const QByteArray& path) {
    struct stat st;
    if (::stat(path.constData(), &st) != 0)
        return {};
    return IdentityOf(st);
}

} // namespace platform
