// Text form of one registry hive: REGEDIT4 files, read and written.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <cstdint>

namespace platform {

// Value types, with the numbers the Win32 registry gives them.
enum RegType : std::uint32_t {
    REG_NONE = 0,
    REG_SZ = 1,
    REG_EXPAND_SZ = 2,
    REG_BINARY = 3,
    REG_DWORD = 4,
};

// One named value. For the string types the data is the wide form a wide-character
// query returns: UTF-16LE with exactly one terminating null. Other types hold raw bytes.
struct RegValue {
    QString name; // empty for the key's default value
    std::uint32_t type = REG_NONE;
    QByteArray data;
};

struct RegKeyData {
    QString path; // below the hive's root, components joined by '\', empty for the root
    QList<RegValue> values;

    RegValue* FindValue(const QString& name);
    const RegValue* FindValue(const QString& name) const;
};

// A whole hive. Keys keep the order in which they were read or created; that order is the
// enumeration order. Names of keys and values compare without regard to case.
// Keys are found through an index by name, so that reading and writing a hive takes time in
// proportion to its size. The values of a key may be changed in place; keys are added and
// removed only through EnsureKey, RemoveKey and Clear, and their paths are never changed.
struct RegHiveData {
    QList<RegKeyData> keys;

    int FindKey(const QString& path) const;
    // Finds the key or creates it together with every missing parent; returns its index.
    int EnsureKey(const QString& path);
    void RemoveKey(int index);
    void Clear();
    bool operator==(const RegHiveData& other) const;

private:
    void RebuildIndex() const;
    // Folded key path to position in keys; rebuilt whenever it no longer matches keys.
    mutable QHash<QString, int> m_index;
};

// The form of a name that two names compare equal in exactly when they are the same but for case.
QString FoldedName(const QString& name);

// Wide (UTF-16LE, null-terminated) data for a text.
QByteArray WideStringData(const QString& text);
// The text of wide string data, up to its first null.
QString TextOfWideData(const QByteArray& data);
// Deepest key path accepted, in components.
constexpr int kMaxKeyDepth = 512;
// Normalises a key path: drops leading, trailing and doubled separators. Returns false when
// the path is not acceptable (more than kMaxKeyDepth components, or a component longer than
// 255 characters or holding a control character).
bool NormaliseKeyPath(const QString& path, QString* normalised);

// Parses REGEDIT4 text whose key lines start with rootName (for example
// "HKEY_CURRENT_USER"). Returns false, with a reason, when the text is not a hive file.
// An empty text is an empty hive.
bool ParseRegFile(const QByteArray& text, const QString& rootName, RegHiveData* hive,
                  QString* error = nullptr);

// Writes the hive as REGEDIT4 text that ParseRegFile reads back to the same hive.
QByteArray FormatRegFile(const RegHiveData& hive, const QString& rootName);

} // namespace platform
