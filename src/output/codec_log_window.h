// The hidden "Codec Log" window that collects the encoder library's log lines.
#pragma once
#include <string>

void build_codec_log_window();
void codec_log_add(const std::string& line);
void show_codec_log_window();
void destroy_codec_log_window();
