/*
 * Encodes pixels as PNG, or passes raw bytes through, into an OutputFile whose commit decides
 * success. Both write_png overloads supply a callback that fills one row at a time; write_png_file
 * opens the output, has write_png_stream encode into it, then commits. An error inside libpng
 * comes back by a long jump and ends as a false result with `error` set.
 */
#include "host/files/image_files.h"

#include <csetjmp>
#include <cstring>
#include <vector>

#include <png.h>

#include "host/files/output_file.h"

namespace host {

namespace {
// libpng's own handlers print to stderr; the fault is reported once, by the caller.
void png_fault(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void png_warning_dropped(png_structp, png_const_charp) {}

// `fill_row(y, row)` puts line y's bytes into `row`, width x channels of them.
template <typename FillRow>
bool write_png_stream(std::FILE* stream, int width, int height, int channels, FillRow fill_row) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, png_fault, png_warning_dropped);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  // Built before setjmp, so a jump back finds it still alive and the return frees it. The one row
  // serves every line: 640 pixels of 3 channels take 1920 bytes.
  std::vector<png_byte> row(static_cast<std::size_t>(width) * static_cast<std::size_t>(channels));
  // Zero on the first pass; a libpng error further down lands here again with the 1 from
  // png_fault.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, stream);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               channels == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    fill_row(y, row.data());
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

template <typename FillRow>
bool write_png_file(const std::string& path, int width, int height, int channels, FillRow fill_row,
                    std::string& error, OutputFile::Naming naming, std::string* taken) {
  OutputFile file(path, naming);
  if (!file.open(error)) return false;
  if (!write_png_stream(file.stream(), width, height, channels, fill_row)) {
    // With the stream in error, note_failure makes commit fail, drop the output and word the
    // errno. Otherwise the encoder gave up by itself, and the destructor of `file` drops the
    // output.
    if (std::ferror(file.stream())) {
      file.note_failure();
      return file.commit(error);
    }
    error = "cannot write " + path + ": the PNG encoder failed";
    return false;
  }
  if (!file.commit(error)) return false;
  // Read only after commit, which under new_name settles the name: shot-2.png when shot.png is
  // there.
  if (taken) *taken = file.path();
  return true;
}
}  // namespace

bool write_png(const std::string& path, const platform::Frame& frame, std::string& error, OutputFile::Naming naming,
               std::string* taken) {
  const auto fill = [&](int y, png_byte* row) {
    for (int x = 0; x < frame.width; ++x) {
      const std::uint32_t c = frame.pixels[static_cast<std::size_t>(y * frame.width + x)];
      // The casts keep the low 8 bits: 0x123456 gives 0x12, 0x34, 0x56, and bits above the red are
      // dropped.
      row[3 * x] = static_cast<png_byte>(c >> 16);
      row[3 * x + 1] = static_cast<png_byte>(c >> 8);
      row[3 * x + 2] = static_cast<png_byte>(c);
    }
  };
  return write_png_file(path, frame.width, frame.height, 3, fill, error, naming, taken);
}

bool write_png(const std::string& path, const PixelRows& rows, std::string& error, OutputFile::Naming naming,
               std::string* taken) {
  // Rows must lie packed, with no padding between them.
  const std::size_t stride = static_cast<std::size_t>(rows.width) * static_cast<std::size_t>(rows.channels);
  const auto fill = [&](int y, png_byte* row) {
    std::memcpy(row, rows.bytes + static_cast<std::size_t>(y) * stride, stride);
  };
  return write_png_file(path, rows.width, rows.height, rows.channels, fill, error, naming, taken);
}

bool write_bytes(const std::string& path, const void* bytes, std::size_t size, std::string& error) {
  OutputFile file(path);
  if (!file.open(error)) return false;
  // A failed write is remembered in `file`, and commit returns false for it.
  file.write(bytes, size);
  return file.commit(error);
}

}  // namespace host
