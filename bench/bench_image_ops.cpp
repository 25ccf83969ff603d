// Frame operations and network pixel conversions at 1920x1080, each beside a reference doing its core
// work with bare OpenCV calls in the same run. OpenCV is held to one thread: the budgets are per core.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdint>
#include <vector>

#include "video/image_ops.h"
#include "video/pixel_formats.h"

namespace {

const int kW = 1920, kH = 1080;

// A camera-like picture: smooth colour ramps, solid shapes (a green screen among them) and mild noise,
// so that edge detection and equalisation see edges and flat areas as in real frames.
const cv::Mat& picture() {
  // Built once, on the first call, by the lambda; later calls return the same frame, so benchmarks
  // never pay for building it inside their loops once it exists.
  static const cv::Mat frame = [] {
    cv::Mat m(kH, kW, CV_8UC4);
    for (int i = 0; i < kH; ++i)
      for (int j = 0; j < kW; ++j) m.at<cv::Vec4b>(i, j) = cv::Vec4b(j * 255 / kW, i * 255 / kH, 128, 255);
    cv::rectangle(m, cv::Rect(200, 150, 700, 600), cv::Scalar(30, 200, 40, 255), cv::FILLED);
    cv::circle(m, cv::Point(1300, 500), 300, cv::Scalar(220, 180, 160, 255), cv::FILLED);
    cv::rectangle(m, cv::Rect(1100, 800, 600, 200), cv::Scalar(20, 40, 200, 255), cv::FILLED);
    cv::Mat noise(kH, kW, CV_8UC4);
    // The upper bound is exclusive, so the first three channels get 0 to 11 and the fourth gets
    // none. The 8-bit addition below saturates, so 250 plus 11 stays at 255.
    cv::randu(noise, cv::Scalar(0, 0, 0, 0), cv::Scalar(12, 12, 12, 0));
    m += noise;
    return m;
  }();
  return frame;
}

cv::Mat rgb_picture() {
  cv::Mat rgb;
  // Drops the fourth channel to give the three-channel input that the RGB conversions below take.
  cv::cvtColor(picture(), rgb, cv::COLOR_RGBA2RGB);
  return rgb;
}

template <class Op>
void run_in_place(benchmark::State& state, Op op) {
  cv::Mat frame = picture().clone();
  for (auto _ : state) {
    if (op(frame) != 0) {
      state.SkipWithError("the operation failed");
      break;
    }
    benchmark::DoNotOptimize(frame.data);
  }
}

// For operations whose result would feed back into the next call's cost: each call starts from the
// picture (restored outside the timing).
template <class Op>
void run_on_fresh_copy(benchmark::State& state, Op op) {
  cv::Mat frame = picture().clone();
  for (auto _ : state) {
    // The restore from the picture is excluded from the figure, so only the operation itself is
    // measured.
    state.PauseTiming();
    picture().copyTo(frame);
    state.ResumeTiming();
    if (op(frame) != 0) {
      state.SkipWithError("the operation failed");
      break;
    }
    benchmark::DoNotOptimize(frame.data);
  }
}

// ---- Conversions ----

void BM_RgbToUyvy(benchmark::State& state) {
  const cv::Mat rgb = rgb_picture();
  // Allocated once at full size, two bytes per pixel as packed 4:2:2 needs, so the loop times only
  // the conversion.
  cv::Mat yuv(kH, kW, CV_8UC2);
  for (auto _ : state) {
    rgb_to_yuv422_uyvy(rgb, yuv);
    benchmark::DoNotOptimize(yuv.data);
  }
}
BENCHMARK(BM_RgbToUyvy)->Unit(benchmark::kMillisecond);

void BM_RefRgbToYuv444(benchmark::State& state) {
  const cv::Mat rgb = rgb_picture();
  cv::Mat yuv(kH, kW, CV_8UC3);
  for (auto _ : state) {
    // The reference writes three bytes per pixel of full 4:4:4 output, more than the two bytes of
    // 4:2:2 above.
    cv::cvtColor(rgb, yuv, cv::COLOR_RGB2YUV);
    benchmark::DoNotOptimize(yuv.data);
  }
}
BENCHMARK(BM_RefRgbToYuv444)->Unit(benchmark::kMillisecond);

void BM_BgraUyvy(benchmark::State& state) {
  cv::Mat out;
  for (auto _ : state) {
    // The output starts empty, so only the first call allocates, provided the conversion keeps the
    // buffer at the same size.
    BGRA_UYVY(picture(), out, kW, kH);
    benchmark::DoNotOptimize(out.data);
  }
}
BENCHMARK(BM_BgraUyvy)->Unit(benchmark::kMillisecond);

void BM_BgraUyva(benchmark::State& state) {
  std::vector<std::uint8_t> buffer;
  for (auto _ : state) {
    BGRA_UYVA(picture(), buffer, kW, kH);
    benchmark::DoNotOptimize(buffer.data());
  }
}
BENCHMARK(BM_BgraUyva)->Unit(benchmark::kMillisecond);

void BM_RefRgbaToYuv444(benchmark::State& state) {
  cv::Mat yuv(kH, kW, CV_8UC3);
  for (auto _ : state) {
    // OpenCV accepts a four-channel source for this conversion and ignores its fourth channel.
    cv::cvtColor(picture(), yuv, cv::COLOR_RGB2YUV);
    benchmark::DoNotOptimize(yuv.data);
  }
}
BENCHMARK(BM_RefRgbaToYuv444)->Unit(benchmark::kMillisecond);

void BM_RefRgbaToYuvI420(benchmark::State& state) {
  cv::Mat yuv;
  for (auto _ : state) {
    // I420 output is one channel of 1.5 times the height: 1620 rows of 1920 bytes.
    cv::cvtColor(picture(), yuv, cv::COLOR_RGBA2YUV_I420);
    benchmark::DoNotOptimize(yuv.data);
  }
}
BENCHMARK(BM_RefRgbaToYuvI420)->Unit(benchmark::kMillisecond);

std::vector<std::uint8_t> p216_picture() {
  // Four bytes per pixel, 1920*1080*4 = 8,294,400 bytes, filled through a header over the vector's
  // own memory without a copy.
  std::vector<std::uint8_t> data(static_cast<size_t>(kW) * kH * 4);
  cv::Mat bytes(1, static_cast<int>(data.size()), CV_8UC1, data.data());
  cv::randu(bytes, 0, 256);
  return data;
}

void BM_P216ToBgra(benchmark::State& state) {
  const std::vector<std::uint8_t> data = p216_picture();
  cv::Mat out;
  for (auto _ : state) {
    // A row stride of kW*2 = 3840 bytes, two bytes per sample across the width.
    P216_BGR(out, data.data(), data.size(), kW * 2, kW, kH);
    benchmark::DoNotOptimize(out.data);
  }
}
BENCHMARK(BM_P216ToBgra)->Unit(benchmark::kMillisecond);

// The nearest OpenCV conversion: 8-bit UYVY 4:2:2 to BGRA (it has no 16-bit 4:2:2 input).
void BM_RefUyvyToBgra(benchmark::State& state) {
  // Random bytes are enough here, because the conversion's cost does not depend on the values.
  cv::Mat uyvy(kH, kW, CV_8UC2);
  cv::randu(uyvy, 0, 256);
  cv::Mat out(kH, kW, CV_8UC4);
  for (auto _ : state) {
    cv::cvtColor(uyvy, out, cv::COLOR_YUV2BGRA_UYVY);
    benchmark::DoNotOptimize(out.data);
  }
}
BENCHMARK(BM_RefUyvyToBgra)->Unit(benchmark::kMillisecond);

// ---- Colour operations ----

void BM_BlurMat(benchmark::State& state) { run_in_place(state, [](cv::Mat& f) { return blur_mat(f, 5); }); }
BENCHMARK(BM_BlurMat)->Unit(benchmark::kMillisecond);

void BM_RefBlur(benchmark::State& state) {
  run_in_place(state, [](cv::Mat& f) {
    // A 5x5 box filter written back into the frame, the same size blur_mat is given.
    cv::blur(f, f, cv::Size(5, 5));
    return 0;
  });
}
BENCHMARK(BM_RefBlur)->Unit(benchmark::kMillisecond);

void BM_ClaheMat(benchmark::State& state) { run_on_fresh_copy(state, [](cv::Mat& f) { return clahe_mat(f, 2); }); }
BENCHMARK(BM_ClaheMat)->Unit(benchmark::kMillisecond);

// The same job with bare OpenCV calls: the lightness through an L*a*b* round trip, OpenCV's CLAHE
// object (made once) on it.
void BM_RefClahe(benchmark::State& state) {
  // Clip limit 2 matches clahe_mat's argument, with an 8x8 tile grid. It is created before the
  // loop, so its setup is not timed.
  cv::Ptr<cv::CLAHE> clahe = cv::createCLAHE(2.0, cv::Size(8, 8));
  cv::Mat lab, lightness;
  run_on_fresh_copy(state, [&](cv::Mat& f) {
    // The fourth channel is dropped here, because the L*a*b* result has three channels.
    cv::cvtColor(f, lab, cv::COLOR_BGR2Lab);
    // Channel 0 of L*a*b* is the lightness, the only plane the equalisation touches.
    cv::extractChannel(lab, lightness, 0);
    clahe->apply(lightness, lightness);
    cv::insertChannel(lightness, lab, 0);
    // Asking for four output channels restores the frame's layout, with the fourth channel set to
    // 255.
    cv::cvtColor(lab, f, cv::COLOR_Lab2BGR, 4);
    return 0;
  });
}
BENCHMARK(BM_RefClahe)->Unit(benchmark::kMillisecond);

// The two L*a*b* conversions alone: the floor of any equalisation of the lightness.
void BM_RefLabRoundTrip(benchmark::State& state) {
  // Kept outside the lambda, so after the first call the three-channel buffer is reused, not
  // reallocated.
  cv::Mat lab;
  run_on_fresh_copy(state, [&](cv::Mat& f) {
    cv::cvtColor(f, lab, cv::COLOR_BGR2Lab);
    cv::cvtColor(lab, f, cv::COLOR_Lab2BGR, 4);
    return 0;
  });
}
BENCHMARK(BM_RefLabRoundTrip)->Unit(benchmark::kMillisecond);

void BM_ChangeSaturation(benchmark::State& state) {
  // Each colour operation gets the factor 1.3 and starts from the untouched picture, so repeated
  // scaling cannot drift the colours.
  run_on_fresh_copy(state, [](cv::Mat& f) { return change_saturation(f, 1.3); });
}
BENCHMARK(BM_ChangeSaturation)->Unit(benchmark::kMillisecond);

void BM_ChangeHue(benchmark::State& state) { run_on_fresh_copy(state, [](cv::Mat& f) { return change_hue(f, 1.3); }); }
BENCHMARK(BM_ChangeHue)->Unit(benchmark::kMillisecond);

void BM_ChangeIntensity(benchmark::State& state) {
  run_on_fresh_copy(state, [](cv::Mat& f) { return change_intensity(f, 1.3); });
}
BENCHMARK(BM_ChangeIntensity)->Unit(benchmark::kMillisecond);

void BM_RefHsvRoundTrip(benchmark::State& state) {
  cv::Mat hsv;
  run_on_fresh_copy(state, [&](cv::Mat& f) {
    // The same round trip through a three-channel HSV picture, back to four channels.
    cv::cvtColor(f, hsv, cv::COLOR_RGB2HSV);
    cv::cvtColor(hsv, f, cv::COLOR_HSV2RGB, 4);
    return 0;
  });
}
BENCHMARK(BM_RefHsvRoundTrip)->Unit(benchmark::kMillisecond);

void BM_ColorGradientVertical(benchmark::State& state) {
  // This and the next benchmark differ only in the second argument, 0 here and 1 below, with the
  // same two colours.
  run_in_place(state, [](cv::Mat& f) { return color_gradient(f, 0, {0, 0, 0, 0}, {255, 128, 0, 200}); });
}
BENCHMARK(BM_ColorGradientVertical)->Unit(benchmark::kMillisecond);

void BM_ColorGradientHorizontal(benchmark::State& state) {
  run_in_place(state, [](cv::Mat& f) { return color_gradient(f, 1, {0, 0, 0, 0}, {255, 128, 0, 200}); });
}
BENCHMARK(BM_ColorGradientHorizontal)->Unit(benchmark::kMillisecond);

// Weighted sum of the frame and a prepared picture of the ramp.
void BM_RefWeightedBlend(benchmark::State& state) {
  // A constant colour stands for the ramp, so the reference measures only the weighted sum, 0.6 of
  // the frame plus 0.4 of it.
  const cv::Mat ramp(kH, kW, CV_8UC4, cv::Scalar(100, 50, 0, 255));
  run_in_place(state, [&](cv::Mat& f) {
    cv::addWeighted(f, 0.6, ramp, 0.4, 0, f);
    return 0;
  });
}
BENCHMARK(BM_RefWeightedBlend)->Unit(benchmark::kMillisecond);

void BM_RoundedRectangle(benchmark::State& state) {
  run_in_place(state, [](cv::Mat& f) {
    // Corners inset 40 pixels on each side, (40,40) to (1880,1040), with line thickness 4 and 60
    // as the last argument.
    return rounded_rectangle(f, {40, 40}, {kW - 40, kH - 40}, {10, 20, 30}, 4, cv::LINE_8, 60);
  });
}
BENCHMARK(BM_RoundedRectangle)->Unit(benchmark::kMillisecond);

// The core: outline into a mask, flood fill of the outside, then a masked copy into the frame.
void BM_RefOutlineFillAndCopy(benchmark::State& state) {
  // Three channels, so the drawing colour and the flood fill work on the same type as the outline.
  cv::Mat mask(kH, kW, CV_8UC3), inside;
  run_in_place(state, [&](cv::Mat& f) {
    mask.setTo(cv::Scalar::all(0));
    cv::rectangle(mask, cv::Point(40, 40), cv::Point(kW - 40, kH - 40), cv::Scalar(10, 20, 30), 4, cv::LINE_8);
    // The seed (0,0) lies outside the outline, which starts at 40. With zero tolerances and
    // 4-connectivity the fill spreads only over zero pixels and stops at the outline, so only the
    // interior stays zero.
    cv::floodFill(mask, cv::Point(0, 0), cv::Scalar(10, 20, 30), nullptr, cv::Scalar(), cv::Scalar(), 4);
    // Marks the pixels still all zero, the interior enclosed by the outline, as 255 in an 8-bit
    // mask.
    cv::inRange(mask, cv::Scalar::all(0), cv::Scalar::all(0), inside);
    cv::Mat painted;
    // painted is local to the lambda, so each call allocates it and the allocation is timed too.
    cv::cvtColor(mask, painted, cv::COLOR_RGB2RGBA);
    // Frame pixels go only into the interior; the outline and the filled outside keep the mask
    // colour.
    f.copyTo(painted, inside);
    painted.copyTo(f);
    return 0;
  });
}
BENCHMARK(BM_RefOutlineFillAndCopy)->Unit(benchmark::kMillisecond);

void BM_BlendTwo(benchmark::State& state) {
  const cv::Mat other(kH, kW, CV_8UC4, cv::Scalar(90, 30, 200, 255));
  // The reference below mixes 0.7 of the frame with 0.3 of the other picture, the same 0.7 weight.
  run_in_place(state, [&](cv::Mat& f) { return blend_two(other, f, 0, 0, 0.7); });
}
BENCHMARK(BM_BlendTwo)->Unit(benchmark::kMillisecond);

void BM_RefAddWeighted(benchmark::State& state) {
  const cv::Mat other(kH, kW, CV_8UC4, cv::Scalar(90, 30, 200, 255));
  run_in_place(state, [&](cv::Mat& f) {
    cv::addWeighted(f, 0.7, other, 0.3, 0, f);
    return 0;
  });
}
BENCHMARK(BM_RefAddWeighted)->Unit(benchmark::kMillisecond);

void BM_EdgeDetect(benchmark::State& state) {
  // The last argument is 1 here and 0.5 in the blended version; thresholds 35 and 90 match the
  // references.
  run_on_fresh_copy(state, [](cv::Mat& f) { return edge_detect(f, 3, 35, 90, 1); });
}
BENCHMARK(BM_EdgeDetect)->Unit(benchmark::kMillisecond);

void BM_EdgeDetectBlended(benchmark::State& state) {
  run_on_fresh_copy(state, [](cv::Mat& f) { return edge_detect(f, 3, 35, 90, 0.5); });
}
BENCHMARK(BM_EdgeDetectBlended)->Unit(benchmark::kMillisecond);

void BM_RefGreyBlurCanny(benchmark::State& state) {
  cv::Mat grey, edges;
  run_on_fresh_copy(state, [&](cv::Mat& f) {
    // One grey channel, blurred in place with the same 3x3 size, then Canny with aperture 3 and
    // the L1 gradient norm.
    cv::cvtColor(f, grey, cv::COLOR_RGBA2GRAY);
    cv::blur(grey, grey, cv::Size(3, 3));
    cv::Canny(grey, edges, 35, 90, 3, false);
    return 0;
  });
}
BENCHMARK(BM_RefGreyBlurCanny)->Unit(benchmark::kMillisecond);

// Canny on the four-channel frame, as edge detection did before it moved to the grey picture.
void BM_RefBlurCannyOnFourChannels(benchmark::State& state) {
  cv::Mat blurred, edges;
  run_on_fresh_copy(state, [&](cv::Mat& f) {
    cv::blur(f, blurred, cv::Size(3, 3));
    cv::Canny(blurred, edges, 35, 90, 3, false);
    return 0;
  });
}
BENCHMARK(BM_RefBlurCannyOnFourChannels)->Unit(benchmark::kMillisecond);

void BM_ChromaKey(benchmark::State& state) {
  cv::Mat out;
  run_in_place(state, [&](cv::Mat& f) { return chromakey(f, out, 0, 4, 1); });
}
BENCHMARK(BM_ChromaKey)->Unit(benchmark::kMillisecond);

void BM_ChromaKeyInPlace(benchmark::State& state) {
  run_on_fresh_copy(state, [](cv::Mat& f) { return chromakey(f, f, 0, 4, 1); });
}
BENCHMARK(BM_ChromaKeyInPlace)->Unit(benchmark::kMillisecond);

// The keying as whole-picture float operations with every buffer kept from call to call.
void BM_RefChromaKeyFloatPlanes(benchmark::State& state) {
  cv::Mat floats, alpha, merged, out;
  std::vector<cv::Mat> planes(4);
  run_in_place(state, [&](cv::Mat& f) {
    // Scales bytes to 0..1 floats, so the key arithmetic below needs no further scaling.
    f.convertTo(floats, CV_32F, 1.0 / 255);
    cv::split(floats, planes);
    // Channel 0 is taken as R. The picture's green rectangle (30,200,40) gives G - R = 170/255 =
    // 0.667.
    cv::scaleAdd(planes[0], -1.0, planes[1], alpha);  // G - R
    alpha.convertTo(alpha, CV_32F, -4.0, 1.0);          // 1 - 4 (G - R)
    // TRUNC caps alpha at 1, then TOZERO sets everything at or below 0 to 0. For the rectangle, 1
    // - 4*0.667 = -1.67 becomes 0, fully keyed out, while a pixel with G equal to R keeps alpha 1.
    cv::threshold(alpha, alpha, 1, 1, cv::THRESH_TRUNC);
    cv::threshold(alpha, alpha, 0, 0, cv::THRESH_TOZERO);
    // Premultiplies the three colour planes by alpha before alpha becomes the fourth plane.
    for (int k = 0; k < 3; ++k) cv::multiply(planes[k], alpha, planes[k]);
    planes[3] = alpha;
    cv::merge(planes, merged);
    // Scales back by 255 with saturation to 8 bits, into a buffer reused across calls.
    merged.convertTo(out, CV_8U, 255);
    return 0;
  });
}
BENCHMARK(BM_RefChromaKeyFloatPlanes)->Unit(benchmark::kMillisecond);

void BM_MaskIt(benchmark::State& state) {
  // Six vertices, paired by index with xs and ys, the same polygon as the reference below.
  const int xs[] = {100, 1800, 1700, 960, 150, 60}, ys[] = {80, 100, 900, 1050, 950, 500};
  cv::Mat out;
  run_in_place(state, [&](cv::Mat& f) { return mask_it(f, out, 6, xs, ys); });
}
BENCHMARK(BM_MaskIt)->Unit(benchmark::kMillisecond);

void BM_RefFillPolyAndAnd(benchmark::State& state) {
  const std::vector<cv::Point> polygon = {{100, 80}, {1800, 100}, {1700, 900}, {960, 1050}, {150, 950}, {60, 500}};
  cv::Mat mask(kH, kW, CV_8UC4), out;
  run_in_place(state, [&](cv::Mat& f) {
    mask.setTo(cv::Scalar::all(0));
    // The filled polygon is all 255 in every channel, so the AND keeps the frame inside it and
    // zeroes the rest.
    cv::fillPoly(mask, std::vector<std::vector<cv::Point>>{polygon}, cv::Scalar::all(255), cv::LINE_8);
    cv::bitwise_and(f, mask, out);
    return 0;
  });
}
BENCHMARK(BM_RefFillPolyAndAnd)->Unit(benchmark::kMillisecond);

void BM_RotateMat(benchmark::State& state) {
  cv::Mat frame;
  for (auto _ : state) {
    // Reset every iteration because rotate_mat replaces frame with its canvas; this assignment
    // shares the picture's data without copying.
    frame = picture();  // a header: the rotation writes a new canvas
    rotate_mat(30, frame);
    benchmark::DoNotOptimize(frame.data);
  }
}
BENCHMARK(BM_RotateMat)->Unit(benchmark::kMillisecond);

void BM_RefWarpAffine(benchmark::State& state) {
  // Rotates by 30 degrees around the pixel centre ((1920-1)/2, (1080-1)/2) at scale 1.
  cv::Mat m = cv::getRotationMatrix2D(cv::Point2f(959.5f, 539.5f), 30, 1.0);
  // The rotated frame's bounding box: 1920*cos30 + 1080*sin30 = 2202.8 wide and 1920*sin30 +
  // 1080*cos30 = 1895.3 high, rounded to 2203x1895.
  const cv::Size box(2203, 1895);
  // Shifts the rotated centre to the box centre: 2203/2 - 960 = 141.5 across and 1895/2 - 540 =
  // 407.5 down.
  m.at<double>(0, 2) += box.width / 2.0 - kW / 2.0;
  m.at<double>(1, 2) += box.height / 2.0 - kH / 2.0;
  for (auto _ : state) {
    // Allocated inside the loop, so each iteration pays for a new canvas as rotate_mat does.
    cv::Mat out;
    cv::warpAffine(picture(), out, m, box, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar::all(0));
    benchmark::DoNotOptimize(out.data);
  }
}
BENCHMARK(BM_RefWarpAffine)->Unit(benchmark::kMillisecond);

void BM_ScaleMatToFit(benchmark::State& state) {
  cv::Mat big;
  // A 3840x2160 source, exactly twice the target, so fitting means halving both sides.
  cv::resize(picture(), big, cv::Size(kW * 2, kH * 2));
  cv::Mat out;
  for (auto _ : state) {
    scale_mat_to_fit(big, out, kW, kH);
    benchmark::DoNotOptimize(out.data);
  }
}
BENCHMARK(BM_ScaleMatToFit)->Unit(benchmark::kMillisecond);

void BM_RefResize(benchmark::State& state) {
  cv::Mat big;
  cv::resize(picture(), big, cv::Size(kW * 2, kH * 2));
  cv::Mat out(kH, kW, CV_8UC4);
  for (auto _ : state) {
    // Output allocated before the loop at the target size; bilinear interpolation.
    cv::resize(big, out, out.size(), 0, 0, cv::INTER_LINEAR);
    benchmark::DoNotOptimize(out.data);
  }
}
BENCHMARK(BM_RefResize)->Unit(benchmark::kMillisecond);

void BM_CropSection(benchmark::State& state) {
  cv::Mat out;
  for (auto _ : state) {
    // A 1280x720 region at (320,180), centred: 320 + 1280 + 320 = 1920 and 180 + 720 + 180 = 1080.
    crop_section(picture(), out, 320, 180, 1280, 720);
    benchmark::DoNotOptimize(out.data);
  }
}
BENCHMARK(BM_CropSection)->Unit(benchmark::kMillisecond);

void BM_RefRegionCopy(benchmark::State& state) {
  cv::Mat out;
  for (auto _ : state) {
    // The region is a header over the picture; copyTo makes a contiguous copy and reuses out after
    // the first iteration, since the size does not change.
    picture()(cv::Rect(320, 180, 1280, 720)).copyTo(out);
    benchmark::DoNotOptimize(out.data);
  }
}
BENCHMARK(BM_RefRegionCopy)->Unit(benchmark::kMillisecond);

cv::Mat pointer_overlay() {
  // Transparent black with an opaque white disc of radius 12. LINE_8 draws no smoothed edge, so
  // its fourth channel holds only 0 or 255.
  cv::Mat o(32, 32, CV_8UC4, cv::Scalar::all(0));
  cv::circle(o, cv::Point(16, 16), 12, cv::Scalar(255, 255, 255, 255), cv::FILLED);
  return o;
}

void BM_DrawTransparency(benchmark::State& state) {
  const cv::Mat overlay = pointer_overlay();
  // The overlay lands at (900,500) each call; repeating it on the same frame leaves the result
  // unchanged.
  run_in_place(state, [&](cv::Mat& f) { return draw_transparency(f, overlay, 900, 500); });
}
BENCHMARK(BM_DrawTransparency)->Unit(benchmark::kMicrosecond);

void BM_RefMaskedCopy(benchmark::State& state) {
  const cv::Mat overlay = pointer_overlay();
  cv::Mat alpha;
  // The fourth channel as a mask: because it holds only 0 or 255, a masked copy gives the same
  // pixels as blending on this overlay.
  cv::extractChannel(overlay, alpha, 3);
  run_in_place(state, [&](cv::Mat& f) {
    overlay.copyTo(f(cv::Rect(900, 500, 32, 32)), alpha);
    return 0;
  });
}
BENCHMARK(BM_RefMaskedCopy)->Unit(benchmark::kMicrosecond);

void BM_MatchingMethod(benchmark::State& state) {
  cv::Mat grey;
  cv::cvtColor(picture(), grey, cv::COLOR_RGBA2GRAY);
  // Cut from the searched picture itself, so an exact match exists at (1000,600).
  const cv::Mat templ = grey(cv::Rect(1000, 600, 32, 32)).clone();
  int x = 0, y = 0;
  for (auto _ : state) {
    matching_method(cv::TM_CCOEFF_NORMED, grey, templ, x, y);
    benchmark::DoNotOptimize(x);
  }
}
BENCHMARK(BM_MatchingMethod)->Unit(benchmark::kMillisecond);

void BM_RefMatchTemplate(benchmark::State& state) {
  cv::Mat grey, result;
  cv::cvtColor(picture(), grey, cv::COLOR_RGBA2GRAY);
  const cv::Mat templ = grey(cv::Rect(1000, 600, 32, 32)).clone();
  for (auto _ : state) {
    // The result holds (1920-32+1) x (1080-32+1) = 1889x1049 float scores.
    cv::matchTemplate(grey, templ, result, cv::TM_CCOEFF_NORMED);
    benchmark::DoNotOptimize(result.data);
  }
}
BENCHMARK(BM_RefMatchTemplate)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // OpenCV's parallel loops then run on the calling thread alone, so each figure is per core.
  cv::setNumThreads(1);
  benchmark::Initialize(&argc, argv);
  // Any argument the benchmark library did not consume ends the run with status 1.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
