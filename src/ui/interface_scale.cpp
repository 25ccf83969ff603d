// Interface scale holder.
#include "ui/interface_scale.h"

#include <cmath>

namespace {
double g_scale = 1.0;
}

double interface_scale() { return g_scale; }
void set_interface_scale(double scale) { g_scale = scale > 0 ? scale : 1.0; }
double auto_interface_scale(int physical_height) {
  return physical_height > 0 ? physical_height / 1080.0 : 1.0;
}
int ui_px(double units) { return static_cast<int>(std::floor(units * g_scale + 0.001)); }
int ui_units(double pixels) {
  // The fewest units whose pixels reach `pixels`, so that a place on the screen read back as units
  // comes back to the same pixel: at scale 0.667 pixel 600 is 900 units (899 would give pixel 599).
  return static_cast<int>(std::ceil((pixels - 0.001) / g_scale));
}
