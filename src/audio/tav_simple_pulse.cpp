// The program's own blocking PulseAudio connection: a context and one stream on a threaded main loop,
// signalled from the state, read/write-request and latency-update callbacks.
#include "audio/tav_simple_pulse.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cstring>

namespace {

// Each callback only wakes the threads waiting on the main loop; every waiter re-reads the state
// it waits for, so it does not matter which event fired. `user` is the TavSimple registered with
// the callback.
void context_state_cb(pa_context*, void* user) { static_cast<TavSimple*>(user)->Signal(); }
void stream_state_cb(pa_stream*, void* user) { static_cast<TavSimple*>(user)->Signal(); }
void stream_request_cb(pa_stream*, size_t, void* user) { static_cast<TavSimple*>(user)->Signal(); }
void stream_latency_cb(pa_stream*, void* user) { static_cast<TavSimple*>(user)->Signal(); }
void success_cb(pa_stream*, int, void* user) { static_cast<TavSimple*>(user)->Signal(); }

// Bound on the wake-ups spent waiting for timing data before a latency query gives up.
constexpr int kLatencyWaits = 50;

}  // namespace

void TavSimple::Signal() { pa_threaded_mainloop_signal(mainloop_, 0); }

// The caller holds the main-loop lock. The flag is checked before waiting, so a call made after
// Interrupt never blocks. It is checked again after waking, because Interrupt's signal is also
// what wakes a waiter that is already blocked.
bool TavSimple::WaitStep() {
  if (interrupted_.load()) return false;
  pa_threaded_mainloop_wait(mainloop_);
  return !interrupted_.load();
}

