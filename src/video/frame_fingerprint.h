// A 64-bit fingerprint of a picture's bytes (with its size and type), so that the frame cycle can tell
// an unchanged picture from a new one by reading it once instead of keeping and comparing a copy.
#pragma once
#include <cstdint>

namespace cv {
class Mat;
}

uint64_t frame_fingerprint(const cv::Mat& picture);

// A key of the same kind for a picture known by number instead of by its bytes: picture `number` of
// source `source_id`. Different sources or numbers give different keys (and, in practice, keys that
// no fingerprint equals), so a new picture is never taken for an old one.
uint64_t numbered_picture_key(int source_id, uint64_t number);
