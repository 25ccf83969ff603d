// Object detection (see object_detection.h): the Darknet network on OpenCV's CPU backend, the names
// file, decoding with non-maximum suppression, and the drawing of the kept boxes into a frame.
#include "analysis/object_detection.h"

#include <opencv2/core.hpp>
#include <opencv2/dnn.hpp>
#include <opencv2/imgproc.hpp>

#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>

namespace {

// Whether `path` names a regular file this process can open for reading; `reason` says why not.
bool readable_file(const std::string& path, const char* what, std::string* reason) {
  // Checks run in order: an empty path, then existence, then kind, then readability. The first one
  // that fails writes its reason.
  struct stat st;
  if (path.empty()) {
    *reason = std::string("no ") + what + " file given";
    return false;
  }
  if (stat(path.c_str(), &st) != 0) {
    *reason = std::string("the ") + what + " file " + path + " does not exist";
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    *reason = std::string("the ") + what + " file " + path + " is not a regular file";
    return false;
  }
  // Opening the file tests read permission, which stat alone does not.
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    *reason = std::string("the ") + what + " file " + path + " cannot be read";
    return false;
  }
  return true;
}

// The size of a Darknet weights file's header: three 32-bit version numbers, then the count of
// pictures seen, 64 bits wide from version 0.2 on and 32 bits before.
uint64_t weights_header_bytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  // If the file holds fewer than eight bytes, the entries not read keep these defaults.
  int32_t version[2] = {0, 2};
  file.read(reinterpret_cast<char*>(version), sizeof version);
  // Major times ten plus minor: version 0.1 gives 1 and a 16-byte header, while 0.2 gives 2 and a
  // 20-byte header.
  return version[0] * 10LL + version[1] >= 2 ? 20 : 16;
}

// The bytes a weights file must hold for `net`: the header, then per convolutional or connected layer
// its biases and weights, and per batch normalisation its scales, means and variances.
uint64_t weights_bytes_needed(const cv::dnn::Net& net, uint64_t header_bytes) {
  uint64_t floats = 0;
  for (const std::string& name : net.getLayerNames()) {
    const cv::Ptr<cv::dnn::Layer> layer = net.getLayer(net.getLayerId(name));
    // Layers without learned blobs add nothing.
    if (!layer || layer->blobs.empty() || layer->blobs[0].dims < 1) continue;
    const cv::Mat& first = layer->blobs[0];
    // Example: a convolution of 16 filters of 3x3 over 3 channels has 432 weights plus 16 biases
    // (size[0]), so 448 floats or 1792 bytes. A batch normalisation adds three times its first
    // blob.
    if (layer->type == "Convolution" || layer->type == "InnerProduct")
      floats += first.total() + static_cast<uint64_t>(first.size[0]);
    else if (layer->type == "BatchNorm")
      floats += 3 * first.total();
  }
  return header_bytes + floats * sizeof(float);
}

// Prefers err, the bare message, over what(), which also carries OpenCV's location text.
std::string exception_text(const cv::Exception& e) { return e.err.empty() ? std::string(e.what()) : e.err; }

}  // namespace

// Keeps OpenCV's dnn types out of the header; rgb and blob are scratch buffers reused by Forward.
struct ObjectNet::Impl {
  cv::dnn::Net net;
  std::vector<std::string> output_names;
  bool loaded = false;
  // Reused from pass to pass.
  cv::Mat rgb, blob;
};

ObjectNet::ObjectNet() : impl_(std::make_unique<Impl>()) {}
ObjectNet::~ObjectNet() = default;

