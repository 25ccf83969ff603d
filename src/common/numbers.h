// Number reading as the command line and the text files use it: decimal integers or fractions up to the
// first character that does not belong to the number; text that is not a number reads as 0.
#pragma once
#include <string>
#include <vector>

int parse_int(const char* text);
double parse_double(const char* text);
inline int parse_int(const std::string& text) { return parse_int(text.c_str()); }
inline double parse_double(const std::string& text) { return parse_double(text.c_str()); }

// Reads numbers separated by `separator`, left to right; stops after `max_count` numbers.
std::vector<double> parse_number_list(const char* text, char separator, size_t max_count);

// True when the whole text (surrounding blanks aside) is a decimal whole number.
bool is_whole_number(const char* text);
