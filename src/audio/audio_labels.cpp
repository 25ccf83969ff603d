// Label rules of audio sources; pure text handling.
#include "audio/audio_labels.h"

#include <cctype>

std::string audio_source_label(std::string& name, const std::string& description) {
  const size_t alias = name.find("[alias=");
  if (alias != std::string::npos) {
    // Seven characters skip "[alias=". For example, "hw:1[alias=Desk Mic]" gives "Desk Mic" and
    // leaves name as "hw:1"; without a ']' the label keeps the whole rest.
    std::string label = name.substr(alias + 7);
    const size_t end = label.find(']');
    if (end != std::string::npos) label.resize(end);
    name.resize(alias);
    return label;
  }
  const std::string& text = description.empty() ? name : description;
  std::string label;
  bool in_run = false;
  // For example, "USB  Audio-Device" becomes "USB Audio Device"; leading or trailing separators
  // become one space each.
  for (unsigned char c : text) {
    if (std::isalnum(c)) {
      label += static_cast<char>(c);
      in_run = false;
    } else if (!in_run) {
      label += ' ';
      in_run = true;
    }
  }
  return label;
}
