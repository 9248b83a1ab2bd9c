/*
 * Owns one dlopen handle. load closes the former library first, so a failed load leaves none
 * loaded; addresses from symbol() must not be used once their library is unloaded.
 */
#include "dynamiclibrary.h"

#include <QFile>
#include <dlfcn.h>

namespace platform {

DynamicLibrary::~DynamicLibrary()
{
    unload();
}

bool DynamicLibrary::load(const QString &pathOrName)
{
    unload();
    // Clears any older message, so that the one read below belongs to this dlopen.
    dlerror();
    handle_ = ::dlopen(QFile::encodeName(pathOrName).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char *message = dlerror();
        error_ = message ? QString::fromLocal8Bit(message) : QStringLiteral("unknown error");
        return false;
    }
    error_.clear();
    return true;
}

void *DynamicLibrary::symbol(const char *name) const
{
    return handle_ ? ::dlsym(handle_, name) : nullptr;
}

void DynamicLibrary::unload()
{
    if (handle_) {
        ::dlclose(handle_);
        handle_ = nullptr;
    }
}

}  // namespace platform
