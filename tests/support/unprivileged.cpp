// Runs a test program as a user without privileges, so that the permission checks that
// root passes always are really taken:
//     bf_unprivileged TEST-PROGRAM [ARGUMENTS...]
// As root it forks; the child drops every group and takes an unused user and group id
// with setresgid/setresuid, then runs a copy of the program (so that no folder on the way
// to the build needs to be open to that user) in a private temporary folder that is also
// its HOME and TMPDIR. Run by any other user, the program runs as it is.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ftw.h>
#include <grp.h>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// An id that no user and no group has.
bool unusedId(uid_t& id)
{
    for (uid_t candidate = 61000; candidate < 62000; ++candidate) {
        if (!getpwuid(candidate) && !getgrgid(static_cast<gid_t>(candidate))) {
            id = candidate;
            return true;
        }
    }
    return false;
}

bool copyProgram(const char* from, const std::string& to)
{
    FILE* in = std::fopen(from, "rb");
    if (!in)
        return false;
    FILE* out = std::fopen(to.c_str(), "wb");
    if (!out) {
        std::fclose(in);
        return false;
    }
    char buf[65536];
    size_t n;
    bool ok = true;
    while ((n = std::fread(buf, 1, sizeof buf, in)) > 0)
        ok = ok && std::fwrite(buf, 1, n, out) == n;
    ok = !std::ferror(in) && ok;
    std::fclose(in);
    ok = std::fclose(out) == 0 && ok;
    return ok && chmod(to.c_str(), 0755) == 0;
}

int removeOne(const char* path, const struct stat*, int, struct FTW*)
{
    return remove(path);
}

[[noreturn]] void runAsUser(uid_t id, const std::string& home, const std::string& program, char** argv)
{
    const gid_t gid = static_cast<gid_t>(id);
    if (setgroups(0, nullptr) != 0 || setresgid(gid, gid, gid) != 0 || setresuid(id, id, id) != 0) {
        std::perror("bf_unprivileged: dropping privileges");
        _exit(125);
    }
    if (setresuid(0, 0, 0) == 0 || geteuid() == 0) {
        std::fprintf(stderr, "bf_unprivileged: root could be taken back\n");
        _exit(125);
    }
    setenv("HOME", home.c_str(), 1);
    setenv("TMPDIR", home.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    if (chdir(home.c_str()) != 0) {
        std::perror("bf_unprivileged: chdir");
        _exit(125);
    }
    argv[0] = const_cast<char*>(program.c_str());
    execv(program.c_str(), argv);
    std::perror("bf_unprivileged: exec");
    _exit(125);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: bf_unprivileged TEST-PROGRAM [ARGUMENTS...]\n");
        return 2;
    }
    if (geteuid() != 0) {
        execv(argv[1], argv + 1);
        std::perror("bf_unprivileged: exec");
        return 125;
    }
    uid_t id = 0;
    if (!unusedId(id)) {
        std::fprintf(stderr, "bf_unprivileged: no unused user id\n");
        return 125;
    }
    char tmpl[] = "/tmp/bf-unprivileged-XXXXXX";
    if (!mkdtemp(tmpl)) {
        std::perror("bf_unprivileged: mkdtemp");
        return 125;
    }
    const std::string home = tmpl;
    const char* base = std::strrchr(argv[1], '/');
    const std::string program = home + "/" + (base ? base + 1 : argv[1]);
    int status = 125 << 8;
    if (!copyProgram(argv[1], program) || chown(home.c_str(), id, static_cast<gid_t>(id)) != 0) {
        std::perror("bf_unprivileged: preparing the folder");
    } else {
        std::printf("bf_unprivileged: running as user and group %u\n", static_cast<unsigned>(id));
        std::fflush(stdout);
        const pid_t child = fork();
        if (child == 0)
            runAsUser(id, home, program, argv + 1);
        if (child < 0)
            std::perror("bf_unprivileged: fork");
        else
            while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
    }
    nftw(home.c_str(), removeOne, 16, FTW_DEPTH | FTW_PHYS);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}
