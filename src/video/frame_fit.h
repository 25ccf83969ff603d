// Fitting source frames to the output size (scaled with borders, or cropped and padded) and copying
// regions of a frame. Pure logic over cv::Mat, used by the frame cycle and the region commands.
#pragma once
#include <opencv2/core/mat.hpp>

// Per-source fitting state: the crop origin the operator chose, whether padding uses it, and where
// the last fitted frame's top-left landed in the output (negative when the frame was cropped).
struct FitState {
  int crop_start_x = 0;
  int crop_start_y = 0;
  int use_crop_start = 0;
  int offset_x = 0;
  int offset_y = 0;
};

// Caller-owned intermediate for the aspect correction, kept between frames.
struct FitScratch {
  cv::Mat aspect;
};

// Fits `in` (8-bit, 3 or 4 channels) to W x H into `out`; in and out may be the same Mat.
// 1. aspect_x or aspect_y not 1: first resized to (int)(cols*aspect_x) x (int)(rows*aspect_y).
// 2. Already W x H: done.
// 3. crop_scaling 1: wider and taller than W x H -> the W x H region at the crop start (a start that
//    would run past an edge is lowered to cols - W - 1 / rows - H - 1 in the state; negatives become
//    0); narrower and lower -> copied onto a transparent black W x H canvas at the crop start (clamped
//    to W - w - 1, H - h - 1) when use_crop_start is 1, else centred; otherwise resized to W x H.
// 4. Otherwise (frame scaling): a frame of W x H's aspect (cols*H == rows*W) is left as it is; any
//    other is scaled by min(W/cols, H/rows) and centred on a canvas of transparent black (a 3-channel
//    frame: (0, 100, 80)).
// The offset used is stored in the state. Returns 0, or -1 (out unchanged) for unusable input.
int frame_image(const cv::Mat& in, cv::Mat& out, int W, int H, int frame_scaling, int crop_scaling,
                double aspect_x, double aspect_y, FitState& state, FitScratch& scratch);

// True when frame_image, fitting a frame of `size` in place, would leave its pixels as they are.
bool frame_fit_is_identity(cv::Size size, int W, int H, int crop_scaling, double aspect_x, double aspect_y);

// out becomes a copy of the region (x, y, w, h) intersected with the frame, edges included. An empty
// intersection leaves out unchanged and returns -1. in and out may be the same Mat.
int crop_frame(const cv::Mat& in, cv::Mat& out, int x, int y, int w, int h);
