// Sources whose picture is text: plain text, dynamic text, the lists of pipe and chat sources, and
// alerts driven by a watched file. Each draws only when what it shows changed.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <string>

#include "sources/source_feed.h"

class Camera;

// The text a plain text source shows: the address as typed, without its "[alias=...]" part.
std::string text_of_text_source(const std::string& original);

void acquire_text(Camera& camera);          // text, and the lists of pipe and chat sources
void acquire_dynamic_text(Camera& camera);  // "dynamic://"
void acquire_alert(Camera& camera);         // "alert://"

// Starts the program of a "pipe://" source; false (and "No Pipe Created") when it cannot be started.
bool create_pipe_source(Camera& camera);
// Starts the chat of an "irc://" source; false (with the reason shown) when the address is unusable.
bool create_irc_source(Camera& camera);
void create_alert_source(Camera& camera);

// Alerts: a text file whose change (or appearance) shows its text for a while, optionally with a sound.
constexpr size_t kMaxAlertBytes = 32766;

struct AlertSettings {
  std::string text_file, sound_file;
  int trigger_mode = 0;  // 0 when the content changes, 1 when the file appears
  int display_mode = 0;  // 0 the whole text, 1 its first line, 2 its last line
  int duration_s = 10;   // negative: stays once triggered
  int opaque = 0;
};
// "FILE:TRIGGER:DISPLAY:DURATION:OPAQUE:SOUND" (everything up to the first line break); missing or
// unreadable numbers keep their defaults, the sound is all after the fifth ":".
AlertSettings parse_alert_argument(const std::string& argument);

class AlertFeed : public SourceFeed {
 public:
  explicit AlertFeed(const AlertSettings& settings) : settings_(settings) {}
  // Looks at the file at time `now_us` and returns true when the alert triggers now.
  bool Check(int64_t now_us);
  // Whether the text shows at `now_us`, and the text to show by the display mode.
  bool Showing(int64_t now_us) const;
  std::string ShownText() const;
  const AlertSettings& Settings() const { return settings_; }
  // A number that changes whenever what the alert shows may have changed.
  uint64_t Generation() const { return generation_; }

 private:
  bool ReadFile(std::string* content) const;
  AlertSettings settings_;
  std::string content_;     // the last content seen
  bool present_ = false;    // the file existed at the previous check (absent at creation)
  bool latched_ = false;
  int64_t show_until_us_ = 0;
  // The file as last examined; an unchanged file is not read again.
  dev_t device_ = 0;
  ino_t inode_ = 0;
  off_t size_ = -1;
  timespec modified_{0, 0};
  uint64_t generation_ = 0;
};
