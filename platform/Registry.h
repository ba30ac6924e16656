// The per-user and system registry: keys holding typed values, kept in one REGEDIT4 file per hive.
//
// Semantics follow the Win32 registry: key and value names compare without regard to case, sizes
// are in bytes and include the terminator of texts, a buffer that is too small gives
// ERROR_MORE_DATA together with the size needed, and enumeration order is stable.
// Every change is one transaction: the hive file is locked, read afresh, changed, written to a
// temporary file in the same folder, flushed to disk and renamed over the old file. A hive file
// that cannot be parsed is moved aside as "*.corrupt" and the hive reads as empty.
// Higher layers can show read-only keys of their own in the view of a hive (AddReadOnlyKeys).
#pragma once

#include "platform/RegFile.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>

namespace platform {

enum class Hive { CurrentUser, LocalMachine, ClassesRoot };

// Status codes, with their Win32 numbers.
enum RegStatus : long {
    ERROR_SUCCESS = 0,
    ERROR_FILE_NOT_FOUND = 2,
    ERROR_ACCESS_DENIED = 5,
    ERROR_INVALID_HANDLE = 6,
    ERROR_INVALID_PARAMETER = 87,
    ERROR_MORE_DATA = 234,
    ERROR_NO_MORE_ITEMS = 259,
    ERROR_CANTWRITE = 1013,
    ERROR_KEY_DELETED = 1018,
};

// Access rights, with their Win32 numbers.
enum RegAccess : std::uint32_t {
    KEY_QUERY_VALUE = 0x0001,
    KEY_SET_VALUE = 0x0002,
    KEY_CREATE_SUB_KEY = 0x0004,
    KEY_READ = 0x20019,
    KEY_WRITE = 0x20006,
    KEY_ALL_ACCESS = 0xF003F,
};

// "HKEY_CURRENT_USER" and so on: the name a hive's key lines start with.
QString HiveRootName(Hive hive);
// The file that holds a hive: $RASTELLE_REGISTRY_DIR/<name>.reg when that variable is set,
// otherwise $XDG_CONFIG_HOME/rastelle/HKCU.reg for the user and /etc/rastelle/ for the others.
QString HiveFilePath(Hive hive);

// An open key. Closing is automatic; a key object can be reused for another Open or Create.
class RegKey {
public:
    RegKey() = default;
    ~RegKey() = default;
    RegKey(RegKey&&) = default;
    RegKey& operator=(RegKey&&) = default;

    // Opens an existing key; ERROR_FILE_NOT_FOUND when it does not exist.
    long Open(Hive hive, const QString& subKey, std::uint32_t access = KEY_READ);
    // Opens the key, creating it and its missing parents first.
    long Create(Hive hive, const QString& subKey, std::uint32_t access = KEY_ALL_ACCESS,
                bool* created = nullptr);
    void Close() { m_open = false; }
    bool IsOpen() const { return m_open; }
    Hive hive() const { return m_hive; }
    QString path() const { return m_path; }

    // Wide query: texts come as UTF-16LE with their terminator. With data null only the size
    // is reported. type and cbData may be null where the caller does not need them (cbData
    // must be given with data).
    long QueryValue(const QString& name, std::uint32_t* type, void* data, std::uint32_t* cbData) const;
    // Narrow query: texts come as UTF-8 with their terminator; other types as stored.
    long QueryValueNarrow(const QString& name, std::uint32_t* type, char* data, std::uint32_t* cbData) const;
    // Stores a value. Text data is read as UTF-16LE up to its first null or its end.
    long SetValue(const QString& name, std::uint32_t type, const void* data, std::uint32_t cbData);
    long DeleteValue(const QString& name);
    long EnumKey(std::uint32_t index, QString* name) const;
    long EnumValue(std::uint32_t index, QString* name, std::uint32_t* type = nullptr) const;

    // Conveniences over the calls above.
    long SetString(const QString& name, const QString& text, std::uint32_t type = REG_SZ);
    long SetDword(const QString& name, std::uint32_t number);
    std::optional<QString> QueryString(const QString& name) const;
    std::optional<std::uint32_t> QueryDword(const QString& name) const;

    // Deletes a key that has no subkeys.
    static long DeleteKey(Hive hive, const QString& subKey);
    // Stores several values in one change of the hive: the key and its missing parents are
    // created as needed and every value is put in, in the order given, by a single locked rewrite
    // of the file, so that the file holds either all of them or none. Texts are given in the wide
    // form (WideStringData). A name given twice takes the later value.
    static long SetValues(Hive hive, const QString& subKey, const QList<RegValue>& values);

private:
    bool m_open = false;
    Hive m_hive = Hive::CurrentUser;
    QString m_path;
    std::uint32_t m_access = 0;
};

// Reads a hive file as the registry sees it, without the read-only keys added to the view (for
// tests and tools).
// Returns false when the file exists and cannot be parsed.
bool ReadHiveFile(const QString& path, Hive hive, RegHiveData* data, QString* error = nullptr);

// Keys that a higher layer shows in the view of a hive beside the keys of the hive's file. The
// function is called whenever the hive is read, from any thread that reads it, and gives the keys
// as they are then. A key it gives with at least one value is read-only: setting or deleting a
// value of it, or deleting it, gives ERROR_ACCESS_DENIED and leaves the file as it is. Where the
// file holds the same key, the file's values come first and a value of the same name is the file's.
using ReadOnlyKeysProvider = std::function<RegHiveData()>;
// Adds a provider of read-only keys to the view of hive, after those added before it. Returns the
// number by which it is removed. Can be called from any thread.
int AddReadOnlyKeys(Hive hive, ReadOnlyKeysProvider provider);
// Removes a provider added before; a number not given out, or removed already, is ignored.
void RemoveReadOnlyKeys(int id);

} // namespace platform
