// Device discovery with a non-threaded main loop and a context named "test"; input probing with a
// short record stream of the program's own kind.
#include "audio/pulse_devices.h"

#include <pulse/pulseaudio.h>

#include <cstdio>

#include "audio/tav_simple_pulse.h"

namespace {

// Shared by the callbacks and the loop in pa_get_devicelist through the userdata pointer; the
// three pointers lead to the caller's own outputs, so results land directly in them.
struct ListState {
  int context_state = 0;  // 0 not ready yet, 1 ready, 2 failed or terminated
  PulseServerDefaults* defaults;
  PulseDeviceList* inputs;
  PulseDeviceList* outputs;
};

// Every state other than ready, failed or terminated sets 0, so the loop in pa_get_devicelist
// keeps iterating while the context is still connecting.
void state_cb(pa_context* context, void* user) {
  auto* state = static_cast<ListState*>(user);
  switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY: state->context_state = 1; break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED: state->context_state = 2; break;
    default: state->context_state = 0; break;
  }
}

// A null text gives an empty string, and the limit counts bytes, not characters: a 600-byte name
// with limit 511 keeps its first 511 bytes.
std::string cut(const char* text, size_t limit) {
  if (!text) return std::string();
  std::string s(text);
  if (s.size() > limit) s.resize(limit);
  return s;
}

// Fills the first entry still marked 0. The lists are reset before each query, so entries fill in
// arrival order and the first unmarked one ends the list; with 16 entries a seventeenth device is
// dropped.
void append(PulseDeviceList& list, const char* name, uint32_t index, const char* description,
            const pa_sample_spec& spec) {
  for (PulseDeviceEntry& entry : list) {
    if (entry.initialised) continue;
    entry.initialised = 1;
    entry.name = cut(name, 511);
    entry.index = index;
    entry.description = cut(description, 255);
    entry.channels = spec.channels;
    entry.rate = static_cast<int>(spec.rate);
    return;
  }
  // A full list ignores further devices.
}

void server_info_cb(pa_context*, const pa_server_info* info, void* user) {
  auto* state = static_cast<ListState*>(user);
  if (!info) return;
  state->defaults->default_output = cut(info->default_sink_name, 4095);
  state->defaults->default_input = cut(info->default_source_name, 4095);
}

// A positive eol marks the end of the list; a null info, as on an error, is skipped as well.
void sink_cb(pa_context*, const pa_sink_info* info, int eol, void* user) {
  if (eol > 0 || !info) return;
  append(*static_cast<ListState*>(user)->outputs, info->name, info->index, info->description, info->sample_spec);
}

void source_cb(pa_context*, const pa_source_info* info, int eol, void* user) {
  if (eol > 0 || !info) return;
  append(*static_cast<ListState*>(user)->inputs, info->name, info->index, info->description, info->sample_spec);
}

}  // namespace

int pa_get_devicelist(PulseServerDefaults& defaults, PulseDeviceList& inputs, PulseDeviceList& outputs) {
  defaults = PulseServerDefaults();
  inputs = PulseDeviceList();
  outputs = PulseDeviceList();
  // context_state starts at 0, so no query is sent until the state callback reports ready.
  ListState state{0, &defaults, &inputs, &outputs};

  pa_mainloop* loop = pa_mainloop_new();
  if (!loop) return -1;
  pa_context* context = pa_context_new(pa_mainloop_get_api(loop), "test");
  if (!context) {
    pa_mainloop_free(loop);
    return -1;
  }
  auto finish = [&](int result) {
    pa_context_disconnect(context);
    pa_context_unref(context);
    pa_mainloop_free(loop);
    return result;
  };
  pa_context_set_state_callback(context, state_cb, &state);
  // Without a reachable server the state callback may never report failure: decide here.
  if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return finish(-1);

  // step issues three queries one after another: server info, then sinks, then sources. Each
  // starts only after the previous operation has left the running state, and step 3 ends with
  // success.
  int step = 0;
  pa_operation* op = nullptr;
  for (;;) {
    if (pa_mainloop_iterate(loop, 1, nullptr) < 0) {
      if (op) pa_operation_unref(op);
      return finish(-1);
    }
    if (state.context_state == 0) continue;
    if (state.context_state == 2) {
      if (op) pa_operation_unref(op);
      return finish(-1);
    }
    // The running operation's callbacks are still filling the lists, so iterate until it
    // completes.
    if (op && pa_operation_get_state(op) == PA_OPERATION_RUNNING) continue;
    if (op) {
      pa_operation_unref(op);
      op = nullptr;
    }
    switch (step++) {
      case 0: op = pa_context_get_server_info(context, server_info_cb, &state); break;
      case 1: op = pa_context_get_sink_info_list(context, sink_cb, &state); break;
      case 2: op = pa_context_get_source_info_list(context, source_cb, &state); break;
      default: return finish(0);
    }
    // A null operation means the query could not be sent at all.
    if (!op) return finish(-1);
  }
}

// The stream is closed when probe leaves scope. If it fails to open, the result is false and
// *latency_us is left untouched.
bool probe_input_device(const std::string& device, int64_t* latency_us) {
  PulseStreamParams params;
  params.record = true;
  params.stream_name = "record";
  params.device = device;
  params.rate = 44100;
  params.channels = 1;
  params.use_attr = true;
  params.attr.maxlength = 8192;
  params.attr.tlength = 1;
  params.attr.prebuf = 1;
  params.attr.minreq = 1;
  params.attr.fragsize = 2048;
  std::unique_ptr<TavSimple> probe = TavSimple::Open(params);
  if (!probe) return false;
  const int64_t latency = probe->LatencyUs();
  if (latency_us) *latency_us = latency;
  return input_latency_acceptable(latency);
}

std::vector<PulseDeviceInfo> pulse_list_devices(std::string* default_input, std::string* default_output,
                                                bool inputs, int limit) {
  std::vector<PulseDeviceInfo> devices;
  PulseServerDefaults defaults;
  PulseDeviceList input_list, output_list;
  if (pa_get_devicelist(defaults, input_list, output_list) < 0) {
    std::fprintf(stderr, "Error: failed to get device list\n");
    return devices;
  }
  if (default_input) *default_input = defaults.default_input;
  if (default_output) *default_output = defaults.default_output;
  const PulseDeviceList& list = inputs ? input_list : output_list;
  for (const PulseDeviceEntry& entry : list) {
    // limit counts accepted devices only, so rejected probes do not use it up; a limit of 0
    // returns nothing.
    if (static_cast<int>(devices.size()) >= limit || !entry.initialised) break;
    // Every input is opened as a probe stream, one after another, and refused devices are skipped.
    if (inputs && !probe_input_device(entry.name)) continue;
    devices.push_back({entry.name, entry.description, entry.index, entry.channels, entry.rate});
  }
  return devices;
}
