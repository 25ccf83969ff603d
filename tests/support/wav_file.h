// Writes small 16-bit PCM WAV files for sound tests and benchmarks.
#pragma once
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

inline void write_wav(const std::string& path, int rate, int channels, const std::vector<int16_t>& samples) {
  std::ofstream out(path, std::ios::binary);
  auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  // The size in bytes counts every interleaved sample: one second of stereo at 44100 Hz is 88200
  // samples, or 176400 bytes.
  const uint32_t data = static_cast<uint32_t>(samples.size() * 2);
  out.write("RIFF", 4);
  // The RIFF size is the rest of the file: "WAVE" (4 bytes), the fmt chunk (24) and the data
  // header (8), plus the data.
  u32(36 + data);
  out.write("WAVEfmt ", 8);
  u32(16);
  // Format 1 is plain PCM. The byte rate and the block alignment below follow from 2 bytes per
  // sample.
  u16(1);
  u16(static_cast<uint16_t>(channels));
  u32(static_cast<uint32_t>(rate));
  u32(static_cast<uint32_t>(rate * channels * 2));
  u16(static_cast<uint16_t>(channels * 2));
  u16(16);
  out.write("data", 4);
  u32(data);
  out.write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(data));
}
