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

    // How the library's own calls into other libraries are bound. Now binds them all at the load,
    // so that a library missing one fails to load. Lazy binds each at its first call, as for a
    // program linked against the library: the load is quicker, and a missing one fails when called.
    enum class Binding { Now, Lazy };

    // dlopen with RTLD_LOCAL. A name without '/' is searched as the loader does. Loading a library
    // that is loaded already binds nothing anew.
    bool Load(const QString& path, Binding binding = Binding::Now);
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
