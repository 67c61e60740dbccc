/* A slow disk to put a loop device over: a FUSE file system with one file,
 * disk.img, whose reads each wait DELAY-MS milliseconds (a failing disk, a
 * USB hard disk spinning up) or, with "hold", wait until the file "hold" is
 * removed (a disk that hangs). The file "reads" tells how many reads of
 * disk.img have begun and ended ("begun N ended M"), so a test can see
 * whether a disk was read at all. disk.img reads as zeros; what is written to
 * it is dropped (a loop device over it can be attached for writing).
 *
 * usage: slowdisk SIZE-MIB DELAY-MS [hold] MOUNTPOINT [FUSE options]
 * Returns once the file system is mounted (it goes on in the background);
 * unmount it to end it. */
#define FUSE_USE_VERSION 31
#include <errno.h>
#include <fcntl.h>
#include <fuse.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>

static unsigned long long g_size;
static long g_delay_ms;
static int g_hold;
static unsigned long long g_begun, g_ended;
static pthread_mutex_t g_mutex = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t g_released = PTHREAD_COND_INITIALIZER;

static const char kDisk[] = "/disk.img";
static const char kReads[] = "/reads";
static const char kHold[] = "/hold";

static int reads_text(char *buffer, size_t size) {
  pthread_mutex_lock(&g_mutex);
  int n = snprintf(buffer, size, "begun %llu ended %llu\n", g_begun, g_ended);
  pthread_mutex_unlock(&g_mutex);
  return n;
}

static int hold_active(void) {
  pthread_mutex_lock(&g_mutex);
  int held = g_hold;
  pthread_mutex_unlock(&g_mutex);
  return held;
}

static int sd_getattr(const char *path, struct stat *st, struct fuse_file_info *fi) {
  (void)fi;
  memset(st, 0, sizeof *st);
  if (strcmp(path, "/") == 0) {
    st->st_mode = S_IFDIR | 0755;
    st->st_nlink = 2;
  } else if (strcmp(path, kDisk) == 0) {
    st->st_mode = S_IFREG | 0644;
    st->st_nlink = 1;
    st->st_size = (off_t)g_size;
  } else if (strcmp(path, kReads) == 0) {
    char text[96];
    st->st_mode = S_IFREG | 0444;
    st->st_nlink = 1;
    st->st_size = reads_text(text, sizeof text);
  } else if (strcmp(path, kHold) == 0 && hold_active()) {
    st->st_mode = S_IFREG | 0644;
    st->st_nlink = 1;
  } else {
    return -ENOENT;
  }
  return 0;
}

static int sd_readdir(const char *path, void *buffer, fuse_fill_dir_t fill, off_t offset, struct fuse_file_info *fi,
                      enum fuse_readdir_flags flags) {
  (void)offset;
  (void)fi;
  (void)flags;
  if (strcmp(path, "/") != 0) return -ENOENT;
  fill(buffer, ".", NULL, 0, 0);
  fill(buffer, "..", NULL, 0, 0);
  fill(buffer, kDisk + 1, NULL, 0, 0);
  fill(buffer, kReads + 1, NULL, 0, 0);
  if (hold_active()) fill(buffer, kHold + 1, NULL, 0, 0);
  return 0;
}

static int sd_open(const char *path, struct fuse_file_info *fi) {
  if (strcmp(path, kDisk) != 0 && strcmp(path, kReads) != 0 && !(strcmp(path, kHold) == 0 && hold_active()))
    return -ENOENT;
  if ((fi->flags & O_ACCMODE) != O_RDONLY && strcmp(path, kDisk) != 0) return -EACCES;
  /* Every read comes here: nothing is served from the page cache. */
  fi->direct_io = 1;
  return 0;
}

static int sd_read(const char *path, char *buffer, size_t size, off_t offset, struct fuse_file_info *fi) {
  (void)fi;
  if (strcmp(path, kReads) == 0) {
    char text[96];
    int n = reads_text(text, sizeof text);
    if (offset >= n) return 0;
    if ((size_t)(n - offset) < size) size = (size_t)(n - offset);
    memcpy(buffer, text + offset, size);
    return (int)size;
  }
  if (strcmp(path, kDisk) != 0) return 0;
  pthread_mutex_lock(&g_mutex);
  ++g_begun;
  while (g_hold) pthread_cond_wait(&g_released, &g_mutex);
  pthread_mutex_unlock(&g_mutex);
  if (g_delay_ms > 0) {
    struct timespec wait = {g_delay_ms / 1000, (g_delay_ms % 1000) * 1000000L};
    while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
    }
  }
  size_t n = 0;
  if ((unsigned long long)offset < g_size) {
    n = size;
    if ((unsigned long long)offset + n > g_size) n = (size_t)(g_size - (unsigned long long)offset);
    memset(buffer, 0, n);
  }
  pthread_mutex_lock(&g_mutex);
  ++g_ended;
  pthread_mutex_unlock(&g_mutex);
  return (int)n;
}

static int sd_write(const char *path, const char *buffer, size_t size, off_t offset, struct fuse_file_info *fi) {
  (void)buffer;
  (void)fi;
  if (strcmp(path, kDisk) != 0) return -EACCES;
  if ((unsigned long long)offset >= g_size) return -ENOSPC;
  if ((unsigned long long)offset + size > g_size) size = (size_t)(g_size - (unsigned long long)offset);
  return (int)size;
}

static int sd_unlink(const char *path) {
  if (strcmp(path, kHold) != 0 || !hold_active()) return -EACCES;
  pthread_mutex_lock(&g_mutex);
  g_hold = 0;
  pthread_cond_broadcast(&g_released);
  pthread_mutex_unlock(&g_mutex);
  return 0;
}

static const struct fuse_operations kOperations = {
    .getattr = sd_getattr,
    .unlink = sd_unlink,
    .open = sd_open,
    .read = sd_read,
    .write = sd_write,
    .readdir = sd_readdir,
};

int main(int argc, char **argv) {
  if (argc < 4) {
    fprintf(stderr, "usage: %s SIZE-MIB DELAY-MS [hold] MOUNTPOINT [FUSE options]\n", argv[0]);
    return 2;
  }
  char *end = NULL;
  g_size = strtoull(argv[1], &end, 10) << 20;
  if (!end || *end || g_size == 0) {
    fprintf(stderr, "%s: bad size '%s'\n", argv[0], argv[1]);
    return 2;
  }
  g_delay_ms = strtol(argv[2], &end, 10);
  if (!end || *end || g_delay_ms < 0) {
    fprintf(stderr, "%s: bad delay '%s'\n", argv[0], argv[2]);
    return 2;
  }
  int next = 3;
  if (strcmp(argv[next], "hold") == 0) {
    g_hold = 1;
    ++next;
  }
  if (next >= argc) {
    fprintf(stderr, "%s: no mount point\n", argv[0]);
    return 2;
  }
  /* fuse_main sees the program, the mount point and the FUSE options. */
  char **fuse_argv = calloc((size_t)(argc - next + 2), sizeof *fuse_argv);
  if (!fuse_argv) return 1;
  int fuse_argc = 0;
  fuse_argv[fuse_argc++] = argv[0];
  for (int i = next; i < argc; ++i) fuse_argv[fuse_argc++] = argv[i];
  int rc = fuse_main(fuse_argc, fuse_argv, &kOperations, NULL);
  free(fuse_argv);
  return rc;
}
