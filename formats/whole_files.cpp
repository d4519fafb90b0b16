#include "formats/whole_files.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "formats/file_targets.h"

namespace {

// The temporaries that exist right now, for the signal handler: a fixed table
// that it can read without allocating. A run has at most three open at once
// (the two input trace files, or "cxk.dat" and the output file).
struct temp_slot {
    volatile std::sig_atomic_t used;
    int dir_fd;
    char name[NAME_MAX + 1];
};
temp_slot g_slots[8];

int claim_slot(int dir_fd, const std::string& name)
{
    if (name.size() > NAME_MAX)
        return -1;
    for (int k = 0; k < static_cast<int>(sizeof g_slots / sizeof g_slots[0]); ++k) {
        temp_slot& s = g_slots[k];
        if (s.used)
            continue;
        s.dir_fd = dir_fd;
        std::memcpy(s.name, name.c_str(), name.size() + 1);
        s.used = 1;  // last: the handler never sees a half-written entry
        return k;
    }
    return -1;
}

void release_slot(int& slot)
{
    if (slot >= 0)
        g_slots[slot].used = 0;
    slot = -1;
}

// Hidden, and unique to a process and file: ".cxk.dat.fft16-4242-0". A very
// long base name is cut so that the whole stays one path component.
std::string temp_name(const std::string& base, long pid, unsigned long counter)
{
    const std::string tail = ".fft16-" + std::to_string(pid) + "-" + std::to_string(counter);
    return "." + base.substr(0, NAME_MAX - 1 - tail.size()) + tail;
}

std::string temp_name(const std::string& base)
{
    static unsigned long counter = 0;
    return temp_name(base, ::getpid(), counter++);
}

// The process and counter of a name of temp_name's form for `base`, exactly
// (no leading zeros, the same cut of the base); false for any other name.
bool parse_temp_name(const std::string& name, const std::string& base, long& pid, unsigned long& counter)
{
    const std::size_t tail = name.rfind(".fft16-");
    if (tail == std::string::npos)
        return false;
    const char* at = name.c_str() + tail + 7;
    const char* end = name.c_str() + name.size();
    const auto digits = [&](unsigned long& v, char stop) {
        const char* from = at;
        v = 0;
        while (at < end && *at >= '0' && *at <= '9' && at - from < 10)
            v = v * 10 + static_cast<unsigned long>(*at++ - '0');
        return at > from && (at == end ? stop == '\0' : *at == stop);
    };
    unsigned long p = 0;
    if (!digits(p, '-') || p == 0 || p > INT_MAX)
        return false;
    ++at;
    if (!digits(counter, '\0'))
        return false;
    pid = static_cast<long>(p);
    return name == temp_name(base, pid, counter);
}

// Temporaries of the file `base` that runs left when they ended where no
// handler could remove them (SIGKILL, a power cut): those of temp_name's
// form whose process no longer exists. Another run's, alive, and any of a
// process this one may not signal are left alone, and so is anything that is
// not a regular file.
void remove_stale_temporaries(int dir_fd, const std::string& base)
{
    const int fd = ::openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return;
    }
    std::vector<std::string> stale;
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        long pid = 0;
        unsigned long counter = 0;
        struct stat st {};
        if (parse_temp_name(name, base, pid, counter) && pid != ::getpid() && ::kill(static_cast<pid_t>(pid), 0) != 0 &&
            errno == ESRCH && ::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
            stale.push_back(name);
    }
    ::closedir(dir);
    for (const std::string& name : stale)
        ::unlinkat(dir_fd, name.c_str(), 0);
}

// A redirected standard stream that is a regular file (fft16 >log with the
// output named /dev/stdout): renaming over it would leave the stream writing
// into a file that no name shows any more.
bool is_standard_stream(const file_target& t)
{
    for (int fd = 0; fd <= 2; ++fd) {
        struct stat st {};
        if (::fstat(fd, &st) == 0 && st.st_dev == t.dev && st.st_ino == t.ino)
            return true;
    }
    return false;
}

void close_fd(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

int plain_open(whole_file& f)
{
    errno = 0;
    f.file = std::fopen(f.name.c_str(), "w");
    return f.file ? 0 : (errno ? errno : EIO);
}

// No temporary: the file itself, truncated now that the writing begins.
int begin_in_place(whole_file& f)
{
    if (f.target_fd < 0)
        return plain_open(f);
    if (f.existed && ::ftruncate(f.target_fd, 0) != 0)
        return errno;
    f.file = ::fdopen(f.target_fd, "w");
    if (!f.file)
        return errno ? errno : EIO;
    f.target_fd = -1;  // the stream owns it now
    return 0;
}

// The temporary takes the replaced file's mode and owner. False when the
// owner cannot be kept: the file is then written in place, as it was before.
bool carry_over(int fd, const whole_file& f)
{
    if (!f.existed)
        return true;
    if ((f.was.st_uid != ::geteuid() || f.was.st_gid != ::getegid()) &&
        ::fchown(fd, f.was.st_uid, f.was.st_gid) != 0)
        return false;
    return ::fchmod(fd, f.was.st_mode & 07777) == 0;
}

}  // namespace

