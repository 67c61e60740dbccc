/* A faulty disk to put a loop device over: a FUSE file system with one file,
 * disk.img, that claims SIZE-MIB but holds only REAL-MIB: an offset past the
 * real size lands on the offset modulo the real size, as on a counterfeit
 * stick whose capacity is faked. Writing "START LENGTH" (bytes, decimal) to
 * the file "fail" makes every later read that touches that range fail with
 * EIO, as a medium that goes bad after it was written; "0 0" heals it.
 *
 * usage: faultydisk SIZE-MIB REAL-MIB MOUNTPOINT [FUSE options]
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

static unsigned long long g_size, g_real;
static unsigned char *g_data;
static unsigned long long g_fail_start, g_fail_length;
static pthread_mutex_t g_mutex = PTHREAD_MUTEX_INITIALIZER;

static const char kDisk[] = "/disk.img";
static const char kFail[] = "/fail";

static int fd_getattr(const char *path, struct stat *st, struct fuse_file_info *fi) {
  (void)fi;
  memset(st, 0, sizeof *st);
  if (strcmp(path, "/") == 0) {
    st->st_mode = S_IFDIR | 0755;
    st->st_nlink = 2;
  } else if (strcmp(path, kDisk) == 0) {
    st->st_mode = S_IFREG | 0644;
    st->st_nlink = 1;
    st->st_size = (off_t)g_size;
  } else if (strcmp(path, kFail) == 0) {
    st->st_mode = S_IFREG | 0644;
    st->st_nlink = 1;
  } else {
    return -ENOENT;
  }
  return 0;
}

static int fd_readdir(const char *path, void *buffer, fuse_fill_dir_t fill, off_t offset, struct fuse_file_info *fi,
                      enum fuse_readdir_flags flags) {
  (void)offset;
  (void)fi;
  (void)flags;
  if (strcmp(path, "/") != 0) return -ENOENT;
  fill(buffer, ".", NULL, 0, 0);
  fill(buffer, "..", NULL, 0, 0);
  fill(buffer, kDisk + 1, NULL, 0, 0);
  fill(buffer, kFail + 1, NULL, 0, 0);
  return 0;
}

static int fd_open(const char *path, struct fuse_file_info *fi) {
  if (strcmp(path, kDisk) != 0 && strcmp(path, kFail) != 0) return -ENOENT;
  fi->direct_io = 1; /* nothing is served from the page cache */
  return 0;
}

static int fd_truncate(const char *path, off_t size, struct fuse_file_info *fi) {
  (void)size;
  (void)fi;
  return strcmp(path, kFail) == 0 ? 0 : -EACCES;
}

static int fd_read(const char *path, char *buffer, size_t size, off_t offset, struct fuse_file_info *fi) {
  (void)fi;
  if (strcmp(path, kDisk) != 0) return 0;
  unsigned long long at = (unsigned long long)offset;
  if (at >= g_size) return 0;
  if (at + size > g_size) size = (size_t)(g_size - at);
  pthread_mutex_lock(&g_mutex);
  int failed = g_fail_length > 0 && at < g_fail_start + g_fail_length && at + size > g_fail_start;
  if (!failed)
    for (size_t i = 0; i < size; ++i) buffer[i] = (char)g_data[(at + i) % g_real];
  pthread_mutex_unlock(&g_mutex);
  return failed ? -EIO : (int)size;
}

static int fd_write(const char *path, const char *buffer, size_t size, off_t offset, struct fuse_file_info *fi) {
  (void)fi;
  if (strcmp(path, kFail) == 0) {
    char text[64];
    size_t n = size < sizeof text - 1 ? size : sizeof text - 1;
    memcpy(text, buffer, n);
    text[n] = '\0';
    unsigned long long start = 0, length = 0;
    if (sscanf(text, "%llu %llu", &start, &length) != 2) return -EINVAL;
    pthread_mutex_lock(&g_mutex);
    g_fail_start = start;
    g_fail_length = length;
    pthread_mutex_unlock(&g_mutex);
    return (int)size;
  }
  if (strcmp(path, kDisk) != 0) return -EACCES;
  unsigned long long at = (unsigned long long)offset;
  if (at >= g_size) return -ENOSPC;
  if (at + size > g_size) size = (size_t)(g_size - at);
  pthread_mutex_lock(&g_mutex);
  for (size_t i = 0; i < size; ++i) g_data[(at + i) % g_real] = (unsigned char)buffer[i];
  pthread_mutex_unlock(&g_mutex);
  return (int)size;
}

static const struct fuse_operations kOperations = {
    .getattr = fd_getattr,
    .truncate = fd_truncate,
    .open = fd_open,
    .read = fd_read,
    .write = fd_write,
    .readdir = fd_readdir,
};

int main(int argc, char **argv) {
  if (argc < 4) {
    fprintf(stderr, "usage: %s SIZE-MIB REAL-MIB MOUNTPOINT [FUSE options]\n", argv[0]);
    return 2;
  }
  char *end = NULL;
  g_size = strtoull(argv[1], &end, 10) << 20;
  if (!end || *end || g_size == 0) {
    fprintf(stderr, "%s: bad size '%s'\n", argv[0], argv[1]);
    return 2;
  }
  g_real = strtoull(argv[2], &end, 10) << 20;
  if (!end || *end || g_real == 0 || g_real > g_size) {
    fprintf(stderr, "%s: bad real size '%s'\n", argv[0], argv[2]);
    return 2;
  }
  g_data = calloc(1, (size_t)g_real);
  if (!g_data) return 1;
  char **fuse_argv = calloc((size_t)argc, sizeof *fuse_argv);
  if (!fuse_argv) return 1;
  int fuse_argc = 0;
  fuse_argv[fuse_argc++] = argv[0];
  for (int i = 3; i < argc; ++i) fuse_argv[fuse_argc++] = argv[i];
  int rc = fuse_main(fuse_argc, fuse_argv, &kOperations, NULL);
  free(fuse_argv);
  return rc;
}
