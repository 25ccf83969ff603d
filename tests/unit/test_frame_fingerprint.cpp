// Picture fingerprints: equal pictures agree (also a view and its copy), and a change of any single
// byte, of the size or of the type gives another fingerprint.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <set>

#include "video/frame_fingerprint.h"

namespace {

// Seeding the generator gives each case the same picture on every run, and the values cover the
// whole byte range.
cv::Mat random_picture(int rows, int cols, int type, int seed) {
  cv::Mat m(rows, cols, type);
  cv::RNG rng(seed);
  rng.fill(m, cv::RNG::UNIFORM, 0, 256);
  return m;
}

TEST(FrameFingerprint, EveryChangedByteChangesIt) {
  struct Case {
    int rows, cols, type;
  };
  for (const Case& c : {Case{36, 64, CV_8UC4}, Case{7, 11, CV_8UC3}, Case{1, 1, CV_8UC4}, Case{720, 1280, CV_8UC4}}) {
    const cv::Mat picture = random_picture(c.rows, c.cols, c.type, c.rows * 31 + c.cols);
    const uint64_t base = frame_fingerprint(picture);
    EXPECT_EQ(base, frame_fingerprint(picture.clone()));
    const size_t bytes = picture.total() * picture.elemSize();
    // These are the first, middle, last and second-to-last bytes. For the 1x1 four-channel case
    // `bytes` is 4, so the offsets are 0, 2, 3 and 2.
    for (size_t at : {size_t{0}, bytes / 2, bytes - 1, bytes - 2}) {
      cv::Mat changed = picture.clone();
      // This writes through `data`, which reaches the intended byte only because the clone is
      // contiguous.
      changed.data[at] ^= 1;
      EXPECT_NE(base, frame_fingerprint(changed)) << c.rows << "x" << c.cols << " byte " << at;
    }
  }
}

TEST(FrameFingerprint, AViewAgreesWithItsCopyAndSizeAndTypeCount) {
  const cv::Mat big = random_picture(40, 50, CV_8UC4, 7);
  // The 21-pixel rows of this window lie 50 pixels apart in the parent, so its bytes are not
  // contiguous. The fingerprint must still match that of the contiguous copy.
  const cv::Mat view = big(cv::Rect(3, 5, 21, 17));
  ASSERT_FALSE(view.isContinuous());
  EXPECT_EQ(frame_fingerprint(view), frame_fingerprint(view.clone()));
  const cv::Mat flat(4, 6, CV_8UC4, cv::Scalar(1, 2, 3, 4));
  // The 4x6 four-channel picture, its 6x4 reshape and its four-row single-channel reshape share
  // the same 96 bytes. The set reaches four entries only if all four fingerprints differ.
  std::set<uint64_t> seen = {frame_fingerprint(flat), frame_fingerprint(flat.reshape(4, 6)),
                             frame_fingerprint(flat.reshape(1, 4)), frame_fingerprint(cv::Mat())};
  EXPECT_EQ(seen.size(), 4u) << "same bytes in another shape or type, and the empty picture, all differ";
}

}  // namespace
