// Media sources ("av://"): a file or network location played with its sound; the capture step takes
// the player's newest picture.
#pragma once

class Camera;
class MediaPlayer;

bool create_media_source(Camera& camera);
void acquire_media(Camera& camera);
// The player of a media source, or null.
MediaPlayer* media_player_of(Camera& camera);
