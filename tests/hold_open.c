/* A test seam for races, loaded into gbbig with LD_PRELOAD: when gbbig opens a name whose last
 * part is $GBBIG_HOLD_NAME for the $GBBIG_HOLD_AT-th time (1 when unset), the call waits until
 * the test has changed the tree: it writes a byte to the FIFO $GBBIG_HOLD_DIR/ready, reads one
 * from $GBBIG_HOLD_DIR/go, and only then opens.  Nothing in gbbig knows of it. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static int seen;

static void Hold(const char* path) {
  const char* name = getenv("GBBIG_HOLD_NAME");
  const char* dir = getenv("GBBIG_HOLD_DIR");
  if (name == NULL || dir == NULL || path == NULL) return;
  const char* slash = strrchr(path, '/');
  if (strcmp(slash ? slash + 1 : path, name) != 0) return;
  const char* at = getenv("GBBIG_HOLD_AT");
  pthread_mutex_lock(&lock);
  const int mine = ++seen == (at ? atoi(at) : 1);
  pthread_mutex_unlock(&lock);
  if (!mine) return;
  char fifo[4096];
  char byte = 'x';
  strcpy(fifo, dir);
  strcat(fifo, "/ready");
  int fd = (int)syscall(SYS_openat, AT_FDCWD, fifo, O_WRONLY | O_CLOEXEC);
  if (fd >= 0 && write(fd, &byte, 1) == 1) close(fd);
  strcpy(fifo, dir);
  strcat(fifo, "/go");
  fd = (int)syscall(SYS_openat, AT_FDCWD, fifo, O_RDONLY | O_CLOEXEC);
  if (fd >= 0 && read(fd, &byte, 1) >= 0) close(fd);
}

static mode_t ModeOf(int flags, va_list ap) {
  return (flags & (O_CREAT | O_TMPFILE)) ? va_arg(ap, mode_t) : 0;
}

#define FORWARD_OPENAT(fn)                                                   \
  int fn(int dirfd, const char* path, int flags, ...) {                      \
    va_list ap;                                                              \
    va_start(ap, flags);                                                     \
    const mode_t mode = ModeOf(flags, ap);                                   \
    va_end(ap);                                                              \
    Hold(path);                                                              \
    return (int)syscall(SYS_openat, dirfd, path, flags, mode);               \
  }
#define FORWARD_OPEN(fn)                                                     \
  int fn(const char* path, int flags, ...) {                                 \
    va_list ap;                                                              \
    va_start(ap, flags);                                                     \
    const mode_t mode = ModeOf(flags, ap);                                   \
    va_end(ap);                                                              \
    Hold(path);                                                              \
    return (int)syscall(SYS_openat, AT_FDCWD, path, flags, mode);            \
  }

/* The fortified forms, which a call whose flags are not constant takes; they never create. */
#define FORWARD_OPENAT_2(fn)                                                 \
  int fn(int dirfd, const char* path, int flags) {                           \
    Hold(path);                                                              \
    return (int)syscall(SYS_openat, dirfd, path, flags, 0);                  \
  }
#define FORWARD_OPEN_2(fn)                                                   \
  int fn(const char* path, int flags) {                                      \
    Hold(path);                                                              \
    return (int)syscall(SYS_openat, AT_FDCWD, path, flags, 0);               \
  }

FORWARD_OPENAT(openat)
FORWARD_OPENAT(openat64)
FORWARD_OPEN(open)
FORWARD_OPEN(open64)
FORWARD_OPENAT_2(__openat_2)
FORWARD_OPENAT_2(__openat64_2)
FORWARD_OPEN_2(__open_2)
FORWARD_OPEN_2(__open64_2)
