/* Loaded into every program of the stand-in terminal (its /etc/ld.so.preload):
 * a command the terminal does not have is recorded in /peer/refused.log, one
 * name a line, whichever program asked for it, and fails as before.
 *
 * - A program that starts another (env, find -exec, xargs, tar, ...) through
 *   the exec family or posix_spawn: a start that fails because no such
 *   program exists (ENOENT) records the name asked for (its last path
 *   element). bash itself starts only what it found, or a path it was given.
 * - dash (the terminal's sh: sh -c, system(), popen(), awk's system()) looks
 *   a command up before it starts it, and says "<name>: not found" on its
 *   error stream when there is none: that line records the name. Its exec
 *   builtin tries every PATH folder in turn, so its failed starts are not
 *   counted; its message is.
 * - bash's own lookups are recorded by its command_not_found_handle (the
 *   gate hands it to every bash). Its exec builtin looks the name up
 *   itself and calls neither that nor an exec function when there is none:
 *   its message "exec: <name>: not found" records the name.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

extern char** environ;

typedef int (*execve_fn)(const char*, char* const[], char* const[]);
typedef int (*execvpe_fn)(const char*, char* const[], char* const[]);
typedef int (*spawn_fn)(pid_t*, const char*, const posix_spawn_file_actions_t*, const posix_spawnattr_t*, char* const[],
                        char* const[]);
typedef ssize_t (*write_fn)(int, const void*, size_t);
typedef int (*vfprintf_chk_fn)(FILE*, int, const char*, va_list);

static execve_fn next_execve;
static execvpe_fn next_execvpe;
static spawn_fn next_posix_spawn;
static spawn_fn next_posix_spawnp;
static write_fn next_write;
static vfprintf_chk_fn next_vfprintf_chk;
static int in_dash;
static int in_bash;

static void resolve(void) {
  next_execve = (execve_fn)dlsym(RTLD_NEXT, "execve");
  next_execvpe = (execvpe_fn)dlsym(RTLD_NEXT, "execvpe");
  next_posix_spawn = (spawn_fn)dlsym(RTLD_NEXT, "posix_spawn");
  next_posix_spawnp = (spawn_fn)dlsym(RTLD_NEXT, "posix_spawnp");
  next_write = (write_fn)dlsym(RTLD_NEXT, "write");
  next_vfprintf_chk = (vfprintf_chk_fn)dlsym(RTLD_NEXT, "__vfprintf_chk");
}

__attribute__((constructor)) static void start(void) {
  resolve();
  char exe[4096];
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n > 0) {
    exe[n] = '\0';
    const char* base = strrchr(exe, '/');
    base = base ? base + 1 : exe;
    in_dash = strcmp(base, "dash") == 0 || strcmp(base, "sh") == 0;
    in_bash = strcmp(base, "bash") == 0;
  }
}

/* Appends the last path element of name[0..length) as one line. */
static void record(const char* name, size_t length) {
  const int saved = errno;
  const char* base = name;
  for (size_t i = 0; i < length; ++i)
    if (name[i] == '/') base = name + i + 1;
  length -= (size_t)(base - name);
  if (length > 0) {
    char line[1024];
    if (length > sizeof line - 1) length = sizeof line - 1;
    for (size_t i = 0; i < length; ++i) line[i] = base[i] == '\n' ? '?' : base[i];
    line[length] = '\n';
    const int fd = open("/peer/refused.log", O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
    if (fd >= 0) {
      if (syscall(SYS_write, fd, line, length + 1) < 0) {
      }
      close(fd);
    }
  }
  errno = saved;
}

static void record_failed_start(const char* name, int error) {
  if (error == ENOENT && !in_dash && name != NULL) record(name, strlen(name));
}

int execve(const char* path, char* const argv[], char* const envp[]) {
  if (next_execve == NULL) resolve();
  const int rc = next_execve(path, argv, envp);
  record_failed_start(path, errno);
  return rc;
}

int execv(const char* path, char* const argv[]) { return execve(path, argv, environ); }

int execvpe(const char* file, char* const argv[], char* const envp[]) {
  if (next_execvpe == NULL) resolve();
  const int rc = next_execvpe(file, argv, envp);
  record_failed_start(file, errno);
  return rc;
}

int execvp(const char* file, char* const argv[]) { return execvpe(file, argv, environ); }

/* The argument list of execl, execle and execlp as a vector. */
#define LIST_TO_VECTOR(first, ap, argv)      \
  size_t count = 1;                          \
  va_start(ap, first);                       \
  while (va_arg(ap, char*) != NULL) ++count; \
  va_end(ap);                                \
  char* argv[count + 1];                     \
  va_start(ap, first);                       \
  argv[0] = (char*)first;                    \
  for (size_t i = 1; i <= count; ++i) argv[i] = va_arg(ap, char*);

int execl(const char* path, const char* arg, ...) {
  va_list ap;
  LIST_TO_VECTOR(arg, ap, argv)
  va_end(ap);
  return execve(path, argv, environ);
}

int execlp(const char* file, const char* arg, ...) {
  va_list ap;
  LIST_TO_VECTOR(arg, ap, argv)
  va_end(ap);
  return execvpe(file, argv, environ);
}

int execle(const char* path, const char* arg, ...) {
  va_list ap;
  LIST_TO_VECTOR(arg, ap, argv)
  char* const* envp = va_arg(ap, char* const*);
  va_end(ap);
  return execve(path, argv, envp);
}

int posix_spawn(pid_t* pid, const char* path, const posix_spawn_file_actions_t* actions,
                const posix_spawnattr_t* attributes, char* const argv[], char* const envp[]) {
  if (next_posix_spawn == NULL) resolve();
  const int rc = next_posix_spawn(pid, path, actions, attributes, argv, envp);
  record_failed_start(path, rc);
  return rc;
}

int posix_spawnp(pid_t* pid, const char* file, const posix_spawn_file_actions_t* actions,
                 const posix_spawnattr_t* attributes, char* const argv[], char* const envp[]) {
  if (next_posix_spawnp == NULL) resolve();
  const int rc = next_posix_spawnp(pid, file, actions, attributes, argv, envp);
  record_failed_start(file, rc);
  return rc;
}

/* dash writes "<name>: not found" on its own, between its prefix
 * ("sh: 1: ") and the end of the line. */
ssize_t write(int fd, const void* buffer, size_t count) {
  if (next_write == NULL) resolve();
  static const char kNotFound[] = ": not found";
  const size_t tail = sizeof kNotFound - 1;
  if (in_dash && fd == 2 && count > tail && memcmp((const char*)buffer + count - tail, kNotFound, tail) == 0)
    record((const char*)buffer, count - tail);
  return next_write(fd, buffer, count);
}

/* bash's builtins say what went wrong on stderr through one helper: the
 * shell's name and the builtin's, each written as "%s: ", then the message.
 * exec's "%s: not found" names the command it could not start; type and
 * hash say the same of a name they only looked for, so the builtin's name,
 * the last "%s: " before the message, tells them apart. (bash is built with
 * the checked printf family; these are the calls it makes.) */
static int exec_speaks;

int __vfprintf_chk(FILE* stream, int flag, const char* format, va_list ap) {
  if (next_vfprintf_chk == NULL) resolve();
  if (in_bash && stream == stderr) {
    if (exec_speaks && strcmp(format, "%s: not found") == 0) {
      va_list copy;
      va_copy(copy, ap);
      const char* name = va_arg(copy, const char*);
      if (name != NULL) record(name, strlen(name));
      va_end(copy);
    }
    exec_speaks = 0;
  }
  return next_vfprintf_chk(stream, flag, format, ap);
}

int __fprintf_chk(FILE* stream, int flag, const char* format, ...) {
  if (next_vfprintf_chk == NULL) resolve();
  va_list ap;
  va_start(ap, format);
  int speaks = 0;
  if (in_bash && stream == stderr && strcmp(format, "%s: ") == 0) {
    va_list copy;
    va_copy(copy, ap);
    const char* word = va_arg(copy, const char*);
    speaks = word != NULL && strcmp(word, "exec") == 0;
    va_end(copy);
  }
  const int rc = next_vfprintf_chk(stream, flag, format, ap);
  va_end(ap);
  if (in_bash && stream == stderr && strcmp(format, "%s: ") == 0) exec_speaks = speaks;
  return rc;
}
