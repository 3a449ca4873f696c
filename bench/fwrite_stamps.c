// Notes the moment of every fwrite a program makes, for the window's key to
// sound: SDL's disk audio driver hands each buffer to stdio, so this is the
// moment the "card" takes it, which the growth of the file shows only once
// stdio's own buffer fills. Loaded into the program by LD_PRELOAD from
// bench/window_figures.sh, never built into it.
//
// FWRITE_STAMPS=FILE: each call appends two 64-bit numbers to FILE, the
// CLOCK_MONOTONIC nanoseconds just before the write and the bytes written.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

static size_t (*real_fwrite)(const void*, size_t, size_t, FILE*);
static int stamps = -1;
static pthread_once_t once = PTHREAD_ONCE_INIT;

static void start(void) {
  real_fwrite = (size_t (*)(const void*, size_t, size_t, FILE*))dlsym(RTLD_NEXT, "fwrite");
  const char* path = getenv("FWRITE_STAMPS");
  if (path) stamps = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
}

size_t fwrite(const void* data, size_t size, size_t count, FILE* file) {
  pthread_once(&once, start);
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  const size_t written = real_fwrite(data, size, count, file);
  if (stamps >= 0) {
    const int64_t record[2] = {(int64_t)now.tv_sec * 1000000000 + now.tv_nsec, (int64_t)(written * size)};
    if (write(stamps, record, sizeof record) != (ssize_t)sizeof record) {
      close(stamps);
      stamps = -1;
    }
  }
  return written;
}
