// The frame cycle's step that brings a straight-RGBA frame to the output size before it goes to the
// encoders and the monitor window: the frame itself, a window cut out of it, or a bilinear resize.
#pragma once
#include <opencv2/core/mat.hpp>

// Returns `rgba` itself when it already has the output size. With `crop` on and a frame at least as
// large as the output in both directions, returns a view (no copy) of the out_w x out_h window at
// (crop_x, crop_y), the origin moved so that the window lies inside the frame. Otherwise resizes
// bilinearly into *scratch (kept by the caller and reused: no allocation once it has the output size)
// and returns it. An empty frame or a non-positive output size gives an empty picture.
cv::Mat output_picture(const cv::Mat& rgba, int out_w, int out_h, bool crop, int crop_x, int crop_y,
                       cv::Mat* scratch);
