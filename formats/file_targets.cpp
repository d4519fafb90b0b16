#include "formats/file_targets.h"

#include <cerrno>
#include <climits>
#include <unistd.h>

namespace {

// As many as the kernel follows before it gives up with ELOOP.
constexpr int max_symlinks = 40;

std::string dir_of(const std::string& path)
{
    const std::size_t k = path.find_last_of('/');
    if (k == std::string::npos)
        return ".";
    return k == 0 ? "/" : path.substr(0, k);
}

std::string base_of(const std::string& path)
{
    const std::size_t k = path.find_last_of('/');
    return k == std::string::npos ? path : path.substr(k + 1);
}

// Follows the last component through every symlink; `end` is the first path
// that is not one (it may not exist: a dangling link is written through to
// the file it names, as an open for writing does). False on a loop.
bool follow_links(const std::string& name, std::string& end)
{
    std::string path = name;
    std::string link(PATH_MAX, '\0');
    for (int hops = 0; hops <= max_symlinks; ++hops) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            end = path;
            return true;
        }
        const ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
        if (n <= 0 || static_cast<std::size_t>(n) >= link.size())
            return false;
        const std::string to(link.data(), static_cast<std::size_t>(n));
        path = to[0] == '/' ? to : dir_of(path) + "/" + to;
    }
    return false;
}

file_target unreachable(int error)
{
    file_target t;
    t.kind = target_kind::unreachable;
    t.error = error ? error : ENOENT;
    return t;
}

void take_stat(file_target& t, const struct stat& st)
{
    t.st = st;
    t.dev = st.st_dev;
    t.ino = st.st_ino;
    t.kind = S_ISDIR(st.st_mode) ? target_kind::directory
             : S_ISREG(st.st_mode) ? target_kind::regular
                                   : target_kind::special;
}

}  // namespace

file_target resolve_target(const std::string& name)
{
    if (name.empty())
        return unreachable(ENOENT);
    file_target t;
    struct stat st {};
    if (::stat(name.c_str(), &st) == 0) {
        take_stat(t, st);
        if (t.kind != target_kind::regular)
            return t;
        // The directory the file really lives in, for a temporary beside it.
        // A /proc link to an open or deleted file names no such place: such a
        // file is written where it is, like a device.
        std::string end;
        struct stat at {};
        if (!follow_links(name, end) || ::lstat(end.c_str(), &at) != 0 || at.st_dev != st.st_dev ||
            at.st_ino != st.st_ino) {
            t.kind = target_kind::special;
            return t;
        }
        t.dir = dir_of(end);
        t.base = base_of(end);
        return t;
    }
    if (errno != ENOENT)
        return unreachable(errno);
    std::string end;
    if (!follow_links(name, end))
        return unreachable(ELOOP);
    t.base = base_of(end);
    t.dir = dir_of(end);
    if (t.base.empty() || t.base == "." || t.base == "..")
        return unreachable(EISDIR);
    struct stat dir_st {};
    if (::stat(t.dir.c_str(), &dir_st) != 0)
        return unreachable(errno);
    if (!S_ISDIR(dir_st.st_mode))
        return unreachable(ENOTDIR);
    t.kind = target_kind::new_file;
    t.dev = dir_st.st_dev;
    t.ino = dir_st.st_ino;
    return t;
}

file_target target_of_open_file(int fd)
{
    file_target t;
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return unreachable(errno);
    take_stat(t, st);
    return t;
}

bool same_file(const file_target& a, const file_target& b)
{
    if (a.kind == target_kind::regular && b.kind == target_kind::regular)
        return a.dev == b.dev && a.ino == b.ino;
    if (a.kind == target_kind::new_file && b.kind == target_kind::new_file)
        return a.dev == b.dev && a.ino == b.ino && a.base == b.base;
    return false;
}
