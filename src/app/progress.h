// Start-up progress reporting, usable before and after the start window exists.
#pragma once
#include <string>

// Reports one start-up step through the start window (and the placard program) when there is one.
void progress(const std::string& text);
