// Text, dynamic text, list and alert sources: the capture step draws their text on a canvas of the
// preferred size when what they show changed, and otherwise shows the picture it drew before.
#include "sources/text_sources.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "common/clock.h"
#include "sources/camera.h"
#include "sources/camera_host.h"
#include "sources/irc.h"
#include "sources/pipe_feed.h"
#include "video/text_expand.h"

std::string text_of_text_source(const std::string& original) {
  return original.substr(0, original.find("[alias="));
}

namespace {

// The chat of an "irc://" source: its lines are taken into the list on the capture step.
class IrcFeed : public SourceFeed {
 public:
  explicit IrcFeed(std::shared_ptr<IrcChat> chat) : chat_(std::move(chat)) {}
  ~IrcFeed() override { chat_->Stop(); }
  IrcChat& Chat() { return *chat_; }
  std::vector<std::string> taken;  // reused between steps
  bool failed = false;

 private:
  std::shared_ptr<IrcChat> chat_;
};

// Moves what the chat received into the list; a chat that failed leaves list mode (the source then
// shows its address, without the password) and says why.
void take_chat_lines(Camera& c) {
  auto* irc = dynamic_cast<IrcFeed*>(c.feed.get());
  if (!irc || irc->failed) return;
  irc->taken.clear();
  if (irc->Chat().Take(irc->taken) > 0 && c.line_list)
    for (std::string& line : irc->taken) c.line_list->Add(std::move(line));
  const std::string failure = irc->Chat().Failure();
  if (failure.empty()) return;
  irc->failed = true;
  c.list_mode = 0;
  c.TextChanged();
  c.Host()->SetErrorMessage(failure, 3);
}

// True when the picture was drawn from exactly this state; else remembers the state to draw from.
bool unchanged(Camera& c, uint64_t feed_generation) {
  if (!c.clean_frame.empty() && c.drawn_text_changes == c.text_changes && c.drawn_feed_generation == feed_generation)
    return true;
  c.drawn_text_changes = c.text_changes;
  c.drawn_feed_generation = feed_generation;
  return false;
}

}  // namespace

void acquire_text(Camera& c) {
  if (c.address.scheme == "irc://") take_chat_lines(c);
  const uint64_t generation = c.line_list ? c.line_list->changes.load() : 0;
  if (unchanged(c, generation)) {
    c.ReuseCleanPicture();
    return;
  }
  // A chat address shows without its password line.
  const std::string shown = c.address.scheme == "irc://" ? alias_from_address(c.original_path)
                                                         : text_of_text_source(c.original_path);
  c.RenderText(shown);
}

void acquire_dynamic_text(Camera& c) {
  // The text is expanded every step; it is drawn again only when the expansion differs, when it shows
  // the time of day, or once a second (for pictures that arrive later).
  ExpandContext context = c.Host()->TextContext();
  context.trust = c.text_trust;
  ExpandedText expanded = expand_text(c.address.argument, context);
  const int64_t now = monotonic_us();
  const bool same = expanded.text == c.shown_text && expanded.flags == 0 && now - c.shown_text_us < 1000000;
  if (same && unchanged(c, 0)) {
    c.ReuseCleanPicture();
    return;
  }
  unchanged(c, 0);
  c.shown_text = expanded.text;
  c.shown_text_us = now;
  const int w = c.Host()->PreferredWidth(), h = c.Host()->PreferredHeight();
  if (w <= 0 || h <= 0) return;
  c.frame.create(h, w, CV_8UC4);
  c.RenderExpandedToMat(expanded, c.frame);
  c.PublishOwnPicture();
}

bool create_pipe_source(Camera& c) {
  c.list_mode = 1;
  c.text_trust = TextTrust::Outside;
  c.line_list = std::make_shared<LineList>();
  std::unique_ptr<PipeFeed> feed = PipeFeed::Start(c.address.argument, c.line_list);
  if (!feed) {
    c.Host()->SetErrorMessage("No Pipe Created", 3);
    return false;
  }
  c.feed = std::move(feed);
  return true;
}

bool create_irc_source(Camera& c) {
  IrcAddress address;
  std::string error;
  if (!parse_irc_address(c.address.argument, &address, &error)) {
    std::fprintf(stderr, "Error: %s\n", error.c_str());
    c.Host()->SetErrorMessage("IRC: " + error, 3);
    return false;
  }
  c.list_mode = 1;
  c.text_trust = TextTrust::Outside;
  c.line_list = std::make_shared<LineList>();
  c.feed = std::make_unique<IrcFeed>(IrcChat::Start(address, "irctest.log"));
  return true;
}

