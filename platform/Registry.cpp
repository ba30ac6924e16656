#include "platform/Registry.h"

#include "platform/FileIdentity.h"

#include "platform/Folders.h"

#include <QDir>
#include <QFileInfo>
#include <QtGlobal>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

// Reads the whole file. Returns false only on a read error; a missing file is empty.
bool ReadWholeFile(const QByteArray& path, QByteArray* content, FileIdentity* id) {
    // The outputs are reset first so that every return leaves no stale content or identity; a
    // missing file returns true with empty content and the default identity.
    content->clear();
    *id = {};
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT;
    struct stat st;
    // The identity comes from fstat on the open descriptor, so it describes the file actually read
    // even if the path is replaced meanwhile. A directory or other non-regular file counts as a
    // read error.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    *id = IdentityOf(st);
    // Reads in 64 KiB chunks, appending until read returns 0 at end of file.
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(fd);
            return false;
        }
        if (n == 0)
            break;
        content->append(buffer, n);
    }
    ::close(fd);
    return true;
}

// Loops over partial writes and retries EINTR. A write of zero bytes is treated as failure, so the
// loop cannot spin forever.
bool WriteAll(int fd, const QByteArray& data) {
    const char* p = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        left -= n;
    }
    return true;
}

// Moves an unparseable hive file aside without overwriting an earlier one.
void SetAside(const QByteArray& path) {
    // Tries "<path>.corrupt", then "<path>.1.corrupt" up to "<path>.999.corrupt". link fails with
    // EEXIST on a taken name, so an earlier copy is never overwritten, which rename would do. Any
    // other error stops the search.
    for (int n = 0; n < 1000; ++n) {
        const QByteArray target =
            n == 0 ? path + ".corrupt" : path + '.' + QByteArray::number(n) + ".corrupt";
        if (::link(path.constData(), target.constData()) == 0) {
            ::unlink(path.constData());
            qWarning("registry: %s could not be read and was kept as %s", path.constData(),
                     target.constData());
            return;
        }
        if (errno != EEXIST)
            break;
    }
    qWarning("registry: %s could not be read and could not be moved aside", path.constData());
}

// Holds an exclusive flock on a separate lock file for the object's lifetime; closing the
// descriptor releases it. The lock file is created with mode 0600 and never removed. If held() is
// false, the lock could not be opened or taken.
class LockFile {
public:
    explicit LockFile(const QByteArray& path) {
        m_fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_fd < 0)
            return;
        // Blocks until other holders release the lock; an interrupted wait is retried.
        while (::flock(m_fd, LOCK_EX) != 0) {
            if (errno != EINTR) {
                ::close(m_fd);
                m_fd = -1;
                return;
            }
        }
    }
    ~LockFile() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// One cache per hive, guarded by its own mutex. path records which file the data came from,
// because HiveFilePath depends on the environment. id is that file's identity, and valid is false
// until a load has succeeded.
struct HiveCache {
    std::mutex mutex;
    QByteArray path;
    FileIdentity id;
    bool valid = false;
    RegHiveData data;
};

// The array is indexed by the Hive enumerator's value (0 to 2), so the order of the enumerators
// must match.
HiveCache& CacheOf(Hive hive) {
    static HiveCache caches[3];
    return caches[int(hive)];
}

// Parses the file read as content; an unparseable file is moved aside (the caller holds the
// hive's lock or takes it here) and reads as empty, with *setAside telling so.
RegHiveData ParseOrSetAside(Hive hive, const QByteArray& path, const QByteArray& content,
                            const FileIdentity& id, bool lockHeld, bool* setAside = nullptr) {
    RegHiveData data;
    QString error;
    if (setAside)
        *setAside = false;
    if (ParseRegFile(content, HiveRootName(hive), &data, &error))
        return data;
    qWarning("registry: %s: %s", path.constData(), qPrintable(error));
    if (setAside)
        *setAside = true;
    if (lockHeld) {
        SetAside(path);
    } else {
        // Without the hive lock, the file is moved aside only if, under the lock, the path still
        // names the file that was read. A file rewritten by another process in between is
        // therefore kept. If the lock cannot be taken, nothing is moved.
        LockFile lock(path + ".lock");
        if (lock.held() && StatFile(path) == id)
            SetAside(path);
    }
    // Both branches return an empty hive, so a corrupt file reads like a missing one.
    return {};
}

