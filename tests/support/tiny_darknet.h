// Small Darknet networks written by the tests themselves: a tiny detector whose answers are known from
// the picture's cell geometry, a "bench" network of plain convolutions for timing, and names files.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace tiny_darknet {

struct Files {
  std::string cfg, weights;
};

inline bool write_file(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

// A weights file of version 0.2 (three 32-bit version numbers and a 64-bit count of pictures seen),
// then the floats in layer order: for each convolution without batch normalisation, its biases, then
// its weights filter by filter (input channel, row, column).
inline std::string weights_bytes(const std::vector<float>& values) {
  std::string bytes;
  const int32_t version[3] = {0, 2, 0};
  const int64_t seen = 0;
  bytes.append(reinterpret_cast<const char*>(version), sizeof version);
  bytes.append(reinterpret_cast<const char*>(&seen), sizeof seen);
  bytes.append(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(float));
  return bytes;
}

// The header alone, as a weights file cut short.
inline std::string header_only_weights() { return weights_bytes({}); }

// The pooled cells of the tiny network: 416 / 32 = 13 per side.
constexpr int kCells = 13;
constexpr int kCellSide = 32;

// The detection head shared by both networks: a 32 x 32 max pool to 13 x 13 cells, a 1 x 1 convolution
// of 21 filters (3 anchors x (x, y, w, h, objectness, 2 class scores)), and a yolo layer with three
// 32 x 32 anchors, so that a box at offset and size logits 0 covers exactly its cell.
inline std::string head_cfg() {
  return "[maxpool]\nsize=32\nstride=32\npadding=0\n\n"
         "[convolutional]\nfilters=21\nsize=1\nstride=1\npad=0\nactivation=linear\n\n"
         "[yolo]\nmask=0,1,2\nanchors=32,32, 32,32, 32,32\nclasses=2\nnum=3\n";
}

// The head's weights over `channels` inputs. With `firing` (the tiny network's 3 colour channels, red
// first): the yolo layer applies a logistic function to x, y, objectness and the class logits, so
//  - anchor 0's objectness is 60 red - 60 green - 30: +30 (a logistic of exactly 1 in float) where the
//    pooled cell holds red without green (red or magenta), -30 (about 0) elsewhere;
//  - class 0's logit is 60 red - 60 blue - 30: confidence 1 for red, about 0 for magenta;
//  - class 1's logit is 0: its score is exactly 0.5 wherever the objectness is 1;
//  - anchors 1 and 2 never fire (objectness -30).
// Without `firing` every weight is 0.
inline std::vector<float> head_weights(int channels, bool firing) {
  constexpr int kFilters = 21, kPerAnchor = 7;
  std::vector<float> biases(kFilters, 0.f), weights(static_cast<size_t>(kFilters * channels), 0.f);
  if (firing) {
    auto w = [&](int filter, int channel) -> float& { return weights[static_cast<size_t>(filter * channels + channel)]; };
    const int objectness = 4, class0 = 5;
    biases[objectness] = -30;
    w(objectness, 0) = 60;
    w(objectness, 1) = -60;
    biases[class0] = -30;
    w(class0, 0) = 60;
    w(class0, 2) = -60;
    biases[kPerAnchor + objectness] = -30;
    biases[2 * kPerAnchor + objectness] = -30;
  }
  std::vector<float> values = biases;
  values.insert(values.end(), weights.begin(), weights.end());
  return values;
}

inline std::string net_cfg(int side = 416) {
  return "[net]\nbatch=1\nwidth=" + std::to_string(side) + "\nheight=" + std::to_string(side) + "\nchannels=3\n\n";
}

// Writes "tiny.cfg" and "tiny.weights" into `dir`.
inline bool write_tiny(const std::string& dir, Files* files) {
  files->cfg = dir + "/tiny.cfg";
  files->weights = dir + "/tiny.weights";
  return write_file(files->cfg, net_cfg() + head_cfg()) && write_file(files->weights, weights_bytes(head_weights(3, true)));
}

// Writes "bench.cfg" and "bench.weights" into `dir`: `convolutions` 3 x 3 convolutions of `filters`
// filters at 416 x 416 (leaky, all weights 0), then the detection head, also with weights 0. The
// defaults cost about 100 ms a pass on one core of a small machine; the head scores every box 0.25.
inline bool write_bench(const std::string& dir, Files* files, int convolutions = 12, int filters = 8) {
  files->cfg = dir + "/bench.cfg";
  files->weights = dir + "/bench.weights";
  std::string cfg = net_cfg();
  std::vector<float> values;
  int channels = 3;
  for (int i = 0; i < convolutions; ++i) {
    cfg += "[convolutional]\nfilters=" + std::to_string(filters) + "\nsize=3\nstride=1\npad=1\nactivation=leaky\n\n";
    values.resize(values.size() + static_cast<size_t>(filters + filters * channels * 9), 0.f);
    channels = filters;
  }
  cfg += head_cfg();
  const std::vector<float> head = head_weights(channels, false);
  values.insert(values.end(), head.begin(), head.end());
  return write_file(files->cfg, cfg) && write_file(files->weights, weights_bytes(values));
}

// A names file, one name a line.
inline bool write_names(const std::string& path, const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += name + "\n";
  return write_file(path, text);
}

}  // namespace tiny_darknet
