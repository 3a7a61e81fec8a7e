#include "platform/module.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform {

namespace {

std::string lastDlError(const char* fallback)
{
    const char* text = dlerror();
    return text ? text : fallback;
}

// Reads exactly n bytes at offset; false at the end of the file or on an error.
bool readFully(int fd, void* buf, size_t n, off_t offset)
{
    auto* p = static_cast<unsigned char*>(buf);
    while (n > 0) {
        const ssize_t got = pread(fd, p, n, offset);
        if (got <= 0)
            return false;
        p += got;
        n -= static_cast<size_t>(got);
        offset += got;
    }
    return true;
}

struct Fd {
    int fd;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// The loader maps the file's segments as its program headers say, and touching a page that
// lies beyond the end of a cut-off file would stop the program (SIGBUS). So a module is only
// handed to it when it is an ELF shared object of this machine whose headers and loaded
// segments all lie inside the file. Empty when it is, else why not.
std::string elfProblem(const std::string& hostPath)
{
    const Fd f{::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY)};
    if (f.fd < 0)
        return hostPath + ": " + std::strerror(errno);
    struct stat st {};
    if (fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode))
        return hostPath + ": not a regular file";
    const auto size = static_cast<uint64_t>(st.st_size);
    ElfW(Ehdr) eh{};
    if (!readFully(f.fd, &eh, sizeof eh, 0) || std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0)
        return hostPath + ": not an ELF file";
    if (eh.e_type != ET_DYN || eh.e_phentsize != sizeof(ElfW(Phdr)) || eh.e_phnum == 0)
        return hostPath + ": not a shared object of this machine";
    const uint64_t phEnd = uint64_t(eh.e_phoff) + uint64_t(eh.e_phnum) * sizeof(ElfW(Phdr));
    if (eh.e_phoff > size || phEnd > size)
        return hostPath + ": cut off";
    for (unsigned i = 0; i < eh.e_phnum; ++i) {
        ElfW(Phdr) ph{};
        if (!readFully(f.fd, &ph, sizeof ph, static_cast<off_t>(eh.e_phoff + i * sizeof ph)))
            return hostPath + ": cut off";
        if (ph.p_type != PT_LOAD && ph.p_type != PT_DYNAMIC)
            continue;
        if (ph.p_offset > size || ph.p_filesz > size - ph.p_offset)
            return hostPath + ": cut off";
    }
    return {};
}

} // namespace

Module::~Module()
{
    close();
}

Module::Module(Module&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), error_(std::move(other.error_))
{
}

Module& Module::operator=(Module&& other) noexcept
{
    if (this != &other) {
        close();
        handle_ = std::exchange(other.handle_, nullptr);
        error_ = std::move(other.error_);
    }
    return *this;
}

void Module::close()
{
    if (handle_)
        dlclose(handle_);
    handle_ = nullptr;
}

bool Module::open(const std::string& hostPath)
{
    close();
    if (hostPath.empty() || hostPath.front() != '/') {
        error_ = "not an absolute path: " + hostPath;
        return false;
    }
    error_ = elfProblem(hostPath);
    if (!error_.empty())
        return false;
    dlerror(); // forget an older message
    // Kept mapped after close: the libraries a module brings keep buffers of their own for the
    // life of the process, which would dangle (and show as leaks) once their code is unmapped.
    handle_ = dlopen(hostPath.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!handle_) {
        error_ = lastDlError("cannot load the module");
        return false;
    }
    error_.clear();
    return true;
}

void* Module::symbol(const char* name)
{
    if (!handle_) {
        error_ = "no module loaded";
        return nullptr;
    }
    dlerror();
    void* address = dlsym(handle_, name);
    if (!address) {
        error_ = lastDlError("symbol is null");
        return nullptr;
    }
    error_.clear();
    return address;
}

bool isRegularFile(const std::string& hostPath)
{
    struct stat st {};
    return stat(hostPath.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace platform
