// Rewriting a finished fragmented MOV/MP4 file with a single index: a stream copy into a temporary
// file beside it, renamed over the original only once complete.
#include "output/mov_defragment.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

#include "output/muxer_streams.h"

bool is_fragmentable_container(const std::string& name) {
  for (const char* known : {"mov", "mp4", "ipod", "3gp", "3g2", "psp", "f4v"})
    if (name == known) return true;
  return false;
}

namespace {

// These deleters let each early return in copy_streams release the input context, output context
// and packet without explicit cleanup.
struct InputCloser {
  void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct OutputCloser {
  void operator()(AVFormatContext* c) const {
    // The output file is opened separately by avio_open, so it is closed before the context is
    // freed; avio_closep nulls pb, so after the explicit close below the deleter only frees the
    // context.
    if (c->pb) avio_closep(&c->pb);
    avformat_free_context(c);
  }
};
struct PacketFree {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};

// Stops at the first failing step with *error set; the deleters free what was opened, but a partly
// written temp file is left for the caller to unlink.
bool copy_streams(const std::string& path, const std::string& temp, const std::string& format_name,
                  std::string* error) {
  AVFormatContext* raw_in = nullptr;
  int result = avformat_open_input(&raw_in, path.c_str(), nullptr, nullptr);
  if (result < 0) return *error = "cannot read it back: " + av_error_text(result), false;
  std::unique_ptr<AVFormatContext, InputCloser> in(raw_in);
  if ((result = avformat_find_stream_info(in.get(), nullptr)) < 0)
    return *error = "cannot read its streams: " + av_error_text(result), false;

  AVFormatContext* raw_out = nullptr;
  avformat_alloc_output_context2(&raw_out, nullptr, format_name.c_str(), temp.c_str());
  if (!raw_out) return *error = "cannot make the " + format_name + " container", false;
  std::unique_ptr<AVFormatContext, OutputCloser> out(raw_out);
  // Output stream i mirrors input stream i, so each packet's stream_index carries over unchanged.
  for (unsigned i = 0; i < in->nb_streams; ++i) {
    AVStream* stream = avformat_new_stream(out.get(), nullptr);
    if (!stream || avcodec_parameters_copy(stream->codecpar, in->streams[i]->codecpar) < 0)
      return *error = "cannot copy the streams", false;
    stream->time_base = in->streams[i]->time_base;
    // A zero tag lets the output container choose its own tag instead of reusing the input's.
    stream->codecpar->codec_tag = 0;
  }
  if ((result = avio_open(&out->pb, temp.c_str(), AVIO_FLAG_WRITE)) < 0)
    return *error = "cannot write " + temp + ": " + av_error_text(result), false;
  if ((result = avformat_write_header(out.get(), nullptr)) < 0)
    return *error = "cannot write the header: " + av_error_text(result), false;
  std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
  if (!packet) return *error = "out of memory", false;
  while ((result = av_read_frame(in.get(), packet.get())) >= 0) {
    const int index = packet->stream_index;
    // Packets whose stream has no counterpart in the output are dropped.
    if (index < 0 || index >= static_cast<int>(out->nb_streams)) {
      av_packet_unref(packet.get());
      continue;
    }
    // The header write may change the time base set above, so timestamps are converted from the
    // input's base to the one the output actually uses.
    av_packet_rescale_ts(packet.get(), in->streams[index]->time_base, out->streams[index]->time_base);
    // The byte position in the input file means nothing in the new file.
    packet->pos = -1;
    if ((result = av_interleaved_write_frame(out.get(), packet.get())) < 0)
      return *error = "cannot write a packet: " + av_error_text(result), false;
  }
  // The loop ends on any negative result; only end of file counts as a complete copy.
  if (result != AVERROR_EOF) return *error = "cannot read a packet: " + av_error_text(result), false;
  if ((result = av_write_trailer(out.get())) < 0)
    return *error = "cannot write the index: " + av_error_text(result), false;
  // Write errors stick in pb->error, so they are checked after flushing.
  avio_flush(out->pb);
  if (out->pb->error < 0) return *error = "cannot write: " + av_error_text(out->pb->error), false;
  if ((result = avio_closep(&out->pb)) < 0) return *error = "cannot close " + temp + ": " + av_error_text(result), false;
  // On the disk before it replaces the original.
  const int fd = ::open(temp.c_str(), O_RDONLY | O_CLOEXEC);
  const bool synced = fd >= 0 && ::fsync(fd) == 0;
  if (fd >= 0) ::close(fd);
  if (!synced) return *error = "cannot sync " + temp, false;
  return true;
}

}  // namespace

bool defragment_file(const std::string& path, const std::string& format_name, std::string* error) {
  const size_t slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  // For example, "/takes/a.mov" gives "/takes/.a.mov.rewrite". Staying in the same folder keeps
  // the rename on one filesystem, where it replaces the original in one step.
  const std::string temp = folder + "." + base + ".rewrite";
  std::string why;
  bool ok = copy_streams(path, temp, format_name, &why);
  // The rename happens only after the copy is complete and synced.
  if (ok && std::rename(temp.c_str(), path.c_str()) != 0) {
    why = "cannot rename " + temp;
    ok = false;
  }
  if (!ok) {
    ::unlink(temp.c_str());
    // error may be null, in which case the reason is dropped.
    if (error) *error = why;
  }
  return ok;
}
