// Start-up progress: the full-screen start window that draws progress itself when the placard
// program cannot run, and the link to the placard program when it can.
#pragma once
#include <FL/Fl_Double_Window.H>

#include <cstdint>
#include <string>
#include <vector>

#include "app/placard.h"

class Fl_Box;

constexpr int kMaxStartThumbnails = 128;

class StartWindow : public Fl_Double_Window {
 public:
  StartWindow(int x, int y, int w, int h, const char* title);

  // Reports one start-up step (see the class comment in the source).
  void Update(const std::string& text);
  // Stores a 160 x 90 RGBA thumbnail of an opened source and sends it to the placard.
  void AddThumbnail(const uint8_t* rgba160x90);
  void ClearThumbnails() { thumbnails_.clear(); }
  size_t ThumbnailCount() const { return thumbnails_.size(); }

  int self_drawing = 0;
  long long message_delay_us = 0;
  PlacardLink placard;

  void draw() override;

 private:
  Fl_Box* message_box_ = nullptr;
  std::string message_;
  int64_t last_message_us_ = 0;
  std::vector<std::vector<uint8_t>> thumbnails_;
};

// The start window of this run, or null.
StartWindow* start_window();
void set_start_window(StartWindow* window);
