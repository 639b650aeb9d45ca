/* Runs a program with its standard input a pipe that `cat FILE` fills, as
 * `cat FILE | PROGRAM ARGS...` would, but without a shell, so that a
 * benchmark tool that times this helper times the pipeline and not a
 * shell's start-up.
 *
 *   from_pipe FILE PROGRAM [ARGS...]
 *
 * cat is started first; this process then becomes PROGRAM, so the
 * pipeline ends when PROGRAM does (cat has closed the pipe by then, or
 * PROGRAM stopped reading early). Exits 127 when either cannot be started.
 */
#define _POSIX_C_SOURCE 200809L

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

int main(int argc, char **argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: %s FILE PROGRAM [ARGS...]\n", argv[0]);
    return 2;
  }
  int fds[2];
  if (pipe(fds) != 0) {
    perror("from_pipe: pipe");
    return 127;
  }
  pid_t cat = fork();
  if (cat < 0) {
    perror("from_pipe: fork");
    return 127;
  }
  if (cat == 0) {
    if (dup2(fds[1], 1) < 0) _exit(127);
    close(fds[0]);
    close(fds[1]);
    execlp("cat", "cat", argv[1], (char *)NULL);
    fprintf(stderr, "from_pipe: cannot run cat: %s\n", strerror(errno));
    _exit(127);
  }
  if (dup2(fds[0], 0) < 0) {
    perror("from_pipe: dup2");
    return 127;
  }
  close(fds[0]);
  close(fds[1]);
  execvp(argv[2], argv + 2);
  fprintf(stderr, "from_pipe: cannot run %s: %s\n", argv[2], strerror(errno));
  return 127;
}
