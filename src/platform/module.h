#pragma once
// Shared modules of the program's own, loaded while it runs (dlopen): parts that need a large
// library are kept out of the start and loaded on their first use.
#include <string>

namespace platform {

class Module {
public:
    Module() = default;
    ~Module(); // unloads it (dlclose)
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;
    Module(Module&& other) noexcept;
    Module& operator=(Module&& other) noexcept;

    // Loads the module at hostPath with every symbol resolved now and none of them seen by
    // other modules (RTLD_NOW | RTLD_LOCAL). Only an absolute path is taken: a bare name
    // would be searched along the library path, a relative one from the current folder.
    // False with error() telling why; a module already open is unloaded first.
    bool open(const std::string& hostPath);
    bool isOpen() const { return handle_ != nullptr; }
    // The address of the symbol of that name in the module, or nullptr (error() says why).
    void* symbol(const char* name);
    // Why the last open or symbol failed; empty after a success.
    const std::string& error() const { return error_; }

private:
    void close();
    void* handle_ = nullptr;
    std::string error_;
};

// True when a regular file stands at hostPath (links followed).
bool isRegularFile(const std::string& hostPath);

} // namespace platform
