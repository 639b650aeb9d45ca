/* Counts the CR LF pairs of a file: the least a program that reads every
 * line of a calendar must do, as a yardstick for the conversion's speed.
 *
 *   count_lines FILE
 *
 * Reads FILE in 64 KiB blocks, as the program reads its input, finds each
 * CR with memchr and counts it when an LF follows, also when the pair is
 * split between two blocks. Prints the count; exits 1 when FILE cannot be
 * read.
 */
#define _POSIX_C_SOURCE 200809L

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

enum { BLOCK = 64 * 1024 };

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s FILE\n", argv[0]);
    return 2;
  }
  int fd = open(argv[1], O_RDONLY);
  if (fd < 0) {
    fprintf(stderr, "count_lines: %s: %s\n", argv[1], strerror(errno));
    return 1;
  }
  static char block[BLOCK];
  unsigned long long pairs = 0;
  int cr_ends_block = 0; /* the previous block ended with a CR */
  for (;;) {
    ssize_t got = read(fd, block, sizeof block);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      fprintf(stderr, "count_lines: %s: %s\n", argv[1], strerror(errno));
      return 1;
    }
    if (got == 0) break;
    const char *at = block;
    const char *end = block + got;
    if (cr_ends_block && *at == '\n') ++pairs;
    for (;;) {
      const char *cr = memchr(at, '\r', (size_t)(end - at));
      if (cr == NULL) break;
      if (cr + 1 == end) break;
      if (cr[1] == '\n') ++pairs;
      at = cr + 1;
    }
    cr_ends_block = end[-1] == '\r';
  }
  close(fd);
  printf("%llu\n", pairs);
  return 0;
}
