// Reading, writing and masking of the output list. Pure apart from the file calls, which sit at the
// edges (read_output_paths, write_output_paths) so that the line rules test without files.
#include "output/output_paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <strings.h>

#include "video/text_expand.h"

namespace {

// Puts a field on one line, so format_output_paths never writes a line break that
// parse_output_paths would split on. In a name, ']' becomes ')' because the parser ends the name
// at the first ']' after '['.
std::string one_line(std::string text, bool is_name) {
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
    if (is_name && c == ']') c = ')';
  }
  return text;
}

// Loops until every byte is out, because write may accept only part of the data. An interrupted
// call is retried. Any other failure returns false and leaves errno as write set it, so the caller
// can report it.
bool write_all(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

// Splits on '\n' by hand, so a last line without a newline still counts. line_number counts every
// line, empty ones included, so each warning names the line as it stands in the file.
std::vector<OutputPath> parse_output_paths(const std::string& text, std::vector<std::string>* warnings) {
  std::vector<OutputPath> out;
  size_t start = 0;
  int line_number = 0;
  auto warn = [&](const char* what) {
    if (warnings) warnings->push_back("line " + std::to_string(line_number) + ": " + what);
  };
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    ++line_number;
    // Dropping a trailing '\r' makes files with CRLF line endings parse the same as LF files.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    if (line.size() > kMaxOutputLine) {
      warn("too long, ignored");
      continue;
    }
    // Once 128 entries are kept, each later non-empty line still gets its own warning, so every
    // dropped output is reported.
    if (out.size() >= kMaxOutputPaths) {
      warn("more than 128 outputs, ignored");
      continue;
    }
    OutputPath p;
    // The first character is only the marker: '*' for active, and anything else
    // (format_output_paths writes a space) for inactive. It never joins the name or path, which is
    // why the '[' search starts at index 1; e.g. "*out" gives an active output with path "out" and
    // no name.
    p.active = line[0] == '*';
    const size_t open = line.find('[', 1);
    if (open == std::string::npos) {
      p.path = line.substr(1);
    } else {
      // The name ends at the first ']' after '['. So " [cam]out" gives an inactive output named
      // "cam" with path "out", and "*[a]b]c" gives name "a" and path "b]c".
      const size_t close = line.find(']', open + 1);
      if (close == std::string::npos) {
        warn("no \"]\" after the name, ignored");
        continue;
      }
      p.name = line.substr(open + 1, close - open - 1);
      p.path = line.substr(close + 1);
    }
    // This also skips a line of only "[name]", with nothing after the bracket.
    if (p.path.empty()) {
      warn("no path, ignored");
      continue;
    }
    out.push_back(std::move(p));
  }
  return out;
}

// Every line has brackets, even for an empty name, so a path that starts with '[' is never read
// back as a name.
std::string format_output_paths(const std::vector<OutputPath>& outputs) {
  std::string text;
  for (const OutputPath& p : outputs) {
    text += p.active ? '*' : ' ';
    text += '[';
    text += one_line(p.name, true);
    text += ']';
    text += one_line(p.path, false);
    text += '\n';
  }
  return text;
}

// Clears *outputs first, so every failure leaves an empty list. Returns false only when the open
// fails; a missing file prints nothing, and other open errors print a line.
bool read_output_paths(const std::string& file, std::vector<OutputPath>* outputs) {
  outputs->clear();
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno != ENOENT) std::fprintf(stderr, "Error: Cannot read %s: %s\n", file.c_str(), std::strerror(errno));
    return false;
  }
  struct stat st {};
  // Only a regular file that grants any group or other bits is narrowed to its owner bits, e.g.
  // 0644 becomes 0600. A failed fchmod is reported, but the read goes on.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 077) != 0) {
    if (::fchmod(fd, st.st_mode & 0700) != 0)
      std::fprintf(stderr, "Error: Cannot make %s private: %s\n", file.c_str(), std::strerror(errno));
  }
  std::string text;
  char buffer[4096];
  // Reads until end of file or an error. An error after some data keeps what was read, and that
  // text is still parsed.
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  std::vector<std::string> warnings;
  *outputs = parse_output_paths(text, &warnings);
  // Parse warnings are printed one per line after the file name. The result stays true.
  for (const std::string& w : warnings) std::fprintf(stderr, "Error: %s %s\n", file.c_str(), w.c_str());
  return true;
}

bool write_output_paths(const std::string& file, const std::vector<OutputPath>& outputs) {
  // mkstemp replaces the six X characters in place, so it needs this writable copy. The temporary
  // file sits beside the target, so rename stays on one file system and replaces the target in one
  // step.
  std::string temp = file + ".XXXXXX";
  const int fd = ::mkstemp(&temp[0]);  // created with mode 0600
  if (fd < 0) {
    std::fprintf(stderr, "Error: Cannot write %s: %s\n", file.c_str(), std::strerror(errno));
    return false;
  }
  // The fsync comes before the rename, so the new contents reach the disk before the name points
  // at them. errno is saved at once because close may change it.
  const bool ok = ::fchmod(fd, 0600) == 0 && write_all(fd, format_output_paths(outputs)) && ::fsync(fd) == 0;
  const int saved = errno;
  ::close(fd);
  if (!ok || ::rename(temp.c_str(), file.c_str()) != 0) {
    // If writing failed, the saved errno explains it; if only the rename failed, errno comes from
    // rename. Either way the temporary file is removed.
    const int e = ok ? errno : saved;
    ::unlink(temp.c_str());
    std::fprintf(stderr, "Error: Cannot write %s: %s\n", file.c_str(), std::strerror(e));
    return false;
  }
  return true;
}

// Works on text alone: without "://" the text comes back unchanged. The query is cut off before
// the search for '/', so a '/' inside the query is never taken as the start of the path.
std::string mask_output_secrets(const std::string& text) {
  const size_t scheme_end = text.find("://");
  if (scheme_end == std::string::npos) return text;
  const std::string scheme = text.substr(0, scheme_end);
  const size_t authority = scheme_end + 3;
  std::string rest = text.substr(authority);

  std::string query;
  const size_t q = rest.find('?');
  if (q != std::string::npos) {
    query = "?****";
    rest.erase(q);
  }
  const size_t slash = rest.find('/');
  std::string host = rest.substr(0, slash);
  std::string path = slash == std::string::npos ? std::string() : rest.substr(slash);
  // rfind takes the last '@', so a password that contains '@' is masked whole. The '@' and the
  // host after it stay visible.
  const size_t at = host.rfind('@');
  if (at != std::string::npos) host = "****" + host.substr(at);

  if (strcasecmp(scheme.c_str(), "rtmp") == 0 || strcasecmp(scheme.c_str(), "rtmps") == 0) {
    while (!path.empty() && path.back() == '/') path.pop_back();
    const size_t last = path.rfind('/');
    if (last != std::string::npos && last + 1 < path.size()) path = path.substr(0, last + 1) + "****";
  }
  return text.substr(0, authority) + host + path + query;
}

// Expands with the current time so that date tokens give real text, then classifies the expanded
// result.
int output_path_kind(const std::string& path) {
  ExpandContext context;
  context.now = std::time(nullptr);
  // No read_file and no fetch: bracketed commands expand to nothing here.
  return classify_output(expand_text(path, context).text, nullptr, nullptr);
}