// The hive file's content, from the cache when the file has not changed. Call with the cache locked.
const RegHiveData& LoadLocked(Hive hive, HiveCache& cache) {
    // The path is worked out afresh on each call, since RASTELLE_REGISTRY_DIR or XDG_CONFIG_HOME
    // may have changed.
    const QByteArray path = QFile::encodeName(HiveFilePath(hive));
    const FileIdentity now = StatFile(path);
    if (cache.valid && cache.path == path && cache.id == now)
        return cache.data;
    QByteArray content;
    FileIdentity id;
    // The cache is cleared before reading, so a failed read leaves it invalid, returns empty data
    // and is retried by the next call.
    cache.valid = false;
    cache.data = {};
    if (!ReadWholeFile(path, &content, &id))
        return cache.data;
    bool setAside = false;
    cache.data = ParseOrSetAside(hive, path, content, id, false, &setAside);
    cache.path = path;
    // The identity of the file that was read, not of whatever the path names by now.
    cache.id = setAside ? StatFile(path) : id;
    cache.valid = true;
    return cache.data;
}

struct Provider {
    int id = 0;
    Hive hive = Hive::CurrentUser;
    ReadOnlyKeysProvider keys;
};

// The providers of read-only keys. The list is replaced, never changed, so that a reader calls
// the providers it took without holding the lock.
struct ProviderList {
    std::mutex mutex;
    int lastId = 0;
    // The list starts as an empty vector, so the snapshot a reader takes is never null.
    std::shared_ptr<const std::vector<Provider>> providers = std::make_shared<std::vector<Provider>>();
};

ProviderList& Providers() {
    static ProviderList list;
    return list;
}

// The shared_ptr is copied under the lock; that snapshot stays alive for the caller even if the
// list is replaced afterwards.
std::shared_ptr<const std::vector<Provider>> CurrentProviders() {
    ProviderList& list = Providers();
    std::lock_guard<std::mutex> guard(list.mutex);
    return list.providers;
}

// The hive as the registry shows it: the file, and the read-only keys of the hive's providers.
RegHiveData View(Hive hive) {
    RegHiveData view;
    {
        HiveCache& cache = CacheOf(hive);
        std::lock_guard<std::mutex> guard(cache.mutex);
        // The cache lock is released here, so providers run without holding it, and only the copy
        // in view is changed.
        view = LoadLocked(hive, cache);
    }
    const auto providers = CurrentProviders();
    for (const Provider& provider : *providers) {
        if (provider.hive != hive)
            continue;
        const RegHiveData provided = provider.keys();
        for (const RegKeyData& key : provided.keys) {
            // EnsureKey also creates missing parents, so a deep provided key appears together with
            // its ancestors to EnumKey. A provided value whose name is already present is skipped:
            // file values win, and earlier providers win over later ones.
            RegKeyData& target = view.keys[view.EnsureKey(key.path)];
            for (const RegValue& v : key.values) {
                if (!target.FindValue(v.name))
                    target.values.append(v);
            }
        }
    }
    return view;
}

// Whether a provider of the hive gives the key with values: such a key is read-only.
bool IsReadOnlyKey(Hive hive, const QString& path) {
    const auto providers = CurrentProviders();
    for (const Provider& provider : *providers) {
        if (provider.hive != hive)
            continue;
        // The provider is called anew on each check. A key it gives without values, for example a
        // parent that is only there for structure, stays writable.
        const RegHiveData provided = provider.keys();
        const int index = provided.FindKey(path);
        if (index >= 0 && !provided.keys[index].values.isEmpty())
            return true;
    }
    return false;
}

