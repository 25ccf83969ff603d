// Exchanging the first and third channel of 4-channel pixels in place: straight RGBA pictures scaled
// for the window go to the X server in its blue-green-red order. AVX2 where the processor has it.
#pragma once
#include <cstdint>

// Swaps channels 0 and 2 of `count` consecutive 4-byte pixels starting at `pixels`; `plain` keeps to
// the per-pixel code (the same bytes).
void swap_red_blue(std::uint8_t* pixels, int count, bool plain = false);
