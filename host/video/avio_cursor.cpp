/*
 * Lets FFmpeg write and read back a file through descriptors, with a FileCursor as the state
 * behind each I/O context. The context's buffer is emptied or filled by the callbacks, which
 * advance the cursor's own position; a seek only changes that number. When the muxer asks for its
 * file again, a second descriptor and cursor are made for it, and closing that reader releases
 * both.
 */
#include "host/video/avio_cursor.h"

#include <cerrno>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace host {

namespace {

int cursor_write(void* opaque, std::uint8_t* buf, int size) {  // FFmpeg 5 passes the bytes as not const
  auto* c = static_cast<FileCursor*>(opaque);
  int done = 0;
  while (done < size) {
    // Seeks never move the descriptor's own offset, so a seekable file needs the position given; a
    // pipe takes none.
    const ssize_t n = c->seekable ? ::pwrite(c->fd, buf + done, static_cast<std::size_t>(size - done), c->position)
                                  : ::write(c->fd, buf + done, static_cast<std::size_t>(size - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write of zero bytes sets no errno, and a stale 0 would be returned as success.
      if (n == 0) errno = EIO;
      // Saved first, as the calls that follow may change errno.
      const int e = errno;
      if (c->output) c->output->note_failure();
      if (c->write_errno == 0) c->write_errno = e;
      return AVERROR(e);
    }
    done += static_cast<int>(n);
    c->position += n;
  }
  return size;
}

int cursor_read(void* opaque, std::uint8_t* buf, int size) {
  auto* c = static_cast<FileCursor*>(opaque);
  for (;;) {
    const ssize_t n = ::pread(c->fd, buf, static_cast<std::size_t>(size), c->position);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return AVERROR(errno);
    if (n == 0) return AVERROR_EOF;
    c->position += n;
    return static_cast<int>(n);
  }
}

std::int64_t cursor_seek(void* opaque, std::int64_t offset, int whence) {
  auto* c = static_cast<FileCursor*>(opaque);
  struct stat st {};
  // A size query leaves the position alone; the force bit may accompany any whence.
  if ((whence & ~AVSEEK_FORCE) == AVSEEK_SIZE) return ::fstat(c->fd, &st) == 0 ? st.st_size : AVERROR(errno);
  switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET: c->position = offset; break;
    case SEEK_CUR: c->position += offset; break;
    case SEEK_END:
      if (::fstat(c->fd, &st) != 0) return AVERROR(errno);
      c->position = st.st_size + offset;
      break;
    default: return AVERROR(EINVAL);
  }
  return c->position;
}

}  // namespace

AVIOContext* cursor_context(FileCursor* cursor, bool writing) {
  constexpr int BUFFER = 1 << 16;
  auto* buffer = static_cast<unsigned char*>(av_malloc(BUFFER));
  if (!buffer) return nullptr;
  AVIOContext* io = avio_alloc_context(buffer, BUFFER, writing ? 1 : 0, cursor, writing ? nullptr : cursor_read,
                                       writing ? cursor_write : nullptr, cursor->seekable ? cursor_seek : nullptr);
  if (!io) {
    // The context takes over the buffer only when its allocation succeeds.
    av_free(buffer);
    return nullptr;
  }
  io->seekable = cursor->seekable ? AVIO_SEEKABLE_NORMAL : 0;
  return io;
}

void free_context(AVIOContext*& io) {
  if (!io) return;
  // FFmpeg may have replaced the buffer given at the start, so the context's current one is freed;
  // avio_context_free leaves it to the caller.
  av_freep(&io->buffer);
  avio_context_free(&io);
}

// The MP4 muxer reads back what it wrote when it moves the index to the
// front: it asks for the file by name, and is given the unnamed one.
int open_for_reading(AVFormatContext* format, AVIOContext** pb, const char*, int flags, AVDictionary**) {
  if (flags & AVIO_FLAG_WRITE) return AVERROR(EPERM);
  const auto* writer = static_cast<const FileCursor*>(format->opaque);
  // Opening through /proc gives a separate read-only descriptor even where the file has no name.
  const std::string self = "/proc/self/fd/" + std::to_string(writer->fd);
  const int fd = ::open(self.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return AVERROR(errno);
  // Owns its descriptor, so close_reader closes it.
  auto* reader = new FileCursor{fd, 0, true, nullptr, true};
  *pb = cursor_context(reader, false);
  if (!*pb) {
    ::close(fd);
    delete reader;
    return AVERROR(ENOMEM);
  }
  return 0;
}

int close_reader(AVFormatContext*, AVIOContext* pb) {
  if (!pb) return 0;
  // Taken before free_context, which destroys pb and sets it to null.
  auto* reader = static_cast<FileCursor*>(pb->opaque);
  free_context(pb);
  if (reader) {
    if (reader->owns_fd) ::close(reader->fd);
    delete reader;
  }
  return 0;
}

}  // namespace host