int prepare_whole_file(const std::string& name, bool create, whole_file& f)
{
    f.name = name;
    const file_target t = resolve_target(name);
    const bool replaceable = t.kind == target_kind::new_file ||
                             (t.kind == target_kind::regular && !is_standard_stream(t));
    if (replaceable)
        f.dir_fd = ::open(t.dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (f.dir_fd < 0)
        return plain_open(f);
    f.base = t.base;
    if (t.kind == target_kind::regular) {
        // Proves the file writable, as the plain open would; nothing is truncated.
        f.target_fd = ::openat(f.dir_fd, f.base.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        f.existed = true;
        f.was = t.st;
    } else if (create) {
        f.target_fd = ::openat(f.dir_fd, f.base.c_str(), O_WRONLY | O_CREAT | O_NOCTTY | O_CLOEXEC, 0666);
    } else {
        return 0;
    }
    if (f.target_fd < 0) {
        const int error = errno;
        close_fd(f.dir_fd);
        return error;
    }
    return 0;
}

int begin_whole_file(whole_file& f)
{
    if (f.file)
        return 0;  // a device or FIFO, opened by prepare_whole_file
    if (f.dir_fd < 0)
        return plain_open(f);
    remove_stale_temporaries(f.dir_fd, f.base);
    int fd = -1;
    int error = 0;
    // An interrupt between the temporary's creation and its entry in the
    // table would leave it behind: the two happen with the signals held.
    sigset_t held, before;
    sigemptyset(&held);
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&held, sig);
    ::pthread_sigmask(SIG_BLOCK, &held, &before);
    for (unsigned attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        f.temp = temp_name(f.base);
        fd = ::openat(f.dir_fd, f.temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
        error = fd < 0 ? errno : 0;
        if (fd < 0 && error != EEXIST)
            break;
    }
    if (fd >= 0)
        f.slot = claim_slot(f.dir_fd, f.temp);
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    // Only a directory that denies new files sends the writes into the file
    // itself; a full disk or a quota must not truncate the earlier file.
    if (fd < 0 && error != EACCES && error != EPERM) {
        f.temp.clear();
        return error;
    }
    if (fd >= 0) {
        if (f.slot >= 0 && carry_over(fd, f)) {
            f.file = ::fdopen(fd, "w");
            if (f.file)
                return 0;
        }
        ::close(fd);
        ::unlinkat(f.dir_fd, f.temp.c_str(), 0);
        release_slot(f.slot);
    }
    f.temp.clear();
    return begin_in_place(f);
}

int finish_whole_file(whole_file& f, int write_error)
{
    int error = write_error;
    if (f.file) {
        if (std::fflush(f.file) != 0 && !error)
            error = errno ? errno : EIO;
        if (std::ferror(f.file) && !error)
            error = EIO;
        if (std::fclose(f.file) != 0 && !error)
            error = errno ? errno : EIO;
        f.file = nullptr;
    }
    if (!f.temp.empty()) {
        if (!error && ::renameat(f.dir_fd, f.temp.c_str(), f.dir_fd, f.base.c_str()) != 0)
            error = errno;
        if (error)
            ::unlinkat(f.dir_fd, f.temp.c_str(), 0);
        release_slot(f.slot);
        f.temp.clear();
    }
    close_fd(f.target_fd);
    close_fd(f.dir_fd);
    return error;
}

void discard_whole_file(whole_file& f) { finish_whole_file(f, ECANCELED); }

bool write_whole_file(const std::string& path, const std::string& text, std::string& error)
{
    whole_file f;
    int err = prepare_whole_file(path, false, f);
    if (err == 0)
        err = begin_whole_file(f);
    if (err != 0) {
        discard_whole_file(f);
        error = "cannot create " + path + ": " + std::strerror(err);
        return false;
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), f.file) == text.size();
    err = finish_whole_file(f, written ? 0 : (errno ? errno : EIO));
    if (err != 0) {
        error = "cannot write " + path + ": " + std::strerror(err);
        return false;
    }
    return true;
}

void remove_temporaries()
{
    for (temp_slot& s : g_slots) {
        if (s.used) {
            ::unlinkat(s.dir_fd, s.name, 0);
            s.used = 0;
        }
    }
}

namespace {

// Made before any signal can come: the handler only writes it.
char g_interrupted[128];
std::size_t g_interrupted_size = 0;

void on_interrupt(int sig)
{
    remove_temporaries();
    if (g_interrupted_size && ::write(2, g_interrupted, g_interrupted_size) < 0) {
        // nowhere to say it: the status says it
    }
    ::_exit(128 + sig);
}

}  // namespace

void remove_temporaries_on_interrupt(const char* tool)
{
    if (tool) {
        const int n = std::snprintf(g_interrupted, sizeof g_interrupted,
                                    "%s: interrupted; a file it was writing is removed, any earlier one is as it was\n",
                                    tool);
        g_interrupted_size = n > 0 ? std::min(static_cast<std::size_t>(n), sizeof g_interrupted - 1) : 0;
    }
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction action {};
        struct sigaction before {};
        action.sa_handler = on_interrupt;
        sigemptyset(&action.sa_mask);
        sigaddset(&action.sa_mask, SIGINT);
        sigaddset(&action.sa_mask, SIGTERM);
        sigaddset(&action.sa_mask, SIGHUP);
        // nohup, or a background job of a script: what was ignored stays ignored.
        if (::sigaction(sig, nullptr, &before) == 0 && before.sa_handler == SIG_IGN)
            continue;
        ::sigaction(sig, &action, nullptr);
    }
}

void write_errors_instead_of_signals()
{
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
}
