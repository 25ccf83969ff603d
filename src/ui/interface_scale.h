// The interface scale, kept by us because the toolkit version in use has no screen scaling.
#pragma once

double interface_scale();
void set_interface_scale(double scale);
// The scale at which a screen of `physical_height` pixels is 1080 scale units high. Independent of
// the current scale, so applying it twice gives the same result.
double auto_interface_scale(int physical_height);

// Interface units to pixels: floor(units x scale + 0.001). Every window and widget rectangle, text
// size and pointer distance of the interface goes through it; frame content never does.
int ui_px(double units);
// Pixels to interface units: the fewest units u with ui_px(u) >= pixels, so that ui_px(ui_units(p)) is p
// whenever some unit count gives p.
int ui_units(double pixels);