// Alerts.

AlertSettings parse_alert_argument(const std::string& argument) {
  AlertSettings s;
  const std::string text = argument.substr(0, argument.find_first_of("\r\n"));
  size_t start = 0;
  for (int field = 0; field < 6; ++field) {
    const size_t colon = field < 5 ? text.find(':', start) : std::string::npos;
    const std::string value = text.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    if (field == 0) {
      s.text_file = value;
    } else if (field == 5) {
      s.sound_file = value;
    } else {
      char* end = nullptr;
      const long number = std::strtol(value.c_str(), &end, 10);
      if (!value.empty() && end && *end == '\0' && number >= -1000000 && number <= 1000000) {
        int* targets[] = {&s.trigger_mode, &s.display_mode, &s.duration_s, &s.opaque};
        *targets[field - 1] = static_cast<int>(number);
      }
    }
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  return s;
}

bool AlertFeed::ReadFile(std::string* content) const {
  std::ifstream in(settings_.text_file, std::ios::binary);
  if (!in) return false;
  content->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return content->size() <= kMaxAlertBytes;
}

bool AlertFeed::Check(int64_t now_us) {
  struct stat info;
  if (stat(settings_.text_file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    // Gone: the display ends, latched or not, and the content is forgotten.
    if (present_ || latched_ || show_until_us_ != 0 || !content_.empty()) ++generation_;
    present_ = latched_ = false;
    show_until_us_ = 0;
    content_.clear();
    size_ = -1;
    return false;
  }
  const bool was_present = present_;
  present_ = true;
  const bool same_file = info.st_dev == device_ && info.st_ino == inode_ && info.st_size == size_ &&
                         info.st_mtim.tv_sec == modified_.tv_sec && info.st_mtim.tv_nsec == modified_.tv_nsec;
  bool triggered = false;
  if (!same_file) {
    device_ = info.st_dev;
    inode_ = info.st_ino;
    size_ = info.st_size;
    modified_ = info.st_mtim;
    std::string content;
    // A file too large is neither read nor a trigger.
    if (info.st_size <= static_cast<off_t>(kMaxAlertBytes) && ReadFile(&content)) {
      if (settings_.trigger_mode == 0 && content != content_) triggered = true;
      if (content != content_) ++generation_;
      content_ = std::move(content);
    }
  }
  if (settings_.trigger_mode == 1 && !was_present) triggered = true;
  if (triggered) {
    ++generation_;
    if (settings_.duration_s < 0) latched_ = true;
    else show_until_us_ = now_us + static_cast<int64_t>(settings_.duration_s) * 1000000;
  }
  return triggered;
}

bool AlertFeed::Showing(int64_t now_us) const { return latched_ || now_us < show_until_us_; }

std::string AlertFeed::ShownText() const {
  if (settings_.display_mode == 1) return content_.substr(0, content_.find('\n'));
  if (settings_.display_mode == 2) {
    std::string text = content_;
    while (!text.empty() && text.back() == '\n') text.pop_back();
    const size_t last = text.rfind('\n');
    return last == std::string::npos ? text : text.substr(last + 1);
  }
  return content_;
}

void create_alert_source(Camera& c) {
  // The file's text comes from outside: it is drawn, never obeyed.
  c.text_trust = TextTrust::Outside;
  c.feed = std::make_unique<AlertFeed>(parse_alert_argument(c.address.argument));
}

void acquire_alert(Camera& c) {
  auto* alert = static_cast<AlertFeed*>(c.feed.get());
  const int w = c.Host()->PreferredWidth(), h = c.Host()->PreferredHeight();
  if (!alert || w <= 0 || h <= 0) return;
  const int64_t now = monotonic_us();
  if (alert->Check(now) && !alert->Settings().sound_file.empty()) c.Host()->PlayAudio(alert->Settings().sound_file);
  const bool showing = alert->Showing(now);
  // What the picture shows: the alert's content and whether it shows now.
  if (unchanged(c, alert->Generation() * 2 + (showing ? 1 : 0))) {
    c.ReuseCleanPicture();
    return;
  }
  c.frame.create(h, w, CV_8UC4);
  if (showing) {
    const RgbaColor saved = c.background;
    if (alert->Settings().opaque == 1) c.background.a = 255;
    c.RenderTextToMat(alert->ShownText(), c.frame);
    c.background = saved;
  } else {
    c.frame.setTo(cv::Scalar(0, 0, 0, 0));
  }
  c.PublishOwnPicture();
}
