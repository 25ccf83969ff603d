// Forwards progress to the start window of the run, if any.
#include "app/progress.h"

#include "app/start_window.h"

void progress(const std::string& text) {
  if (StartWindow* window = start_window()) window->Update(text);
}
