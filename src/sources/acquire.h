// Acquisition of the kinds whose frames are made by the source model itself (still, blank, vector and
// the kinds made from other sources), named by the kind table.
#pragma once

class Camera;

void acquire_still_image(Camera& camera);
void acquire_blank(Camera& camera);
void acquire_vector(Camera& camera);
void acquire_derived(Camera& camera);      // sourced, edge, chroma
void acquire_alternating(Camera& camera);
void acquire_tiles(Camera& camera);        // all, split
void acquire_desktop(Camera& camera);
void acquire_window(Camera& camera);
// Creation of the screen sources: the first grab sets their size.
void create_desktop_source(Camera& camera);
void create_window_source(Camera& camera);
