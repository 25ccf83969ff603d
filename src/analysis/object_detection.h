// Object detection: the shared Darknet network run through OpenCV's DNN module on the CPU, the class
// names file, the decoding of the network's rows into kept boxes, and their drawing into a frame.
// OpenCV only (no FLTK), so that the inference thread and the tests run it alike.
#pragma once
#include <opencv2/core/mat.hpp>
#include <opencv2/core/types.hpp>

#include <memory>
#include <string>
#include <vector>

// The network's input is a square picture of this side.
constexpr int kObjectInputSize = 416;
// A source keeps at most this many boxes of one pass (the union and the result cover them all).
constexpr int kMaxStoredDetections = 10;
// At most this many class names are read; longer lines are cut to kMaxClassNameBytes.
constexpr int kMaxClassNames = 1024;
constexpr int kMaxClassNameBytes = 254;
// Boxes overlapping a more confident one by more than this are suppressed.
constexpr float kObjectOverlapThreshold = 0.4f;

// The Darknet network. Not thread-safe: the one inference thread uses it.
class ObjectNet {
 public:
  ObjectNet();
  ~ObjectNet();
  ObjectNet(const ObjectNet&) = delete;
  ObjectNet& operator=(const ObjectNet&) = delete;

  // Reads a Darknet description and its weights and prepares it for OpenCV's CPU backend. On failure
  // returns false with the reason (for "Error: Cannot load the object detector: <reason>") and keeps
  // the network loaded before, if any. `warning` (may be null) receives a note that did not stop the
  // load, such as a weights file shorter than the network needs; it is emptied otherwise.
  bool Load(const std::string& cfg_path, const std::string& weights_path, std::string* reason,
            std::string* warning = nullptr);
  void Unload();
  bool loaded() const;
  // The names of the unconnected output layers of the loaded network (recomputed at every load).
  const std::vector<std::string>& output_names() const;

  // One pass over an RGBA (or RGB) 8-bit frame: a 416 x 416 blob (scale 1/255, mean 0, red first, no
  // crop, 32-bit float) run to every output layer. `outputs` receives one matrix per output layer;
  // they stay valid until the next pass. False (with the reason, when asked) without a network, for
  // an unusable frame, or when OpenCV refuses the pass.
  bool Forward(const cv::Mat& frame, std::vector<cv::Mat>* outputs, std::string* reason = nullptr);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Reads a names file: one class per line in order, line ends removed, lines cut to 254 bytes (on a
// character boundary of UTF-8 text), at most 1024 names (`warning`, may be null, says so once when
// the file holds more). A file that cannot be read gives an empty list and false.
bool read_class_names(const std::string& path, std::vector<std::string>* names, std::string* warning);

// The names a new source watches: those equal to "bird", "squirrel" or "animal", ignoring case.
std::vector<std::string> default_watched_classes(const std::vector<std::string>& names);
// One flag per class id: whether its name is among `watched`.
std::vector<bool> class_selection(const std::vector<std::string>& names, const std::vector<std::string>& watched);

struct Detection {
  cv::Rect box;         // frame pixels
  int class_id = -1;
  double confidence = 0;
};

// Decodes the network's outputs (one candidate box per row: centre x, centre y, width, height relative
// to the frame, objectness, then one score per class). A row's best class score is its confidence and
// must be strictly above `threshold`. Overlapping boxes are suppressed over all classes, then boxes of
// classes not `selected` (flags by class id; ids beyond the list are not selected) are dropped. `kept`
// receives at most kMaxStoredDetections of the rest in order of falling confidence; `union_box` is the
// union of all of them (an empty rectangle when there is none or it lies off any frame). Returns the
// class of the last of them, or -1. Outputs that are not matrices of at least 6 float columns are
// skipped and `warning` (may be null) says so once; it is emptied otherwise.
int decode_detections(const std::vector<cv::Mat>& outputs, cv::Size frame_size, double threshold,
                      const std::vector<bool>& selected, std::vector<Detection>* kept, cv::Rect* union_box,
                      std::string* warning);

// The name of class `id`, or "class <id>" for an id the names do not cover.
std::string class_label(const std::vector<std::string>& names, int id);
// "<name> (<confidence>)", the text shown by a box.
std::string detection_label(const std::vector<std::string>& names, const Detection& detection);
// A box in frame pixels placed on a picture of `frame_size` shown at `shown` (origin and size).
cv::Rect displayed_box(const cv::Rect& box, cv::Size frame_size, const cv::Rect& shown);

// Draws each detection into an 8-bit RGBA (or RGB) frame, so that it is recorded: a white 1-pixel
// rectangle and its label above it (Hershey duplex, scale 0.5, anti-aliased, baseline 4 pixels above).
void draw_detections(cv::Mat& frame, const std::vector<Detection>& detections,
                     const std::vector<std::string>& names);
