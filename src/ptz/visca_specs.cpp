// Camera capability files and their measurement (see visca_specs.h).
#include "ptz/visca_specs.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "common/text_file.h"
#include "ptz/visca_link.h"

// Masks each value to 16 bits and prints it in lower-case hex, so the name fits the 64-byte
// buffer: vendor 0x20 with model 0x50E gives VISCA_CAMERA_20_50e.specs.
std::string specs_file_name(int vendor, int model) {
  char name[64];
  std::snprintf(name, sizeof name, "VISCA_CAMERA_%x_%x.specs", vendor & 0xFFFF, model & 0xFFFF);
  return name;
}

// Reads the non-empty lines as base-10 integers into a local array, and the record is written only
// after all six are read. A failure therefore leaves the record as it was.
bool parse_specs_text(const std::string& text, PtzCameraRecord* record) {
  std::istringstream lines(text);
  std::string line;
  long values[6];
  int n = 0;
  while (std::getline(lines, line)) {
    if (line.empty()) continue;
    if (n == 6) return false;
    char* end = nullptr;
    const long v = std::strtol(line.c_str(), &end, 10);
    // strtol skips leading blanks, but the number must reach the end of the line, so "12 " or an
    // empty number fails, as does anything beyond ±65535.
    if (end == line.c_str() || *end != '\0' || v < -65535 || v > 65535) return false;
    values[n++] = v;
  }
  if (n != 6) return false;
  record->pan_limit = static_cast<int>(values[0]);
  record->tilt_up_limit = static_cast<int>(values[1]);
  record->tilt_down_limit = static_cast<int>(values[2]);
  record->zoom_max = static_cast<int>(values[3]);
  record->max_pan_speed = std::clamp(static_cast<int>(values[4]), 20, 24);
  record->max_tilt_speed = std::clamp(static_cast<int>(values[5]), 20, 24);
  return true;
}

// Writes the six values one per line, in the order parse_specs_text reads them.
std::string specs_text(const PtzCameraRecord& r) {
  std::string out;
  for (int v : {r.pan_limit, r.tilt_up_limit, r.tilt_down_limit, r.zoom_max, r.max_pan_speed, r.max_tilt_speed})
    out += std::to_string(v) + "\n";
  return out;
}

bool visca_specs(ViscaLink* link, int camera, PtzCameraRecord* record, const std::string& dir,
                 const std::function<void(int ms)>& wait_ms, const std::function<void(const std::string&)>& progress) {
  // Without an answering camera no model, and so no file name, can be known.
  if (!link || camera <= 0 || link->no_reply()) return false;
  if (link->GetCameraInfo(camera, &record->info) != 0) return false;
  const std::string path = (dir.empty() ? std::string() : dir + "/") +
                           specs_file_name(record->info.vendor, record->info.model);
  std::string text;
  // A readable and well-formed file ends the call; otherwise the camera is measured.
  if (read_text_file(path, text, 4096) && parse_specs_text(text, record)) return true;

  if (progress) progress("Deriving specs for " + link->address());
  PtzCameraRecord measured = *record;
  bool ok = true;
  // Every step runs even after an earlier failure; ok only records the failure, so the camera is
  // still driven back home at the end.
  auto command = [&](const visca::Message& m, int then_ms) {
    ok = link->Command(m) == 0 && ok;
    if (then_ms > 0) wait_ms(then_ms);
  };
  int pan = 0, tilt = 0;
  command(visca::set_pantilt_home(camera), 100);
  command(visca::set_pantilt_absolute_position(camera, 20, 20, 0, 0), 100);
  command(visca::set_zoom_value(camera, 0), 100);
  // Drives up-right at speed 20 for 10 s before reading. The absolute pan becomes the pan limit
  // and the tilt becomes the upward limit.
  command(visca::set_pantilt_upright(camera, 20, 20), 10000);
  command(visca::set_pantilt_stop(camera, 20, 20), 100);
  ok = link->GetPanTilt(camera, &pan, &tilt) == 0 && ok;
  measured.pan_limit = std::abs(pan);
  measured.tilt_up_limit = tilt;
  command(visca::set_pantilt_downleft(camera, 20, 20), 10000);
  command(visca::set_pantilt_stop(camera, 20, 20), 100);
  ok = link->GetPanTilt(camera, &pan, &tilt) == 0 && ok;
  measured.tilt_down_limit = tilt;
  command(visca::set_pantilt_home(camera), 100);
  command(visca::set_zoom_value(camera, 0), 100);
  // Zooms tele at nibble 3 (zoom_speed_nibble(20)) for 10 s; the zoom value then read is stored as
  // zoom_max.
  command(visca::set_zoom_tele_speed(camera, visca::zoom_speed_nibble(20)), 10000);
  ok = link->GetValue16(visca::get_zoom_value(camera), &measured.zoom_max) == 0 && ok;
  int ps = 0, ts = 0;
  ok = link->GetMaxSpeed(camera, &ps, &ts) == 0 && ok;
  measured.max_pan_speed = std::clamp(ps, 20, 24);
  measured.max_tilt_speed = std::clamp(ts, 20, 24);
  // These last moves are sent without waiting, but their results still count toward ok.
  command(visca::set_pantilt_home(camera), 0);
  command(visca::set_zoom_value(camera, 0), 0);
  command(visca::set_pantilt_absolute_position(camera, 20, 20, 0, 0), 0);
  // A measurement with a failed step is not kept: the next start measures again.
  if (!ok) return false;
  *record = measured;
  // A failed write is only reported; the measured values are still returned in the record.
  if (!write_file_atomically(path, specs_text(measured)))
    std::fprintf(stderr, "Error: Cannot write %s.\n", path.c_str());
  return true;
}
