// A 64-bit fingerprint of a picture's bytes (with its size and type), so that the frame cycle can tell
// an unchanged picture from a new one by reading it once instead of keeping and comparing a copy.
#pragma once
#include <cstdint>

namespace cv {
class Mat;
}

uint64_t frame_fingerprint(const cv::Mat& picture);
