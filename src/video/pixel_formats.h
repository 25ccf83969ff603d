// Pixel-format conversions for network video: RGB(A) frames to UYVY 4:2:2 (with an optional alpha
// plane) for sending, and 16-bit semi-planar 4:2:2 ("P216") pictures from a peer to BGRA.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace cv {
class Mat;
}

// Every function returns 0 on success and -1 on failure; on failure its outputs are left as they were.

// rgb: 8-bit 3-channel (R, G, B in bytes 0..2); yuv: 8-bit 2-channel of the same size, already
// allocated. Each pair of pixels becomes U, Y1, V, Y2 with the chroma of the pair's first pixel; an odd
// last pixel is paired with itself and keeps only its U and Y, as its row holds no room for more.
// A mismatch prints "Error: rgb.size() == yuv.size() && rgb.depth() == CV_8U && ..." and fails.
int rgb_to_yuv422_uyvy(const cv::Mat& rgb, cv::Mat& yuv);

// frame: 8-bit 4-channel, width x height; its fourth channel is ignored. output becomes a
// height x width 2-channel UYVY picture (kept when it already has that shape, so no allocation).
int BGRA_UYVY(const cv::Mat& frame, cv::Mat& output, int width, int height);

// As BGRA_UYVY, into `buffer`: width*height*2 bytes of UYVY rows, then width*height bytes of 255 (an
// opaque alpha plane). The buffer is resized, so its capacity carries over from call to call.
int BGRA_UYVA(const cv::Mat& frame, std::vector<std::uint8_t>& buffer, int width, int height);

// data: `byte_length` bytes from a peer holding `height` rows of 16-bit little-endian luma, each row
// starting `stride` bytes after the previous one, followed at data + stride*height by `height` rows
// of interleaved 16-bit (Cb, Cr) pairs, one pair for every two pixels, with the same stride. output
// becomes a height x width 8-bit 4-channel picture in B, G, R, A byte order (alpha 255). The sizes
// come from the network: they are checked against byte_length before anything is read.
int P216_BGR(cv::Mat& output, const std::uint8_t* data, std::size_t byte_length, std::size_t stride,
             int width, int height);

// The largest width or height any conversion accepts; a larger value is taken as hostile.
constexpr int kMaxConvertedSide = 16384;
