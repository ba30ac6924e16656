// A folder of a run's own beside the destination (same file system, so its files can be renamed
// into place in one step), locked while the run lives. A run killed outright leaves its folder;
// a later run removes it once nobody holds its lock.
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// Calls visit with the name of every entry of the folder open as folder, but "." and "..". Reads
// through a descriptor of its own, so the folder's descriptor keeps its reading position.
void ForEachEntry(int folder, const std::function<void(const char* name)>& visit);

class PrivateFolder {
public:
    PrivateFolder() = default;
    ~PrivateFolder();
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;

    // Makes and locks the folder inside the folder open as parent. False with the reason in why.
    bool Create(int parent, QString* why);
    // Removes the folder and everything in it.
    void Remove();

    int fd() const { return m_fd; }
    QByteArray name() const { return m_name; }

    // The names these folders have: ".rastelle-" and six letters or digits.
    static bool IsPrivateName(const char* name);
    // Removes every private folder in parent that no run holds.
    static void RemoveAbandoned(int parent);

private:
    int m_parent = -1;
    int m_fd = -1;
    QByteArray m_name;
};
