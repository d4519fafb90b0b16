#include "console/directory_lock.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "formats/streams.h"

namespace {

// The process that holds the flock of this directory, from the kernel's
// table: "1: FLOCK  ADVISORY  WRITE 4242 fe:00:131075 0 EOF". 0 if not found
// (the table lists waiters too, as "1: -> FLOCK ...": those do not match).
long lock_holder(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return 0;
    std::FILE* locks = std::fopen("/proc/locks", "r");
    if (!locks)
        return 0;
    long holder = 0;
    char line[256];
    while (holder == 0 && std::fgets(line, sizeof line, locks)) {
        long pid = 0;
        unsigned major_id = 0, minor_id = 0;
        unsigned long inode = 0;
        if (std::sscanf(line, "%*d: FLOCK %*s WRITE %ld %x:%x:%lu", &pid, &major_id, &minor_id, &inode) == 4 &&
            major_id == major(st.st_dev) && minor_id == minor(st.st_dev) && inode == st.st_ino)
            holder = pid;
    }
    std::fclose(locks);
    return holder;
}

}  // namespace

void hold_working_directory()
{
    static int fd = -1;
    if (fd >= 0)
        return;
    fd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    // A holder that ends between the refusal and the look into the table is
    // no longer there to name: try again before waiting without a name.
    long holder = 0;
    for (int attempt = 0; attempt < 100 && holder == 0; ++attempt) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK)
            return;
        holder = lock_holder(fd);
    }
    report_error("another fft16 run is writing its files in this directory (" +
                 (holder ? "process " + std::to_string(holder) : std::string("its process is not known")) +
                 "); waiting for it to finish");
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
}
