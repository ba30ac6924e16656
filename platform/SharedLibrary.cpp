#include "platform/SharedLibrary.h"

#include <QFile>

#include <dlfcn.h>

namespace platform {

namespace {
#if defined(__SANITIZE_ADDRESS__)
#define RASTELLE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RASTELLE_ASAN 1
#endif
#endif
#ifdef RASTELLE_ASAN
// The leak checker runs at exit and walks the thread-local data of every library still mapped;
// a library unloaded earlier (with the libraries it pulled in) leaves it stale pointers. In
// sanitizer builds a library therefore stays mapped after Unload.
constexpr int kExtraFlags = RTLD_NODELETE;
#else
constexpr int kExtraFlags = 0;
#endif
} // namespace

bool SharedLibrary::Load(const QString& path, Binding binding) {
    Unload();
    if (path.isEmpty()) {
        m_error = QStringLiteral("no library named");
        return false;
    }
    const int bind = binding == Binding::Now ? RTLD_NOW : RTLD_LAZY;
    m_handle = ::dlopen(QFile::encodeName(path).constData(), bind | RTLD_LOCAL | kExtraFlags);
    if (!m_handle) {
        const char* why = ::dlerror();
        m_error = why ? QString::fromLocal8Bit(why) : QString();
        return false;
    }
    m_error.clear();
    return true;
}

void* SharedLibrary::Symbol(const char* name) const {
    return m_handle ? ::dlsym(m_handle, name) : nullptr;
}

void SharedLibrary::Unload() {
    if (m_handle) {
        ::dlclose(m_handle);
        m_handle = nullptr;
    }
}

} // namespace platform