bool ObjectNet::Load(const std::string& cfg_path, const std::string& weights_path, std::string* reason,
                     std::string* warning) {
  std::string why, note;
  if (warning) warning->clear();
  auto fail = [&](const std::string& text) {
    if (reason) *reason = text;
    return false;
  };
  // The checks short-circuit, so why holds the reason of the first file that fails.
  if (!readable_file(cfg_path, "network description", &why) || !readable_file(weights_path, "weights", &why))
    return fail(why);
  cv::dnn::Net net;
  std::vector<std::string> names;
  try {
    // The network is built in a local first; impl_ changes only after every check has passed, so a
    // failed Load keeps the network loaded before.
    net = cv::dnn::readNetFromDarknet(cfg_path, weights_path);
    if (net.empty()) return fail("the network description " + cfg_path + " holds no layers");
    net.setPreferableBackend(cv::dnn::DNN_BACKEND_OPENCV);
    net.setPreferableTarget(cv::dnn::DNN_TARGET_CPU);
    names = net.getUnconnectedOutLayersNames();
    if (names.empty()) return fail("the network of " + cfg_path + " has no output layer");
    struct stat st;
    // A weights file shorter than the layers need only gives a warning, and the network still
    // loads. If stat fails, the check is skipped.
    const uint64_t needed = weights_bytes_needed(net, weights_header_bytes(weights_path));
    if (stat(weights_path.c_str(), &st) == 0 && static_cast<uint64_t>(st.st_size) < needed)
      note = "the weights file " + weights_path + " holds " + std::to_string(st.st_size) + " bytes, fewer than the " +
             std::to_string(needed) + " the network needs";
  } catch (const cv::Exception& e) {
    return fail(cfg_path + " and " + weights_path + " are no usable network: " + exception_text(e));
  } catch (const std::exception& e) {
    return fail(cfg_path + " and " + weights_path + " are no usable network: " + e.what());
  }
  impl_->net = net;
  impl_->output_names = std::move(names);
  impl_->loaded = true;
  if (warning) *warning = note;
  return true;
}

void ObjectNet::Unload() {
  // After this, Forward fails with "no network is loaded" until a Load succeeds.
  impl_->net = cv::dnn::Net();
  impl_->output_names.clear();
  impl_->loaded = false;
}

bool ObjectNet::loaded() const { return impl_->loaded; }

const std::vector<std::string>& ObjectNet::output_names() const { return impl_->output_names; }

bool ObjectNet::Forward(const cv::Mat& frame, std::vector<cv::Mat>* outputs, std::string* reason) {
  auto fail = [&](const std::string& text) {
    if (reason) *reason = text;
    return false;
  };
  if (!impl_->loaded) return fail("no network is loaded");
  if (frame.empty() || frame.depth() != CV_8U || (frame.channels() != 4 && frame.channels() != 3))
    return fail("the frame is not an 8-bit RGBA or RGB picture");
  try {
    // The network wants red first: the RGB picture as it stands, which is what a BGR copy of the frame
    // with red and blue exchanged in the blob gives.
    const cv::Mat* rgb = &frame;
    // The alpha channel is dropped into the reused buffer; a 3-channel frame is used as it stands.
    if (frame.channels() == 4) {
      cv::cvtColor(frame, impl_->rgb, cv::COLOR_RGBA2RGB);
      rgb = &impl_->rgb;
    }
    // Pixels are scaled by 1/255 and resized to a kObjectInputSize square, with no channel swap
    // and no crop.
    cv::dnn::blobFromImage(*rgb, impl_->blob, 1.0 / 255, cv::Size(kObjectInputSize, kObjectInputSize), cv::Scalar(),
                           false, false, CV_32F);
    impl_->net.setInput(impl_->blob);
    // Fills outputs with one Mat per name in output_names, in that order.
    impl_->net.forward(*outputs, impl_->output_names);
  } catch (const cv::Exception& e) {
    return fail(exception_text(e));
  } catch (const std::exception& e) {
    return fail(e.what());
  }
  return true;
}

