#pragma once
#include <cstdint>

extern "C" {
#include <libavformat/avformat.h>
}

#include "host/files/video_encoder.h"

namespace host {

// The muxer writes through the output's descriptor at positions of its own,
// so that the file stays unnamed until it is whole. A reader of the same
// file (for moving an MP4's index to the front) reads at its own positions.
struct FileCursor {
  int fd = -1;
  std::int64_t position = 0;
  bool seekable = true;
  VideoOutput* output = nullptr;  // where write faults are noted; none for a reader
  bool owns_fd = false;
  int write_errno = 0;  // the first failed write's
};

// An I/O context over the cursor, or none when out of memory.
AVIOContext* cursor_context(FileCursor* cursor, bool writing);
void free_context(AVIOContext*& io);

// For the muxer's io_open and io_close2, with the writing cursor as the
// format's opaque: the muxer asks for its file by name to read it back, and
// is given the unnamed one.
int open_for_reading(AVFormatContext* format, AVIOContext** pb, const char* url, int flags, AVDictionary** options);
int close_reader(AVFormatContext* format, AVIOContext* pb);

}  // namespace host
