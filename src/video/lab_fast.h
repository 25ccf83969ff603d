// 8-bit BGR <-> L*a*b* conversions that give exactly the bytes of OpenCV's cvtColor (COLOR_BGR2Lab and
// COLOR_Lab2BGR), several times faster: the lightness equalisation converts every frame both ways.
#pragma once

namespace cv {
class Mat;
}

// Which code converts: the fastest the processor offers (AVX-512, AVX2), at most AVX2, or the plain
// per-pixel code. All give the same bytes; a choice the processor lacks falls back to the next one.
enum class LabKernel { fastest, avx2, scalar };

// `bgra` is 8-bit with 4 channels, channel 0 read as blue (as OpenCV's BGR codes read it). Writes the
// lightness plane (CV_8UC1) and the interleaved a, b plane (CV_8UC2) of the same size; they are
// reallocated only when their size or type differs. Returns 0, or -1 for any other input.
int bgr_to_lab_planes(const cv::Mat& bgra, cv::Mat& lightness, cv::Mat& ab,
                      LabKernel kernel = LabKernel::fastest);

// The way back from the two planes into an 8-bit 4-channel picture with alpha 255, blue in channel 0,
// as cvtColor(lab, bgra, COLOR_Lab2BGR, 4) gives. `bgra` is reallocated only when its size or type
// differs, so a frame of the right shape is written in place. Returns 0, or -1 for mismatched planes.
int lab_planes_to_bgr(const cv::Mat& lightness, const cv::Mat& ab, cv::Mat& bgra,
                      LabKernel kernel = LabKernel::fastest);

// True when the tables built at start-up reproduce OpenCV on every probe; when false (another OpenCV
// whose arithmetic differs) both conversions hand the work to cv::cvtColor and stay exact.
bool lab_tables_match_opencv();
