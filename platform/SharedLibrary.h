// Loading a shared library at run time and looking up its exports.
#pragma once

#include <QString>

namespace platform {

class SharedLibrary {
public:
    SharedLibrary() = default;
    ~SharedLibrary() { Unload(); }
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // dlopen with RTLD_NOW | RTLD_LOCAL. A name without '/' is searched as the loader does.
    bool Load(const QString& path);
    // The export's address, or null.
    void* Symbol(const char* name) const;
    void Unload();
    bool IsLoaded() const { return m_handle != nullptr; }
    // The loader's last message, for diagnostics.
    QString ErrorText() const { return m_error; }

private:
    void* m_handle = nullptr;
    QString m_error;
};

} // namespace platform
