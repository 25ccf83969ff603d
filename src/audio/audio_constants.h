// Sizes shared by the audio subsystem: the mixer's block, the source and player limits, the stream
// parameters every PulseAudio connection of the program uses.
#pragma once

constexpr int kMixFrames = 1024;          // frames per block of the mixer and of every audio source
constexpr int kMaxAudioSources = 128;     // entries of the microphone list, controls, bound names
constexpr int kMixerPlayers = 10;         // player 0 is the monitor output, 1 to 9 play clips
constexpr int kSpectrumPoints = 100;      // points sampled from the transform for the graph
constexpr int kMaxFilterPlugins = 128;    // audio filter functions per source
constexpr int kDefaultSampleRate = 44100;
constexpr const char* kPulseApplicationName = "webcam";
