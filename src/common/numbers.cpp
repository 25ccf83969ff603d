// Number reading shared by the option parser and the settings readers.
#include "common/numbers.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstring>

namespace {

// Only spaces and tabs count as blanks. A newline stops the skip.
const char* skip_blanks(const char* p) {
  while (*p == ' ' || *p == '\t') ++p;
  return p;
}

}  // namespace

// Digits accumulate in a long long that is capped at INT_MAX+1 on every step, so it cannot
// overflow. That cap equals -INT_MIN. "-2147483648" gives INT_MIN, "99999999999" gives INT_MAX,
// "12ab" gives 12, and null or "abc" gives 0.
int parse_int(const char* text) {
  if (!text) return 0;
  const char* p = skip_blanks(text);
  bool negative = false;
  if (*p == '+' || *p == '-') negative = (*p++ == '-');
  long long value = 0;
  while (std::isdigit(static_cast<unsigned char>(*p))) {
    value = value * 10 + (*p++ - '0');
    if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) value = -value;
  if (value > INT_MAX) value = INT_MAX;
  if (value < INT_MIN) value = INT_MIN;
  return static_cast<int>(value);
}

double parse_double(const char* text) {
  if (!text) return 0.0;
  const char* p = skip_blanks(text);
  bool negative = false;
  if (*p == '+' || *p == '-') negative = (*p++ == '-');
  double value = 0.0;
  while (std::isdigit(static_cast<unsigned char>(*p))) value = value * 10.0 + (*p++ - '0');
  // Each fractional digit is added at one tenth the weight of the last. "-1.25" becomes 1 + 0.2 +
  // 0.05 and is then negated.
  if (*p == '.') {
    ++p;
    double scale = 0.1;
    while (std::isdigit(static_cast<unsigned char>(*p))) {
      value += (*p++ - '0') * scale;
      scale *= 0.1;
    }
  }
  // An exponent is read only when a digit follows 'e' (directly or after a sign), so "2e" and
  // "2e+" read as 2.
  if ((*p == 'e' || *p == 'E') &&
      (std::isdigit(static_cast<unsigned char>(p[1])) ||
       ((p[1] == '-' || p[1] == '+') && std::isdigit(static_cast<unsigned char>(p[2]))))) {
    ++p;
    bool negative_exponent = false;
    if (*p == '+' || *p == '-') negative_exponent = (*p++ == '-');
    int exponent = 0;
    while (std::isdigit(static_cast<unsigned char>(*p))) {
      // The exponent stops growing at 400 or more. That already makes pow give infinity or 0, and
      // it keeps the int from overflowing.
      if (exponent < 400) exponent = exponent * 10 + (*p - '0');
      ++p;
    }
    value *= std::pow(10.0, negative_exponent ? -exponent : exponent);
  }
  return negative ? -value : value;
}

std::vector<double> parse_number_list(const char* text, char separator, size_t max_count) {
  std::vector<double> values;
  if (!text) return values;
  const char* p = text;
  // Each number is read from just after the previous separator, and text between a number and the
  // next separator is ignored. "1,,3" gives 1, 0, 3. "1,2," stops at the final NUL with 1, 2.
  // Empty text gives an empty vector.
  while (*p && values.size() < max_count) {
    values.push_back(parse_double(p));
    p = std::strchr(p, separator);
    if (!p) break;
    ++p;
  }
  return values;
}

// "12 " and "-7" are true. "+", "1.0", "" and null are false.
bool is_whole_number(const char* text) {
  if (!text) return false;
  const char* p = skip_blanks(text);
  if (*p == '+' || *p == '-') ++p;
  if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
  while (std::isdigit(static_cast<unsigned char>(*p))) ++p;
  p = skip_blanks(p);
  return *p == '\0';
}
