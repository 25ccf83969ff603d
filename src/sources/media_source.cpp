// The media source's side of the player: creation does not wait for the media to open; a media that
// fails, or has no pictures, is said once and the source then shows its address.
#include "sources/media_source.h"

#include <opencv2/core.hpp>

#include <cstdio>
#include <memory>
#include <string>

#include "sources/camera.h"
#include "sources/camera_host.h"
#include "sources/media_player.h"

namespace {

class MediaFeed : public SourceFeed {
 public:
  explicit MediaFeed(std::unique_ptr<MediaPlayer> player) : player(std::move(player)) {}
  std::unique_ptr<MediaPlayer> player;
  uint64_t generation = 0;
  bool reported = false;
};

MediaFeed* feed_of(Camera& c) { return c.kind == SourceKind::Media ? dynamic_cast<MediaFeed*>(c.feed.get()) : nullptr; }

}  // namespace

MediaPlayer* media_player_of(Camera& c) {
  MediaFeed* feed = feed_of(c);
  return feed ? feed->player.get() : nullptr;
}

bool create_media_source(Camera& c) {
  // The location is the first line: what follows is a note (the address menu's example has two).
  const std::string location = c.address.argument.substr(0, c.address.argument.find_first_of("\r\n"));
  if (location.empty()) {
    c.Host()->SetErrorMessage("No AV Parameters", 3);
    return false;
  }
  c.feed = std::make_unique<MediaFeed>(MediaPlayer::Create(location));
  c.width = c.Host()->PreferredWidth();
  c.height = c.Host()->PreferredHeight();
  return true;
}

void acquire_media(Camera& c) {
  MediaFeed* feed = feed_of(c);
  if (!feed || !feed->player) return;
  MediaPlayer& player = *feed->player;
  if (player.TakePicture(c.frame, &feed->generation)) {
    c.PublishOwnPicture();
    return;
  }
  const MediaPlayer::State state = player.GetState();
  const bool no_pictures = state == MediaPlayer::State::Playing && !player.HasVideo();
  if ((state == MediaPlayer::State::Failed || no_pictures) && !feed->reported) {
    feed->reported = true;
    const std::string why = state == MediaPlayer::State::Failed ? player.Failure() : "the media has no pictures";
    std::fprintf(stderr, "Error: %s: %s\n", c.address.argument.c_str(), why.c_str());
    c.Host()->SetErrorMessage(why, 3);
    // Its address shows from now on; a media that has only sound goes on playing it.
    c.RenderText(c.original_path);
    return;
  }
  c.TakeOwnPicture(false);  // opening: transparent until the first picture
}