std::unique_ptr<TavSimple> TavSimple::Open(const PulseStreamParams& params, std::string* error) {
  std::unique_ptr<TavSimple> s(new TavSimple);
  s->record_ = params.record;
  // `locked` tells whether this thread holds the main-loop lock. The lock is released before the
  // returned null destroys `s`, whose destructor stops the loop thread.
  auto fail = [&](const char* what, bool locked) -> std::unique_ptr<TavSimple> {
    if (error) {
      *error = what;
      if (s->context_) {
        *error += ": ";
        *error += pa_strerror(pa_context_errno(s->context_));
      }
    }
    if (locked) pa_threaded_mainloop_unlock(s->mainloop_);
    return nullptr;
  };

  pa_sample_spec spec;
  spec.format = PA_SAMPLE_S16LE;
  spec.rate = static_cast<uint32_t>(params.rate);
  spec.channels = static_cast<uint8_t>(params.channels);
  // The checks on the ints catch values the narrowing casts above would wrap, e.g. 300 channels
  // becomes 44 as a uint8_t and would otherwise pass.
  if (params.rate <= 0 || params.channels <= 0 || params.channels > static_cast<int>(PA_CHANNELS_MAX) || !pa_sample_spec_valid(&spec))
    return fail("invalid sample specification", false);

  s->mainloop_ = pa_threaded_mainloop_new();
  if (!s->mainloop_) return fail("cannot create a main loop", false);
  s->context_ = pa_context_new(pa_threaded_mainloop_get_api(s->mainloop_), params.application.c_str());
  if (!s->context_) return fail("cannot create a context", false);
  // The callback is set before connecting so that no state change goes unsignalled.
  pa_context_set_state_callback(s->context_, context_state_cb, s.get());
  // The connect result decides before any main loop runs: an unreachable server fails here.
  if (pa_context_connect(s->context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
    return fail("cannot connect", false);

  // The lock is taken before the loop thread starts, so no state callback can signal between
  // reading the state and waiting; each wait releases the lock.
  pa_threaded_mainloop_lock(s->mainloop_);
  if (pa_threaded_mainloop_start(s->mainloop_) < 0) return fail("cannot start the main loop", true);
  for (;;) {
    const pa_context_state_t state = pa_context_get_state(s->context_);
    if (state == PA_CONTEXT_READY) break;
    if (!PA_CONTEXT_IS_GOOD(state)) return fail("connection failed", true);
    pa_threaded_mainloop_wait(s->mainloop_);
  }

  // A null channel map gives the default map for the channel count.
  s->stream_ = pa_stream_new(s->context_, params.stream_name.c_str(), &spec, nullptr);
  if (!s->stream_) return fail("cannot create the stream", true);
  pa_stream_set_state_callback(s->stream_, stream_state_cb, s.get());
  pa_stream_set_read_callback(s->stream_, stream_request_cb, s.get());
  pa_stream_set_write_callback(s->stream_, stream_request_cb, s.get());
  pa_stream_set_latency_update_callback(s->stream_, stream_latency_cb, s.get());

  pa_buffer_attr attr;
  attr.maxlength = params.attr.maxlength;
  attr.tlength = params.attr.tlength;
  attr.prebuf = params.attr.prebuf;
  attr.minreq = params.attr.minreq;
  attr.fragsize = params.attr.fragsize;
  const pa_buffer_attr* attr_ptr = params.use_attr ? &attr : nullptr;
  // Automatic timing updates keep latency data at hand, which is what LatencyUs reads.
  const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_ADJUST_LATENCY |
                                                    PA_STREAM_AUTO_TIMING_UPDATE);
  const char* device = params.device.empty() ? nullptr : params.device.c_str();
  const int r = params.record ? pa_stream_connect_record(s->stream_, device, attr_ptr, flags)
                              : pa_stream_connect_playback(s->stream_, device, attr_ptr, flags, nullptr, nullptr);
  if (r < 0) return fail("cannot connect the stream", true);
  for (;;) {
    const pa_stream_state_t state = pa_stream_get_state(s->stream_);
    if (state == PA_STREAM_READY) break;
    if (!PA_STREAM_IS_GOOD(state)) return fail("stream failed", true);
    pa_threaded_mainloop_wait(s->mainloop_);
  }
  pa_threaded_mainloop_unlock(s->mainloop_);
  return s;
}

// The loop thread is stopped first so that no callback runs while the stream and context are
// released. Each member is checked because a failed Open destroys a partly built object.
TavSimple::~TavSimple() {
  if (mainloop_) pa_threaded_mainloop_stop(mainloop_);
  if (stream_) pa_stream_unref(stream_);
  if (context_) {
    pa_context_disconnect(context_);
    pa_context_unref(context_);
  }
  if (mainloop_) pa_threaded_mainloop_free(mainloop_);
}

// The flag is set before the lock is taken, and the signal is sent under the lock. A waiter is
// therefore either before its check in WaitStep or already waiting, and never misses both.
void TavSimple::Interrupt() {
  interrupted_.store(true);
  pa_threaded_mainloop_lock(mainloop_);
  pa_threaded_mainloop_signal(mainloop_, 0);
  pa_threaded_mainloop_unlock(mainloop_);
}

// A peeked fragment is kept across calls. E.g. a 4096-byte read against a 3000-byte fragment
// copies 3000 bytes, drops the fragment, peeks the next one and copies 1096 bytes from it. The
// rest of that fragment is held for the next Read.
int TavSimple::Read(void* data, size_t length) {
  auto* out = static_cast<uint8_t*>(data);
  pa_threaded_mainloop_lock(mainloop_);
  // Counts empty peeks in a row; it is reset whenever data or a hole arrives. The eleventh empty
  // peek fails the read, after ten waits.
  int empty_wakes = 0;
  int result = 0;
  while (length > 0 && result == 0) {
    while (!read_data_) {
      if (interrupted_.load()) {
        result = -1;
        break;
      }
      const void* fragment = nullptr;
      size_t fragment_length = 0;
      if (pa_stream_peek(stream_, &fragment, &fragment_length) < 0) {
        result = -1;
        break;
      }
      if (fragment_length == 0) {  // nothing yet
        if (++empty_wakes > 10) {
          result = -1;
          break;
        }
        pa_threaded_mainloop_wait(mainloop_);
        continue;
      }
      // A non-zero length with no data is a hole in the stream. It has to be dropped before the
      // next peek can move past it.
      if (!fragment) {  // a hole: skip it
        if (pa_stream_drop(stream_) < 0) {
          result = -1;
          break;
        }
        empty_wakes = 0;
        continue;
      }
      read_data_ = static_cast<const uint8_t*>(fragment);
      read_length_ = fragment_length;
      read_index_ = 0;
      empty_wakes = 0;
    }
    // The inner loop's breaks only leave the inner loop; this ends the read. Bytes already copied
    // stay in `out`, but -1 is returned.
    if (result != 0) break;
    const size_t n = std::min(length, read_length_);
    std::memcpy(out, read_data_ + read_index_, n);
    out += n;
    length -= n;
    read_index_ += n;
    read_length_ -= n;
    // A fragment is dropped only once it is fully copied. The held pointer stays valid until that
    // drop.
    if (read_length_ == 0) {
      read_data_ = nullptr;
      read_index_ = 0;
      if (pa_stream_drop(stream_) < 0) result = -1;
    }
  }
  pa_threaded_mainloop_unlock(mainloop_);
  return result;
}

// Writes in pieces the server accepts, e.g. 8192 bytes with 4096 writable go in two writes with a
// wait between them. With a null free callback the library copies the data.
int TavSimple::Write(const void* data, size_t length) {
  const auto* in = static_cast<const uint8_t*>(data);
  pa_threaded_mainloop_lock(mainloop_);
  int result = 0;
  while (length > 0) {
    size_t writable = 0;
    while ((writable = pa_stream_writable_size(stream_)) == 0) {
      if (!WaitStep()) break;
    }
    // WaitStep returning false leaves `writable` at 0, so the interruption is caught here. A
    // writable size of (size_t)-1 is the library's error value.
    if (interrupted_.load() || writable == static_cast<size_t>(-1)) {
      result = -1;
      break;
    }
    writable = std::min(writable, length);
    if (pa_stream_write(stream_, in, writable, nullptr, 0, PA_SEEK_RELATIVE) < 0) {
      result = -1;
      break;
    }
    in += writable;
    length -= writable;
  }
  pa_threaded_mainloop_unlock(mainloop_);
  return result;
}

int TavSimple::Flush() {
  pa_threaded_mainloop_lock(mainloop_);
  int result = 0;
  // A fragment the reader still holds is given back first. The reader may take a new one while the
  // flush below waits with the lock released, so it is looked at again before draining: dropping a
  // fragment behind the reader's back would leave it copying freed memory and failing its next drop.
  auto release_held = [&] {
    if (!record_ || !read_data_) return;
    read_data_ = nullptr;
    read_index_ = read_length_ = 0;
    if (pa_stream_drop(stream_) < 0) result = -1;
  };
  release_held();
  // The flush is only sent when giving back the held fragment succeeded.
  pa_operation* op = result == 0 ? pa_stream_flush(stream_, success_cb, this) : nullptr;
  if (!op) {
    result = -1;
  } else {
    // success_cb signals when the operation ends. Each wait releases the lock, which is why a Read
    // can take a new fragment meanwhile.
    while (pa_operation_get_state(op) == PA_OPERATION_RUNNING) {
      if (!WaitStep()) {
        pa_operation_cancel(op);
        result = -1;
        break;
      }
    }
    pa_operation_unref(op);
  }
  release_held();
  // Recorded data already delivered to this client is not reached by the server's flush.
  while (result == 0 && record_ && pa_stream_readable_size(stream_) > 0) {
    const void* fragment = nullptr;
    size_t fragment_length = 0;
    // A hole, which has a length but no data, is dropped here like a fragment.
    if (pa_stream_peek(stream_, &fragment, &fragment_length) < 0 || fragment_length == 0) break;
    if (pa_stream_drop(stream_) < 0) result = -1;
  }
  pa_threaded_mainloop_unlock(mainloop_);
  return result;
}

// Retries for up to kLatencyWaits wake-ups while the server has no timing data yet
// (PA_ERR_NODATA); any other error gives -1.
int64_t TavSimple::LatencyUs() {
  pa_threaded_mainloop_lock(mainloop_);
  int64_t result = -1;
  for (int waits = 0; waits < kLatencyWaits; ++waits) {
    pa_usec_t t = 0;
    int negative = 0;
    if (pa_stream_get_latency(stream_, &t, &negative) >= 0) {
      if (record_ && !negative) {
        // The part of the held fragment already copied out is taken off and the result is clamped
        // at zero. E.g. at 44100 Hz stereo S16, 17640 bytes read is 100000 us.
        const pa_usec_t already_read = pa_bytes_to_usec(read_index_, pa_stream_get_sample_spec(stream_));
        t = t > already_read ? t - already_read : 0;
      }
      result = negative ? 0 : static_cast<int64_t>(t);
      break;
    }
    if (pa_context_errno(context_) != PA_ERR_NODATA) break;
    if (!WaitStep()) break;
  }
  pa_threaded_mainloop_unlock(mainloop_);
  return result;
}

// Has the signature of a simple-API read; null gives -1.
int tav_simple_read(TavSimple* connection, void* data, size_t length, int* /*error*/) {
  if (!connection) return -1;
  return connection->Read(data, length);
}
