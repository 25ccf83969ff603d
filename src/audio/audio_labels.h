// Names and labels of audio sources as given on the command line or found on the server.
#pragma once
#include <string>

// Splits "device[alias=Label]" into the device name and its label. Without "[alias=" the label is the
// description, or the name when there is none, with every run of characters that are not letters or
// digits replaced by one space. `name` is cut at "[alias=" in place.
std::string audio_source_label(std::string& name, const std::string& description);
