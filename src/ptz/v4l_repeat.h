// The V4L repeat timer of a source: while its repeat code is set, the code's step runs every 0.01 s on
// the interface thread; no timer outlives its source.
#pragma once

class Camera;

// Starts the repeat timer of `camera` (on the interface thread); a running timer is left as it is.
void v4l_repeat_request(Camera& camera);

// The source is going away: its timer goes too (on the interface thread, where the timer runs).
void v4l_repeat_forget(Camera& camera);

// The timer: issues the repeat code's step and runs again 0.01 s later, unless the code is 0.
void v4l_repeat_command(void* camera);
