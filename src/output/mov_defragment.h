// Live MOV and MP4 files are written in fragments so that a killed program leaves a playable file;
// when a take finishes normally the file is rewritten with one index at the end, as players expect.
#pragma once
#include <string>

// True for the FFmpeg containers of the MOV family that can be written in fragments.
bool is_fragmentable_container(const std::string& format_name);

// Copies every packet of the fragmented file `path` into a temporary file in the same folder, written
// by the container `format_name` without fragments, then renames it over `path`. On any failure the
// temporary file is removed, `path` is left as it was, and *error tells why.
bool defragment_file(const std::string& path, const std::string& format_name, std::string* error);
