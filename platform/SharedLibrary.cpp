#include "SharedLibrary.h"

#include <QFile>

#include <dlfcn.h>

namespace platform {

bool SharedLibrary::Load(const QString& path) {
    Unload();
    if (path.isEmpty()) {
        m_error = QStringLiteral("no library named");
        return false;
    }
    m_handle = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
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
