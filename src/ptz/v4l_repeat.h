// The V4L repeat timer of a source: while its repeat code is set, the code's step runs every 0.01 s on
// the interface thread. The PTZ worker starts it from its own thread; no timer outlives its source.
#pragma once

class Camera;

// Starts the repeat timer of `camera` on the interface thread (through the toolkit's wake-up, so the
// program must have enabled it with Fl::lock() before threads call this). Callable from any thread;
// a timer that is already running is left as it is.
void v4l_repeat_request(Camera& camera);

// The source is going away: a start not yet taken up and a running timer are dropped. Called on the
// interface thread, where the timer runs.
void v4l_repeat_forget(Camera& camera);

// The timer: issues the repeat code's step and runs again 0.01 s later, unless the code is 0.
void v4l_repeat_command(void* camera);
