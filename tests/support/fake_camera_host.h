// A window stand-in for headless tests of sources: a table, a preferred size, a cycle counter and the
// status messages it was asked to show.
#pragma once
#include <string>
#include <vector>

#include "sources/camera.h"
#include "sources/camera_host.h"
#include "sources/source_setup.h"
#include "sources/source_table.h"

class FakeCameraHost : public CameraHost {
 public:
  FakeCameraHost(int w = 96, int h = 60) : w_(w), h_(h) {}
  ~FakeCameraHost() override {
    for (int i = 0; i < table.Count(); ++i) delete table.At(i);
  }
  int PreferredWidth() const override { return w_; }
  int PreferredHeight() const override { return h_; }
  double FrameRateSetting() const override { return 30; }
  SourceTable& Sources() override { return table; }
  long long CycleNumber() const override { return cycle; }
  void SetErrorMessage(const std::string& text, double) override { messages.push_back(text); }
  bool ScanForDuplicateCameras(const std::string& path) override {
    return scan_for_duplicate_paths(table, path);
  }

  Camera* Add(const std::string& address, const std::string& alias = "") {
    return setup_camera(*this, address, alias, w_, h_, 32, "", {0, 0, 0, 0}, {255, 255, 255, 255}, 0);
  }
  // One frame cycle: every listed source captured once.
  void Cycle(std::initializer_list<Camera*> cameras) {
    ++cycle;
    for (Camera* c : cameras) c->Capture(0);
  }

  SourceTable table;
  long long cycle = 0;
  std::vector<std::string> messages;

 private:
  int w_, h_;
};
