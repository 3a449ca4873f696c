// The video encoder: FFmpeg's encoders and muxers, in the module
// bobblekin-video.so (or linked in, for the tests).
#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "host/files/shown_text.h"
#include "host/files/video_encoder.h"
#include "host/video/avio_cursor.h"

namespace host {

namespace {

std::string av_message(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// The 16 colours, and a 17th, clear, for the GIF encoder to mark what a
// frame leaves as it was.
constexpr int CLEAR_INDEX = 16;
// The VP9 encoder's threads (see where it is set up).
constexpr int WEBM_THREADS = 8;
// The fewest frames of 60 Hz between two a GIF stores: its delays are counted
// in hundredths of a second, and players stretch those under two.
constexpr std::int64_t GIF_FRAMES_APART = 2;

using Format = VideoFile::Format;
constexpr int FRAME_RATE = VideoFile::FRAME_RATE;
constexpr int SAMPLE_RATE = VideoFile::SAMPLE_RATE;

struct State {
  std::string path;
  Format format = Format::mp4;
  int width = 0, height = 0;
  FileCursor cursor;
  AVFormatContext* mux = nullptr;
  AVIOContext* io = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* sound = nullptr;
  AVStream* video_stream = nullptr;
  AVStream* sound_stream = nullptr;
  AVFrame* picture = nullptr;
  AVFrame* samples = nullptr;
  AVPacket* packet = nullptr;
  AVPacket* held = nullptr;  // a GIF's last frame, until its length is known
  SwsContext* scaler = nullptr;
  SwrContext* resampler = nullptr;
  AVAudioFifo* fifo = nullptr;
  bool header_written = false;
  bool failed = false;
  std::string fault;

  std::int64_t next_frame = 0;     // the index the next frame() call has
  std::int64_t last_encoded = -1;  // the index of the last frame encoded
  platform::Frame last;            // its screen
  std::int64_t samples_sent = 0;
  std::uint32_t palette[256] = {};
  double seconds = 0;

  State(std::string p, Format f) : path(std::move(p)), format(f) {}
  ~State() {
    sws_freeContext(scaler);
    swr_free(&resampler);
    if (fifo) av_audio_fifo_free(fifo);
    av_frame_free(&picture);
    av_frame_free(&samples);
    av_packet_free(&packet);
    av_packet_free(&held);
    avcodec_free_context(&video);
    avcodec_free_context(&sound);
    if (mux) avformat_free_context(mux);
    free_context(io);
  }

  void note(const std::string& what, int code) {
    if (failed) return;
    failed = true;
    fault = what + ": " + av_message(code);
  }

  // Every packet the encoder has ready, into the file.
  void drain(AVCodecContext* codec, AVStream* stream) {
    for (;;) {
      const int got = avcodec_receive_packet(codec, packet);
      if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return;
      if (got < 0) return note("the encoder failed", got);
      if (format == Format::gif) {
        // A GIF frame lasts its packet's duration: known once the next comes.
        if (held->data) {
          held->duration = packet->pts - held->pts;
          write(codec, stream, held);
        }
        av_packet_unref(held);
        av_packet_move_ref(held, packet);
        continue;
      }
      write(codec, stream, packet);
    }
  }

  void write(AVCodecContext* codec, AVStream* stream, AVPacket* p) {
    if (failed) return;
    {
      AVPacket* packet = p;
      av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
      packet->stream_index = stream->index;
      const int written = av_interleaved_write_frame(mux, packet);
      if (written < 0) return note("the muxer failed", written);
    }
  }

  void send(AVCodecContext* codec, AVStream* stream, AVFrame* frame) {
    if (failed) return;
    const int sent = avcodec_send_frame(codec, frame);
    if (sent < 0 && sent != AVERROR_EOF) return note("the encoder failed", sent);
    drain(codec, stream);
  }

  void encode_picture(const platform::Frame& screen, std::int64_t index) {
    if (av_frame_make_writable(picture) < 0) return note("out of memory", AVERROR(ENOMEM));
    if (format == Format::gif) {
      // Nearest pixel, by whole pixels, into the palette's numbers.
      std::uint32_t seen_colour = 0xFFFFFFFF;
      std::uint8_t seen_index = 0;
      for (int y = 0; y < height; ++y) {
        const std::uint32_t* row = screen.pixels.data() + static_cast<std::size_t>(y * screen.height / height) * screen.width;
        std::uint8_t* out = picture->data[0] + static_cast<std::ptrdiff_t>(y) * picture->linesize[0];
        for (int x = 0; x < width; ++x) {
          const std::uint32_t c = row[x * screen.width / width] & 0xFFFFFF;
          if (c != seen_colour) {
            seen_colour = c;
            const auto* at = std::find(platform::RGBI_COLOURS.begin(), platform::RGBI_COLOURS.end(), c);
            seen_index = static_cast<std::uint8_t>(at == platform::RGBI_COLOURS.end() ? 0 : at - platform::RGBI_COLOURS.begin());
          }
          out[x] = seen_index;
        }
      }
      std::memcpy(picture->data[1], palette, sizeof palette);
    } else {
      scaler = sws_getCachedContext(scaler, screen.width, screen.height, AV_PIX_FMT_BGR0, width, height,
                                    AV_PIX_FMT_YUV420P, SWS_POINT, nullptr, nullptr, nullptr);
      if (!scaler) return note("cannot scale the picture", AVERROR(EINVAL));
      const auto* source = reinterpret_cast<const std::uint8_t*>(screen.pixels.data());
      const int stride = screen.width * 4;
      sws_scale(scaler, &source, &stride, 0, screen.height, picture->data, picture->linesize);
    }
    picture->pts = index;
    send(video, video_stream, picture);
  }

  // The picture encoded last, again: it is still in the frame's buffer (kept
  // through av_frame_make_writable, which copies what the encoder holds).
  void encode_again(std::int64_t index) {
    if (av_frame_make_writable(picture) < 0) return note("out of memory", AVERROR(ENOMEM));
    picture->pts = index;
    send(video, video_stream, picture);
  }

  void encode_samples(bool all) {
    while (!failed && av_audio_fifo_size(fifo) > 0 && (all || av_audio_fifo_size(fifo) >= sound->frame_size)) {
      const int count = std::min(av_audio_fifo_size(fifo), sound->frame_size);
      // A short last frame only where the encoder takes one; else silence fills it.
      const bool short_frame = count < sound->frame_size && !(sound->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME);
      samples->nb_samples = short_frame ? sound->frame_size : count;
      if (av_frame_make_writable(samples) < 0) return note("out of memory", AVERROR(ENOMEM));
      if (short_frame)
        av_samples_set_silence(samples->data, 0, sound->frame_size, 1, sound->sample_fmt);
      av_audio_fifo_read(fifo, reinterpret_cast<void**>(samples->data), count);
      // WebM's Opus starts with the encoder's priming samples before the run's
      // first: counted from before zero, the muxer would have to move every
      // stream later to keep the times positive, the picture out of step.
      samples->pts = samples_sent + (format == Format::webm ? sound->initial_padding : 0);
      samples_sent += samples->nb_samples;
      send(sound, sound_stream, samples);
    }
  }
};

// Why opening a video stopped: what failed, and FFmpeg's code for it.
struct Failure {
  std::string what;
  int code = AVERROR(ENOMEM);
};
using Opened = std::optional<Failure>;  // nothing: it went on

// The container, writing through the file's cursor.
Opened open_muxer(State& s, const AVOutputFormat* output) {
  if (avformat_alloc_output_context2(&s.mux, output, nullptr, nullptr) < 0 || !s.mux) return Failure{"no muxer"};
  s.io = cursor_context(&s.cursor, true);
  if (!s.io) return Failure{"out of memory"};
  s.mux->pb = s.io;
  s.mux->flags |= AVFMT_FLAG_CUSTOM_IO;
  // The same run makes the same file: no random identifiers in the
  // container (WebM's segment and track UIDs), no library version.
  s.mux->flags |= AVFMT_FLAG_BITEXACT;
  s.mux->opaque = &s.cursor;
  s.mux->io_open = open_for_reading;
  s.mux->io_close2 = close_reader;
  s.mux->url = av_strdup(s.path.c_str());
  s.packet = av_packet_alloc();
  s.held = av_packet_alloc();
  if (!s.packet || !s.held) return Failure{"out of memory"};
  return std::nullopt;
}

// The picture's encoder and stream, and the frame it is drawn into.
Opened open_picture(State& s, const AVCodec* codec, const char* name) {
  const bool gif = s.format == Format::gif;
  s.video = avcodec_alloc_context3(codec);
  if (!s.video) return Failure{"out of memory"};
  s.video->width = s.width;
  s.video->height = s.height;
  s.video->time_base = AVRational{1, FRAME_RATE};
  s.video->framerate = AVRational{FRAME_RATE, 1};
  s.video->sample_aspect_ratio = AVRational{1, 1};
  s.video->pix_fmt = gif ? AV_PIX_FMT_PAL8 : AV_PIX_FMT_YUV420P;
  if (!gif) {
    // Limited range and the standard-definition matrix, as swscale converts by
    // default, said in the file so that players convert back the same way.
    s.video->color_range = AVCOL_RANGE_MPEG;
    s.video->colorspace = AVCOL_SPC_SMPTE170M;
    s.video->color_primaries = AVCOL_PRI_SMPTE170M;
    s.video->color_trc = AVCOL_TRC_SMPTE170M;
    s.video->gop_size = 10 * FRAME_RATE;
  }
  if (s.format == Format::mp4) {
    av_opt_set(s.video->priv_data, "preset", "veryfast", 0);
    av_opt_set(s.video->priv_data, "tune", "animation", 0);
    av_opt_set(s.video->priv_data, "crf", "20", 0);
    av_opt_set(s.video->priv_data, "profile", "high", 0);
    // A few threads are plenty for pictures that mostly stand still; one for
    // each core would take half a gigabyte for frames in flight.
    s.video->thread_count = 4;
  } else if (s.format == Format::webm) {
    s.video->bit_rate = 0;
    av_opt_set(s.video->priv_data, "crf", "28", 0);
    av_opt_set(s.video->priv_data, "deadline", "realtime", 0);
    av_opt_set(s.video->priv_data, "cpu-used", "8", 0);
    av_opt_set(s.video->priv_data, "row-mt", "1", 0);
    // Four columns of tiles (the most a 1600-pixel picture takes) and rows
    // within them, on a fixed number of threads: the encoder's output
    // depends on how many it has below that, never above, so the same run
    // gives the same file on a computer of any size.
    av_opt_set(s.video->priv_data, "tile-columns", "2", 0);
    s.video->thread_count = WEBM_THREADS;
  }
  if (s.mux->oformat->flags & AVFMT_GLOBALHEADER) s.video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  int code = avcodec_open2(s.video, codec, nullptr);
  if (code < 0) return Failure{"the " + std::string(name) + " encoder would not start", code};
  s.video_stream = avformat_new_stream(s.mux, nullptr);
  if (!s.video_stream) return Failure{"out of memory"};
  s.video_stream->time_base = s.video->time_base;
  s.video_stream->avg_frame_rate = s.video->framerate;
  s.video_stream->r_frame_rate = s.video->framerate;
  avcodec_parameters_from_context(s.video_stream->codecpar, s.video);
  s.picture = av_frame_alloc();
  if (!s.picture) return Failure{"out of memory"};
  s.picture->format = s.video->pix_fmt;
  s.picture->width = s.width;
  s.picture->height = s.height;
  if (!gif) {
    s.picture->color_range = AVCOL_RANGE_MPEG;
    s.picture->colorspace = AVCOL_SPC_SMPTE170M;
  }
  if ((code = av_frame_get_buffer(s.picture, 0)) < 0) return Failure{"out of memory", code};
  for (std::size_t i = 0; i < platform::RGBI_COLOURS.size(); ++i) s.palette[i] = 0xFF000000u | platform::RGBI_COLOURS[i];
  s.palette[CLEAR_INDEX] = 0x00000000u;
  return std::nullopt;
}

// The sound's encoder and stream, and the conversion of the run's samples
// into frames of the encoder's own size and kind.
Opened open_sound(State& s, const AVCodec* codec, const char* name) {
  int code = 0;
  s.sound = avcodec_alloc_context3(codec);
  if (!s.sound) return Failure{"out of memory"};
  s.sound->sample_rate = SAMPLE_RATE;
  s.sound->time_base = AVRational{1, SAMPLE_RATE};
  AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
  av_channel_layout_copy(&s.sound->ch_layout, &mono);
  s.sound->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
  s.sound->bit_rate = s.format == Format::mp4 ? 128000 : 96000;
  // The AAC encoder's default search is many times slower than the run it
  // encodes; its fast one sounds the same at this rate for these tones.
  if (s.format == Format::mp4) av_opt_set(s.sound->priv_data, "aac_coder", "fast", 0);
  if (s.mux->oformat->flags & AVFMT_GLOBALHEADER) s.sound->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if ((code = avcodec_open2(s.sound, codec, nullptr)) < 0)
    return Failure{"the " + std::string(name) + " encoder would not start", code};
  s.sound_stream = avformat_new_stream(s.mux, nullptr);
  if (!s.sound_stream) return Failure{"out of memory"};
  s.sound_stream->time_base = s.sound->time_base;
  avcodec_parameters_from_context(s.sound_stream->codecpar, s.sound);
  if ((code = swr_alloc_set_opts2(&s.resampler, &s.sound->ch_layout, s.sound->sample_fmt, SAMPLE_RATE, &mono,
                                  AV_SAMPLE_FMT_S16, SAMPLE_RATE, 0, nullptr)) < 0 ||
      (code = swr_init(s.resampler)) < 0)
    return Failure{"cannot convert the sound", code};
  s.fifo = av_audio_fifo_alloc(s.sound->sample_fmt, 1, s.sound->frame_size > 0 ? s.sound->frame_size : 1024);
  s.samples = av_frame_alloc();
  if (!s.fifo || !s.samples) return Failure{"out of memory"};
  if (s.sound->frame_size <= 0) s.sound->frame_size = 960;
  s.samples->format = s.sound->sample_fmt;
  s.samples->sample_rate = SAMPLE_RATE;
  av_channel_layout_copy(&s.samples->ch_layout, &s.sound->ch_layout);
  s.samples->nb_samples = s.sound->frame_size;
  if ((code = av_frame_get_buffer(s.samples, 0)) < 0) return Failure{"out of memory", code};
  return std::nullopt;
}

Opened write_header(State& s) {
  AVDictionary* muxer_options = nullptr;
  if (s.format == Format::mp4)
    av_dict_set(&muxer_options, "movflags", s.cursor.seekable ? "+faststart" : "+frag_keyframe+empty_moov+default_base_moof", 0);
  if (s.format == Format::gif) av_dict_set(&muxer_options, "loop", "0", 0);
  const int code = avformat_write_header(s.mux, &muxer_options);
  av_dict_free(&muxer_options);
  if (code < 0) return Failure{"the header", code};
  s.header_written = true;
  return std::nullopt;
}

class FfmpegVideoEncoder final : public VideoEncoder {
 public:
  FfmpegVideoEncoder(std::string path, Format format) : state_(std::move(path), format) {}
  bool open(VideoOutput& file, std::string& error) override;
  bool has_sound() const override { return state_.sound != nullptr; }
  int width() const override { return state_.width; }
  int height() const override { return state_.height; }
  void frame(const platform::Frame& screen, bool unchanged) override;
  void audio(const std::vector<std::int16_t>& samples) override;
  Ending finish(std::string& error) override;
  double seconds_spent() const override { return state_.seconds; }

 private:
  State state_;
};

bool FfmpegVideoEncoder::open(VideoOutput& file, std::string& error) {
  State& s = state_;
  // Faults are told once, by the caller; FFmpeg's own notes would only be noise.
  av_log_set_level(AV_LOG_QUIET);
  const bool gif = s.format == Format::gif;
  s.width = gif ? 640 : 1600;
  s.height = gif ? 480 : 1200;
  const char* muxer = s.format == Format::mp4 ? "mp4" : s.format == Format::webm ? "webm" : "gif";
  const char* video_encoder = s.format == Format::mp4 ? "libx264" : s.format == Format::webm ? "libvpx-vp9" : "gif";
  const char* sound_encoder = s.format == Format::mp4 ? "aac" : s.format == Format::webm ? "libopus" : nullptr;
  auto lacking = [&](const char* name) {
    error = "this system's FFmpeg has no " + std::string(name) +
            " encoder; install Debian's libavcodec59 and libavformat59 (apt-get install libavcodec-dev libavformat-dev)";
    return false;
  };
  const AVCodec* video_codec = avcodec_find_encoder_by_name(video_encoder);
  if (!video_codec) return lacking(video_encoder);
  const AVCodec* sound_codec = sound_encoder ? avcodec_find_encoder_by_name(sound_encoder) : nullptr;
  if (sound_encoder && !sound_codec) return lacking(sound_encoder);
  const AVOutputFormat* output = av_guess_format(muxer, nullptr, nullptr);
  if (!output) return lacking(muxer);

  if (!file.open(error)) return false;
  s.cursor.fd = file.descriptor();
  s.cursor.seekable = file.seekable();
  s.cursor.output = &file;
  Opened failed = open_muxer(s, output);
  if (!failed) failed = open_picture(s, video_codec, video_encoder);
  if (!failed && sound_codec) failed = open_sound(s, sound_codec, sound_encoder);
  if (!failed) failed = write_header(s);
  if (!failed) return true;
  error = "cannot write " + shown_text(s.path) + ": " + failed->what + " (" + av_message(failed->code) + ")";
  return false;
}

void FfmpegVideoEncoder::frame(const platform::Frame& screen, bool unchanged) {
  State& s = state_;
  const auto start = std::chrono::steady_clock::now();
  const std::int64_t index = s.next_frame++;
  const bool same = s.last_encoded >= 0 && (unchanged || (screen.width == s.last.width && screen.height == s.last.height &&
                                                          screen.pixels == s.last.pixels));
  // Players show a GIF frame shorter than 2/100 s for a tenth of a second:
  // a GIF takes at most every other frame, a change coming with the next.
  const bool too_soon = s.format == Format::gif && s.last_encoded >= 0 && index - s.last_encoded < GIF_FRAMES_APART;
  if (!s.failed && screen.width > 0 && !same && !too_soon) {
    // The screen that stood still is stored once more on its last frame, so
    // that a player or `ffmpeg -ss T` seeking into the stretch finds it there
    // rather than the next screen.
    if (s.last_encoded >= 0 && s.last_encoded < index - (s.format == Format::gif ? GIF_FRAMES_APART : 1))
      s.encode_again(index - (s.format == Format::gif ? GIF_FRAMES_APART : 1));
    s.encode_picture(screen, index);
    s.last_encoded = index;
    s.last = screen;
  } else if (!s.failed && same && index - s.last_encoded >= FRAME_RATE) {
    s.encode_again(index);
    s.last_encoded = index;
  }
  s.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void FfmpegVideoEncoder::audio(const std::vector<std::int16_t>& samples) {
  State& s = state_;
  if (!s.sound || s.failed || samples.empty()) return;
  const auto start = std::chrono::steady_clock::now();
  const int count = static_cast<int>(samples.size());
  std::uint8_t** converted = nullptr;
  if (av_samples_alloc_array_and_samples(&converted, nullptr, 1, count, s.sound->sample_fmt, 0) < 0)
    return s.note("out of memory", AVERROR(ENOMEM));
  const auto* in = reinterpret_cast<const std::uint8_t*>(samples.data());
  const int made = swr_convert(s.resampler, converted, count, &in, count);
  if (made < 0) s.note("cannot convert the sound", made);
  else av_audio_fifo_write(s.fifo, reinterpret_cast<void**>(converted), made);
  av_freep(&converted[0]);
  av_freep(&converted);
  s.encode_samples(false);
  s.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

VideoEncoder::Ending FfmpegVideoEncoder::finish(std::string& error) {
  State& s = state_;
  if (!s.header_written) {
    error = "cannot write " + shown_text(s.path) + ": it was never opened";
    return Ending::failed;
  }
  const auto start = std::chrono::steady_clock::now();
  // The last picture held to the end of the run. The GIF muxer gives its
  // last frame the length of the one before, so that one is a frame long.
  if (s.format == Format::gif && s.last_encoded >= 0 && s.last_encoded < s.next_frame - 1 - GIF_FRAMES_APART)
    s.encode_again(s.next_frame - 1 - GIF_FRAMES_APART);
  if (s.last_encoded >= 0 && s.last_encoded < s.next_frame - 1) s.encode_again(s.next_frame - 1);
  s.send(s.video, s.video_stream, nullptr);
  if (s.held->data) {
    s.held->duration = s.next_frame - s.held->pts;
    s.write(s.video, s.video_stream, s.held);
  }
  if (s.sound) {
    s.encode_samples(true);
    s.send(s.sound, s.sound_stream, nullptr);
  }
  if (!s.failed) {
    const int code = av_write_trailer(s.mux);
    if (code < 0) s.note("the muxer failed", code);
  }
  if (!s.failed) avio_flush(s.io);
  s.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (s.failed) {
    // A write that failed is told as the file's fault; any other leaves the
    // unfinished file unnamed, to go with the recorder.
    if (s.cursor.write_errno != 0) return Ending::write_failed;
    error = "cannot write " + shown_text(s.path) + ": " + s.fault;
    return Ending::failed;
  }
  return Ending::whole;
}

}  // namespace

}  // namespace host

extern "C" __attribute__((visibility("default"))) host::VideoEncoder* bobblekin_video_encoder_1(
    const char* path, host::VideoFile::Format format) {
  return new host::FfmpegVideoEncoder(path, format);
}