bool read_class_names(const std::string& path, std::vector<std::string>* names, std::string* warning) {
  names->clear();
  if (warning) warning->clear();
  struct stat st;
  // A missing path or a directory gives false; an empty file gives true with no names.
  if (stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  std::streambuf* in = file.rdbuf();
  std::string line;
  bool line_open = false;  // some byte of the current line was read
  auto finish_line = [&] {
    // Drops the carriage return of a CRLF line ending.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > static_cast<size_t>(kMaxClassNameBytes)) {
      // Cut before the character that would straddle the limit (UTF-8 continuation bytes are 10xxxxxx).
      size_t cut = kMaxClassNameBytes;
      while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
      line.resize(cut);
    }
    names->push_back(line);
    line.clear();
    line_open = false;
  };
  for (int c = in->sbumpc(); c != std::char_traits<char>::eof(); c = in->sbumpc()) {
    // Tested only when a further byte is read. A file with exactly kMaxClassNames newline-ended
    // lines and nothing after them gives no warning.
    if (names->size() >= static_cast<size_t>(kMaxClassNames)) {
      if (warning)
        *warning = "The names file " + path + " holds more than " + std::to_string(kMaxClassNames) +
                   " names: the first " + std::to_string(kMaxClassNames) + " are used";
      break;
    }
    line_open = true;
    if (c == '\n') {
      // Empty lines give empty names, so each name keeps its line's index, which serves as its
      // class id here and in class_selection.
      finish_line();
    } else if (line.size() <= static_cast<size_t>(kMaxClassNameBytes)) {
      // One byte beyond the limit is kept until the line ends, to tell where a character starts.
      line.push_back(static_cast<char>(c));
    }
  }
  // A last line without a newline still counts.
  if (line_open && names->size() < static_cast<size_t>(kMaxClassNames)) finish_line();
  return true;
}

std::vector<std::string> default_watched_classes(const std::vector<std::string>& names) {
  std::vector<std::string> watched;
  // Case-insensitive; names keep their spelling and order from the file.
  for (const std::string& name : names)
    if (strcasecmp(name.c_str(), "bird") == 0 || strcasecmp(name.c_str(), "squirrel") == 0 ||
        strcasecmp(name.c_str(), "animal") == 0)
      watched.push_back(name);
  return watched;
}

std::vector<bool> class_selection(const std::vector<std::string>& names, const std::vector<std::string>& watched) {
  std::vector<bool> selected(names.size(), false);
  for (size_t i = 0; i < names.size(); ++i)
    selected[i] = std::find(watched.begin(), watched.end(), names[i]) != watched.end();
  return selected;
}

int decode_detections(const std::vector<cv::Mat>& outputs, cv::Size frame_size, double threshold,
                      const std::vector<bool>& selected, std::vector<Detection>* kept, cv::Rect* union_box,
                      std::string* warning) {
  kept->clear();
  *union_box = cv::Rect();
  if (warning) warning->clear();
  std::vector<cv::Rect> boxes;
  std::vector<float> scores;
  std::vector<int> classes;
  // Coordinates beyond this are no picture's; it keeps the conversions to int defined.
  constexpr float kFar = 1 << 24;
  for (const cv::Mat& output : outputs) {
    if (output.empty()) continue;
    // A malformed output is skipped, and only the first such output sets the warning.
    if (output.dims != 2 || output.type() != CV_32FC1 || output.cols < 6) {
      if (warning && warning->empty())
        *warning = "A detector output that is not a matrix of at least 6 float columns was skipped";
      continue;
    }
    for (int r = 0; r < output.rows; ++r) {
      const float* row = output.ptr<float>(r);
      // Column 5 holds class 0's score, and column 5+k holds class k's. The first highest score
      // wins: scores 0.1, 0.7, 0.7 in columns 5..7 pick column 6, class 1.
      int best = 5;
      for (int c = 6; c < output.cols; ++c)
        if (row[c] > row[best]) best = c;
      const float confidence = row[best];
      if (!(confidence > threshold)) continue;  // NaN never passes
      // Box values are fractions of the frame, so cx 0.5 on width 640 gives 320.
      const float cx = row[0] * frame_size.width, cy = row[1] * frame_size.height;
      const float w = row[2] * frame_size.width, h = row[3] * frame_size.height;
      // Drops rows whose pixels would fall outside int range; NaN and infinities fail these
      // comparisons too.
      if (!(std::fabs(cx) < kFar && std::fabs(cy) < kFar && std::fabs(w) < kFar && std::fabs(h) < kFar)) continue;
      const int width = static_cast<int>(w), height = static_cast<int>(h);
      // From centre to top-left: width 100 at cx 320 gives x 270.
      boxes.emplace_back(static_cast<int>(cx) - width / 2, static_cast<int>(cy) - height / 2, width, height);
      scores.push_back(confidence);
      classes.push_back(best - 5);
    }
  }
  if (boxes.empty()) return -1;
  std::vector<int> indices;
  // Suppression runs over all classes together, with threshold as the score floor, eta 1 and no
  // top-k limit.
  cv::dnn::NMSBoxes(boxes, scores, static_cast<float>(threshold), kObjectOverlapThreshold, indices, 1.f, 0);
  int result = -1;
  long long left = 0, top = 0, right = 0, bottom = 0;
  for (const int i : indices) {
    if (i < 0 || static_cast<size_t>(i) >= boxes.size()) continue;
    const int id = classes[static_cast<size_t>(i)];
    // Unknown or unwatched classes are dropped only after suppression, so an overlapping box of an
    // unwatched class can already have removed a watched one.
    if (static_cast<size_t>(id) >= selected.size() || !selected[static_cast<size_t>(id)]) continue;
    const cv::Rect& box = boxes[static_cast<size_t>(i)];
    // The union is kept in long long, so right and bottom cannot overflow int.
    if (result < 0) {
      left = box.x, top = box.y, right = box.x + static_cast<long long>(box.width);
      bottom = box.y + static_cast<long long>(box.height);
    } else {
      left = std::min<long long>(left, box.x);
      top = std::min<long long>(top, box.y);
      right = std::max(right, box.x + static_cast<long long>(box.width));
      bottom = std::max(bottom, box.y + static_cast<long long>(box.height));
    }
    // The result is the class of the last watched box in the order NMSBoxes returned.
    result = id;
    // kept is capped at kMaxStoredDetections, but the union and the result count every watched
    // box.
    if (kept->size() < static_cast<size_t>(kMaxStoredDetections))
      kept->push_back(Detection{box, id, static_cast<double>(scores[static_cast<size_t>(i)])});
  }
  // The union is written only when it reaches into positive coordinates and its corner lies within
  // these bounds; otherwise it stays empty while the class is still returned.
  if (result >= 0 && right > 0 && bottom > 0 && left <= 9999 && top < 10000)
    *union_box = cv::Rect(static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
                          static_cast<int>(bottom - top));
  return result;
}

