// How many camera-control interfaces, camera slots and panels there are: shared by the option parser
// and the camera control, which must agree on them.
#pragma once

constexpr int kMaxPtzInterfaces = 9;
constexpr int kPtzCameraSlots = 7;  // also the lock names of an interface
constexpr int kPtzLockSlots = kPtzCameraSlots;
constexpr int kPtzPanels = 6;
