#pragma once
// A shared library loaded at run time (dlopen/dlsym/dlclose).
#include <QString>

namespace platform {

class DynamicLibrary {
public:
    DynamicLibrary() = default;
    ~DynamicLibrary();
    DynamicLibrary(const DynamicLibrary &) = delete;
    DynamicLibrary &operator=(const DynamicLibrary &) = delete;

    // Loads the library by path, or by bare name from the system's library path.
    // Returns false and keeps the loader's message in errorString() on failure.
    bool load(const QString &pathOrName);
    bool isLoaded() const { return handle_ != nullptr; }
    void *symbol(const char *name) const;
    void unload();
    QString errorString() const { return error_; }

private:
    void *handle_ = nullptr;
    QString error_;
};

}  // namespace platform