std::string class_label(const std::vector<std::string>& names, int id) {
  if (id >= 0 && static_cast<size_t>(id) < names.size()) return names[static_cast<size_t>(id)];
  // Example: id 7 with five names gives "class 7".
  return "class " + std::to_string(id);
}

std::string detection_label(const std::vector<std::string>& names, const Detection& detection) {
  char confidence[64];
  // %f gives six decimals, so 0.5 becomes " (0.500000)".
  std::snprintf(confidence, sizeof confidence, " (%f)", detection.confidence);
  return class_label(names, detection.class_id) + confidence;
}

cv::Rect displayed_box(const cv::Rect& box, cv::Size frame_size, const cv::Rect& shown) {
  if (frame_size.width <= 0 || frame_size.height <= 0) return cv::Rect();
  // Example: a frame 1920 wide shown 960 wide at x 100 turns box x 400 into 100 + 200 = 300.
  const double sx = static_cast<double>(shown.width) / frame_size.width;
  const double sy = static_cast<double>(shown.height) / frame_size.height;
  return cv::Rect(shown.x + static_cast<int>(box.x * sx), shown.y + static_cast<int>(box.y * sy),
                  static_cast<int>(box.width * sx), static_cast<int>(box.height * sy));
}

void draw_detections(cv::Mat& frame, const std::vector<Detection>& detections,
                     const std::vector<std::string>& names) {
  if (frame.empty() || frame.depth() != CV_8U || (frame.channels() != 4 && frame.channels() != 3)) return;
  // The fourth value is ignored on 3-channel frames.
  const cv::Scalar white(255, 255, 255, 255);
  for (const Detection& d : detections) {
    cv::rectangle(frame, d.box, white, 1);
    // The label's baseline sits 4 pixels above the box's top edge.
    cv::putText(frame, detection_label(names, d), cv::Point(d.box.x, d.box.y - 4), cv::FONT_HERSHEY_DUPLEX, 0.5,
                white, 1, cv::LINE_AA);
  }
}