// Runs one change of the hive file as a transaction. change returns a status and sets changed
// when the hive must be written.
long Mutate(Hive hive, const std::function<long(RegHiveData&, bool&)>& change) {
    // The cache mutex is taken before the file lock and held until the cache is updated, so
    // threads of this process run their changes one at a time.
    HiveCache& cache = CacheOf(hive);
    std::lock_guard<std::mutex> guard(cache.mutex);
    const QString filePath = HiveFilePath(hive);
    const QFileInfo info(filePath);
    // The hive's folder must exist before the lock file and the temporary file can be created in
    // it.
    if (!QDir().mkpath(info.absolutePath()))
        return ERROR_ACCESS_DENIED;
    const QByteArray path = QFile::encodeName(filePath);
    LockFile lock(path + ".lock");
    if (!lock.held())
        return ERROR_ACCESS_DENIED;

    QByteArray content;
    FileIdentity id;
    // The file is read under the lock rather than taken from the cache, so changes made by other
    // processes since the last load are kept.
    if (!ReadWholeFile(path, &content, &id))
        return ERROR_ACCESS_DENIED;
    // A corrupt file is moved aside here, and the change is then applied to an empty hive.
    RegHiveData data = ParseOrSetAside(hive, path, content, id, true);
    bool changed = false;
    const long status = change(data, changed);
    // When the change fails or reports no change, nothing is written and the cache is left as it
    // was.
    if (status != ERROR_SUCCESS || !changed)
        return status;

    // Temporary files left by a process that died while writing: nobody else writes without the lock.
    const QDir dir(info.absolutePath());
    // For example ".HKCU.reg.". The six "?" in the pattern match the six characters mkostemp puts
    // in place of "XXXXXX".
    const QString prefix = QLatin1Char('.') + info.fileName() + QLatin1Char('.');
    for (const QString& stale :
         dir.entryList({prefix + QStringLiteral("??????")}, QDir::Files | QDir::Hidden))
        ::unlink(QFile::encodeName(dir.filePath(stale)).constData());

    QByteArray temp = QFile::encodeName(dir.filePath(prefix + QStringLiteral("XXXXXX")));
    // mkostemp writes the generated name into temp's buffer, so temp then holds the real file name
    // for rename and unlink.
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return ERROR_CANTWRITE;
    struct stat old;
    // An existing file's permission bits are kept. A new user hive gets 0600 and the others get
    // 0644; fchmod is not affected by the umask.
    const mode_t mode = ::stat(path.constData(), &old) == 0 ? (old.st_mode & 0777)
                        : hive == Hive::CurrentUser         ? 0600
                                                            : 0644;
    // The data is flushed before the rename so that the new name never points to unflushed
    // content; the chain stops at the first failed step.
    const bool written =
        ::fchmod(fd, mode) == 0 && WriteAll(fd, FormatRegFile(data, HiveRootName(hive))) && ::fsync(fd) == 0;
    ::close(fd);
    // rename replaces the file in one step, so readers see either the old file or the new one
    // whole. On failure the temporary file is removed and the hive file is untouched.
    if (!written || ::rename(temp.constData(), path.constData()) != 0) {
        ::unlink(temp.constData());
        return ERROR_CANTWRITE;
    }
    // Flushing the folder makes the rename itself durable; a failure here is ignored because the
    // new file is already in place.
    const int dirFd =
        ::open(QFile::encodeName(info.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    // The cache takes the data just written, with the identity of the renamed file, so the next
    // LoadLocked is served from the cache unless another process writes first.
    cache.path = path;
    cache.id = StatFile(path);
    cache.data = data;
    cache.valid = true;
    return ERROR_SUCCESS;
}

// Accepts up to 16383 characters and rejects any control character, including tab and newline. The
// empty name of the default value passes.
bool ValidValueName(const QString& name) {
    if (name.size() > 16383)
        return false;
    for (QChar c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    }
    return true;
}

bool IsStringType(std::uint32_t type) {
    return type == REG_SZ || type == REG_EXPAND_SZ;
}

// With parent "Software", "Software\Foo" is a direct child, while "Software\Foo\Bar" is not
// because another backslash follows position 9. "SoftwareX\Foo" is not either, because the prefix
// must end in a backslash. Under the root, any non-empty path without a backslash is a direct
// child.
bool IsDirectChild(const QString& parent, const QString& path) {
    if (parent.isEmpty())
        return !path.isEmpty() && !path.contains(QLatin1Char('\\'));
    return path.size() > parent.size() + 1 &&
           path.startsWith(parent + QLatin1Char('\\'), Qt::CaseInsensitive) &&
           path.indexOf(QLatin1Char('\\'), parent.size() + 1) < 0;
}

// Follows the Win32 sizing rules. A null data pointer only reports the size. Bytes of size 10 with
// *cbData 8 set *cbData to 10 and return ERROR_MORE_DATA. Empty bytes copy nothing and set *cbData
// to 0.
long CopyOut(const QByteArray& bytes, void* data, std::uint32_t* cbData) {
    const std::uint32_t needed = std::uint32_t(bytes.size());
    if (!data) {
        if (cbData)
            *cbData = needed;
        return ERROR_SUCCESS;
    }
    if (!cbData)
        return ERROR_INVALID_PARAMETER;
    if (*cbData < needed) {
        *cbData = needed;
        return ERROR_MORE_DATA;
    }
    if (needed)
        std::memcpy(data, bytes.constData(), needed);
    *cbData = needed;
    return ERROR_SUCCESS;
}

// An unset variable and an empty one both give a null string.
QString EnvPath(const char* name) {
    const QByteArray value = qgetenv(name);
    return value.isEmpty() ? QString() : QFile::decodeName(value);
}

} // namespace

QString HiveRootName(Hive hive) {
    switch (hive) {
    case Hive::CurrentUser:
        return QStringLiteral("HKEY_CURRENT_USER");
    case Hive::LocalMachine:
        return QStringLiteral("HKEY_LOCAL_MACHINE");
    case Hive::ClassesRoot:
        return QStringLiteral("HKEY_CLASSES_ROOT");
    }
    return {};
}

QString HiveFilePath(Hive hive) {
    static const char* const names[] = {"HKCU.reg", "HKLM.reg", "HKCR.reg"};
    const QString fileName = QString::fromLatin1(names[int(hive)]);
    const QString override = EnvPath("RASTELLE_REGISTRY_DIR");
    if (!override.isEmpty())
        return QDir(override).filePath(fileName);
    if (hive != Hive::CurrentUser)
        return QStringLiteral("/etc/rastelle/") + fileName;
    QString config = EnvPath("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored. With it unset and a home folder of /home/u, the user
    // hive is /home/u/.config/rastelle/HKCU.reg.
    if (config.isEmpty() || !QDir::isAbsolutePath(config))
        config = QDir(HomeFolder()).filePath(QStringLiteral(".config"));
    return QDir(config).filePath(QStringLiteral("rastelle/") + fileName);
}

long RegKey::Open(Hive hive, const QString& subKey, std::uint32_t access) {
    // Cleared first, so a failed Open leaves an object that was open before closed.
    m_open = false;
    QString path;
    if (!NormaliseKeyPath(subKey, &path))
        return ERROR_INVALID_PARAMETER;
    // The root opens without reading the hive. Other paths take the stored spelling, so
    // "software\foo" opens as "Software\Foo". The access mask is only recorded here and checked by
    // later calls.
    if (!path.isEmpty()) {
        const RegHiveData view = View(hive);
        const int index = view.FindKey(path);
        if (index < 0)
            return ERROR_FILE_NOT_FOUND;
        path = view.keys[index].path;
    }
    m_open = true;
    m_hive = hive;
    m_path = path;
    m_access = access;
    return ERROR_SUCCESS;
}

long RegKey::Create(Hive hive, const QString& subKey, std::uint32_t access, bool* created) {
    if (created)
        *created = false;
    const long opened = Open(hive, subKey, access);
    // Only a missing key leads to a write. A bad path has already returned
    // ERROR_INVALID_PARAMETER, which is why the result of the second NormaliseKeyPath goes
    // unchecked.
    if (opened != ERROR_FILE_NOT_FOUND)
        return opened;
    QString path;
    NormaliseKeyPath(subKey, &path);
    const long status = Mutate(hive, [&](RegHiveData& data, bool& changed) {
        // Another process may have created the key since Open; the file is then not rewritten, but
        // *created is still set.
        if (data.FindKey(path) < 0) {
            data.EnsureKey(path);
            changed = true;
        }
        return long(ERROR_SUCCESS);
    });
    if (status != ERROR_SUCCESS)
        return status;
    if (created)
        *created = true;
    return Open(hive, path, access);
}

long RegKey::QueryValue(const QString& name, std::uint32_t* type, void* data, std::uint32_t* cbData) const {
    if (!m_open)
        return ERROR_INVALID_HANDLE;
    if (!(m_access & KEY_QUERY_VALUE))
        return ERROR_ACCESS_DENIED;
    const RegHiveData view = View(m_hive);
    const int index = view.FindKey(m_path);
    // The root has no entry in an empty file, hence ERROR_FILE_NOT_FOUND. For any other path, the
    // key was removed after Open.
    if (index < 0)
        return m_path.isEmpty() ? long(ERROR_FILE_NOT_FOUND) : long(ERROR_KEY_DELETED);
    const RegValue* value = view.keys[index].FindValue(name);
    if (!value)
        return ERROR_FILE_NOT_FOUND;
    if (type)
        *type = value->type;
    return CopyOut(value->data, data, cbData);
}

long RegKey::QueryValueNarrow(const QString& name, std::uint32_t* type, char* data,
                              std::uint32_t* cbData) const {
    std::uint32_t valueType = REG_NONE;
    std::uint32_t size = 0;
    long status = QueryValue(name, &valueType, nullptr, &size);
    if (status != ERROR_SUCCESS)
        return status;
    QByteArray wide(qsizetype(size), '\0');
    status = QueryValue(name, &valueType, wide.data(), &size);
    if (status != ERROR_SUCCESS)
        return status;
    if (type)
        *type = valueType;
    // Text is converted from the wide form: "Hi" stored as 6 bytes of UTF-16LE returns as 3 bytes
    // of UTF-8, "Hi" plus the null. The sizes reported are those of the narrow form.
    QByteArray bytes = wide;
    if (IsStringType(valueType)) {
        bytes = TextOfWideData(wide).toUtf8();
        bytes += '\0';
    }
    return CopyOut(bytes, data, cbData);
}

long RegKey::SetValue(const QString& name, std::uint32_t type, const void* data, std::uint32_t cbData) {
    if (!m_open)
        return ERROR_INVALID_HANDLE;
    if (!(m_access & KEY_SET_VALUE) || IsReadOnlyKey(m_hive, m_path))
        return ERROR_ACCESS_DENIED;
    if (!ValidValueName(name) || (cbData && !data))
        return ERROR_INVALID_PARAMETER;
    QByteArray bytes(static_cast<const char*>(data), qsizetype(cbData));
    // Text is cut at its first null and stored with exactly one terminator, so UTF-16LE "A\0B" is
    // stored as "A\0", 4 bytes.
    if (IsStringType(type))
        bytes = WideStringData(TextOfWideData(bytes));
    const QString path = m_path;
    return Mutate(m_hive, [&](RegHiveData& hive, bool& changed) {
        int index = hive.FindKey(path);
        if (index < 0) {
            // A missing root key is created, but a missing subkey means it was deleted after Open.
            if (!path.isEmpty())
                return long(ERROR_KEY_DELETED);
            index = hive.EnsureKey(path);
        }
        RegKeyData& key = hive.keys[index];
        if (RegValue* existing = key.FindValue(name)) {
            // Storing an identical type and data leaves changed false, so the file is not
            // rewritten.
            if (existing->type == type && existing->data == bytes)
                return long(ERROR_SUCCESS);
            existing->type = type;
            existing->data = bytes;
        } else {
            key.values.append(RegValue{name, type, bytes});
        }
        changed = true;
        return long(ERROR_SUCCESS);
    });
}

long RegKey::SetValues(Hive hive, const QString& subKey, const QList<RegValue>& values) {
    QString path;
    if (!NormaliseKeyPath(subKey, &path))
        return ERROR_INVALID_PARAMETER;
    QList<RegValue> stored;
    stored.reserve(values.size());
    // All names are checked and all texts normalised before any lock is taken, so one invalid
    // value rejects the whole call without touching the file.
    for (const RegValue& value : values) {
        if (!ValidValueName(value.name))
            return ERROR_INVALID_PARAMETER;
        stored.append(value);
        if (IsStringType(value.type))
            stored.last().data = WideStringData(TextOfWideData(value.data));
    }
    if (IsReadOnlyKey(hive, path))
        return ERROR_ACCESS_DENIED;
    return Mutate(hive, [&](RegHiveData& data, bool& changed) {
        const qsizetype before = data.keys.size();
        RegKeyData& key = data.keys[data.EnsureKey(path)];
        // Creating the key counts as a change even when values is empty. A repeated name finds the
        // copy appended on an earlier pass and overwrites it.
        changed = data.keys.size() != before;
        for (const RegValue& value : stored) {
            if (RegValue* existing = key.FindValue(value.name)) {
                if (existing->type == value.type && existing->data == value.data)
                    continue;
                existing->type = value.type;
                existing->data = value.data;
            } else {
                key.values.append(value);
            }
            changed = true;
        }
        return long(ERROR_SUCCESS);
    });
}

long RegKey::DeleteValue(const QString& name) {
    if (!m_open)
        return ERROR_INVALID_HANDLE;
    if (!(m_access & KEY_SET_VALUE) || IsReadOnlyKey(m_hive, m_path))
        return ERROR_ACCESS_DENIED;
    const QString path = m_path;
    return Mutate(m_hive, [&](RegHiveData& hive, bool& changed) {
        const int index = hive.FindKey(path);
        if (index < 0)
            return long(ERROR_FILE_NOT_FOUND);
        QList<RegValue>& values = hive.keys[index].values;
        for (qsizetype i = 0; i < values.size(); ++i) {
            // Only the first value whose name matches regardless of case is removed.
            if (values[i].name.compare(name, Qt::CaseInsensitive) == 0) {
                values.removeAt(i);
                changed = true;
                return long(ERROR_SUCCESS);
            }
        }
        return long(ERROR_FILE_NOT_FOUND);
    });
}

long RegKey::EnumKey(std::uint32_t index, QString* name) const {
    if (!m_open)
        return ERROR_INVALID_HANDLE;
    const RegHiveData view = View(m_hive);
    std::uint32_t seen = 0;
    // Each call scans every key of the view, so enumerating n children of a hive of k keys costs
    // about n·k. The index counts direct children in the view's key order, and the name returned
    // is the last path component.
    for (const RegKeyData& key : view.keys) {
        if (!IsDirectChild(m_path, key.path))
            continue;
        if (seen++ == index) {
            *name = key.path.mid(key.path.lastIndexOf(QLatin1Char('\\')) + 1);
            return ERROR_SUCCESS;
        }
    }
    return ERROR_NO_MORE_ITEMS;
}

long RegKey::EnumValue(std::uint32_t index, QString* name, std::uint32_t* type) const {
    if (!m_open)
        return ERROR_INVALID_HANDLE;
    const RegHiveData view = View(m_hive);
    const int key = view.FindKey(m_path);
    // A key that no longer exists gives ERROR_NO_MORE_ITEMS, just like an index past the last
    // value.
    if (key < 0 || index >= std::uint32_t(view.keys[key].values.size()))
        return ERROR_NO_MORE_ITEMS;
    const RegValue& value = view.keys[key].values[qsizetype(index)];
    *name = value.name;
    if (type)
        *type = value.type;
    return ERROR_SUCCESS;
}

long RegKey::SetString(const QString& name, const QString& text, std::uint32_t type) {
    const QByteArray data = WideStringData(text);
    return SetValue(name, type, data.constData(), std::uint32_t(data.size()));
}

long RegKey::SetDword(const QString& name, std::uint32_t number) {
    // Stored little-endian: 0x12345678 becomes the bytes 78 56 34 12.
    const unsigned char bytes[4] = {
        static_cast<unsigned char>(number), static_cast<unsigned char>(number >> 8),
        static_cast<unsigned char>(number >> 16), static_cast<unsigned char>(number >> 24)};
    return SetValue(name, REG_DWORD, bytes, 4);
}

std::optional<QString> RegKey::QueryString(const QString& name) const {
    std::uint32_t type = REG_NONE;
    std::uint32_t size = 0;
    // The type is checked on the size query, so a value of any non-text type gives nullopt without
    // reading the data.
    if (QueryValue(name, &type, nullptr, &size) != ERROR_SUCCESS || !IsStringType(type))
        return std::nullopt;
    QByteArray data(qsizetype(size), '\0');
    if (QueryValue(name, &type, data.data(), &size) != ERROR_SUCCESS)
        return std::nullopt;
    return TextOfWideData(data);
}

std::optional<std::uint32_t> RegKey::QueryDword(const QString& name) const {
    std::uint32_t type = REG_NONE;
    unsigned char bytes[4] = {};
    std::uint32_t size = 4;
    // A single call with a 4-byte buffer: a larger value fails with ERROR_MORE_DATA, and a
    // REG_DWORD of any other size is refused.
    if (QueryValue(name, &type, bytes, &size) != ERROR_SUCCESS || type != REG_DWORD || size != 4)
        return std::nullopt;
    return std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16 |
           std::uint32_t(bytes[3]) << 24;
}

long RegKey::DeleteKey(Hive hive, const QString& subKey) {
    QString path;
    // The root cannot be deleted. Only keys in the file count as subkeys in the check below, so
    // keys that only a provider shows do not block deletion.
    if (!NormaliseKeyPath(subKey, &path) || path.isEmpty())
        return ERROR_INVALID_PARAMETER;
    if (IsReadOnlyKey(hive, path))
        return ERROR_ACCESS_DENIED;
    return Mutate(hive, [&](RegHiveData& data, bool& changed) {
        const int index = data.FindKey(path);
        if (index < 0)
            return long(ERROR_FILE_NOT_FOUND);
        for (const RegKeyData& key : data.keys) {
            if (key.path.startsWith(path + QLatin1Char('\\'), Qt::CaseInsensitive))
                return long(ERROR_ACCESS_DENIED);
        }
        data.RemoveKey(index);
        changed = true;
        return long(ERROR_SUCCESS);
    });
}

// Reads straight from the file, bypassing the cache. A missing file gives an empty hive, and an
// unparseable one is reported but not moved aside.
bool ReadHiveFile(const QString& path, Hive hive, RegHiveData* data, QString* error) {
    QByteArray content;
    FileIdentity id;
    if (!ReadWholeFile(QFile::encodeName(path), &content, &id)) {
        if (error)
            *error = QStringLiteral("unreadable");
        return false;
    }
    return ParseRegFile(content, HiveRootName(hive), data, error);
}

int AddReadOnlyKeys(Hive hive, ReadOnlyKeysProvider provider) {
    ProviderList& list = Providers();
    std::lock_guard<std::mutex> guard(list.mutex);
    // The list is copied and replaced, never changed in place, so readers holding the old snapshot
    // are unaffected. Ids count up from 1 and are never reused.
    auto providers = std::make_shared<std::vector<Provider>>(*list.providers);
    const int id = ++list.lastId;
    providers->push_back(Provider{id, hive, std::move(provider)});
    list.providers = std::move(providers);
    return id;
}

void RemoveReadOnlyKeys(int id) {
    ProviderList& list = Providers();
    std::lock_guard<std::mutex> guard(list.mutex);
    auto providers = std::make_shared<std::vector<Provider>>(*list.providers);
    // An unknown id erases nothing; the list is still replaced by an identical copy.
    std::erase_if(*providers, [id](const Provider& provider) { return provider.id == id; });
    list.providers = std::move(providers);
}

} // namespace platform
