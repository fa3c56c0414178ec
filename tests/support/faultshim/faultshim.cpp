// A store fault at the system-call level, for tests: loaded into a test
// program with LD_PRELOAD, it stands in front of the C library's write() and
// lets the test make the writes into chosen files fail as a full or failing
// disk makes them fail. Disarmed it passes every write straight on.
//
//   tev_fault_arm(match, error, passBytes): every write into a file whose
//   path contains match is hit from now on. With passBytes >= 0 the first
//   such write writes that many bytes only (a short write) and the later ones
//   fail with error; with passBytes < 0 they all fail with error. error 0:
//   the writes after the short one go through.
//   tev_fault_disarm(): the disk works again.
//   tev_fault_hits(): the writes hit since the last arming.
#include <dlfcn.h>
#include <errno.h>
#include <limits.h>
#include <pthread.h>
#include <atomic>
#include <stdio.h>
#include <string.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

typedef ssize_t (*WriteFn)(int, const void*, size_t);
typedef ssize_t (*WritevFn)(int, const struct iovec*, int);

static std::atomic<int> armed{0};
static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static char pattern[PATH_MAX];
static int failure;
static long pass;
static long hits;

extern "C" __attribute__((visibility("default"))) void tev_fault_arm(const char* match, int error, long passBytes)
{
    pthread_mutex_lock(&lock);
    snprintf(pattern, sizeof pattern, "%s", match);
    failure = error;
    pass = passBytes;
    hits = 0;
    armed.store(1);
    pthread_mutex_unlock(&lock);
}

extern "C" __attribute__((visibility("default"))) void tev_fault_disarm(void)
{
    armed.store(0);
}

extern "C" __attribute__((visibility("default"))) long tev_fault_hits(void)
{
    pthread_mutex_lock(&lock);
    const long n = hits;
    pthread_mutex_unlock(&lock);
    return n;
}

// -1: not hit; otherwise the bytes to let through (0 and errno set: fail).
static long decide(int fd, size_t count, int* error)
{
    if (!armed.load())
        return -1;
    char link[64];
    char path[PATH_MAX];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, path, sizeof path - 1);
    if (n <= 0)
        return -1;
    path[n] = '\0';
    long result = -1;
    pthread_mutex_lock(&lock);
    if (armed.load() && strstr(path, pattern)) {
        ++hits;
        if (pass >= 0) {
            result = size_t(pass) < count ? pass : long(count);
            pass = -1;
            if (failure == 0)
                armed.store(0);
        } else {
            result = 0;
            *error = failure;
        }
    }
    pthread_mutex_unlock(&lock);
    return result;
}

extern "C" __attribute__((visibility("default"))) ssize_t write(int fd, const void* buf, size_t count)
{
    static WriteFn real;
    if (!real)
        real = (WriteFn)dlsym(RTLD_NEXT, "write");
    int error = 0;
    const long let = decide(fd, count, &error);
    if (let < 0)
        return real(fd, buf, count);
    if (let == 0 && error != 0) {
        errno = error;
        return -1;
    }
    return real(fd, buf, (size_t)let);
}

extern "C" __attribute__((visibility("default"))) ssize_t writev(int fd, const struct iovec* iov, int iovcnt)
{
    static WritevFn real;
    if (!real)
        real = (WritevFn)dlsym(RTLD_NEXT, "writev");
    int error = 0;
    size_t total = 0;
    for (int i = 0; i < iovcnt; ++i)
        total += iov[i].iov_len;
    const long let = decide(fd, total, &error);
    if (let < 0)
        return real(fd, iov, iovcnt);
    if (let == 0 && error != 0) {
        errno = error;
        return -1;
    }
    // A short writev: the first bytes of the first buffers.
    struct iovec part[64];
    int parts = 0;
    size_t left = (size_t)let;
    for (int i = 0; i < iovcnt && parts < 64 && left > 0; ++i) {
        part[parts].iov_base = iov[i].iov_base;
        part[parts].iov_len = iov[i].iov_len < left ? iov[i].iov_len : left;
        left -= part[parts].iov_len;
        ++parts;
    }
    return parts == 0 ? 0 : real(fd, part, parts);
}
