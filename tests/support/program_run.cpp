// Process and X helpers of the system tests.
#include "program_run.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>

#include <dirent.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {
void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
}  // namespace

// Reads the whole file as bytes; a file that cannot be opened yields an empty string, so
// WaitForText simply keeps polling until it appears.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Collects the command's whole standard output and drops its exit status. Standard error still
// reaches the test's terminal unless the command redirects it, which is why the callers add
// 2>/dev/null. It returns an empty string when popen fails.
std::string shell_output(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  pclose(p);
  return out;
}

// A final line without a newline is kept, and a trailing newline adds no empty line.
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// import's text format has a header line followed by lines such as "0,0: (255,0,0)  #FF0000  red".
// The seven characters from the first '#' after the header are the colour, here "#FF0000".
std::string window_pixel(unsigned long window, int x, int y) {
  const std::string out = shell_output("import -window " + std::to_string(window) + " -crop 1x1+" +
                                       std::to_string(x) + "+" + std::to_string(y) + " -depth 8 txt:- 2>/dev/null");
  const size_t line = out.find('\n');  // the first line is a comment that also starts with '#'
  const size_t hash = line == std::string::npos ? std::string::npos : out.find('#', line);
  return hash == std::string::npos ? std::string() : out.substr(hash, 7);
}

// Polls every 100 ms after the first read. With timeout_ms 250 it reads at about 0, 100, 200 and
// 300 ms. The caller compares the result with `want`.
std::string window_pixel_becomes(unsigned long window, int x, int y, const std::string& want, int timeout_ms) {
  std::string got = window_pixel(window, x, y);
  for (int waited = 0; got != want && waited < timeout_ms; waited += 100) {
    sleep_ms(100);
    got = window_pixel(window, x, y);
  }
  return got;
}

// Rows y0, y0 + 3, … below y1 are read from x = 0 to x1, and then cut to x0..x1; for example, y0
// 10 and y1 20 give rows 10, 13, 16 and 19. A row that comes back shorter than x1 is left out
// entirely, so the result's length shows how many rows were read.
std::vector<std::string> window_area(unsigned long window, int x0, int x1, int y0, int y1) {
  std::vector<std::string> rows;
  for (int y = y0; y < y1; y += 3) {
    const auto row = window_row(window, y, x1);
    if (static_cast<int>(row.size()) >= x1) rows.insert(rows.end(), row.begin() + x0, row.begin() + x1);
  }
  return rows;
}

WindowPicture window_picture(unsigned long window) {
  WindowPicture picture;
  const std::string out = shell_output("import -window " + std::to_string(window) + " -depth 8 ppm:- 2>/dev/null");
  // "P6\n<w> <h>\n255\n" then the pixels.
  int w = 0, h = 0, max = 0, header = 0;
  // Spaces in the format match any white space, including the header's newlines. %n stores the
  // offset just past the maximum, and the result must be 3 because %n is not counted.
  if (std::sscanf(out.c_str(), "P6 %d %d %d%n", &w, &h, &max, &header) != 3 || max != 255) return picture;
  ++header;  // the single white space after the maximum
  // For example, 640 x 480 gives 921600 bytes. On any failure width and height stay 0, so
  // CountNear then counts nothing.
  const size_t bytes = static_cast<size_t>(w) * h * 3;
  if (out.size() < header + bytes) return picture;
  picture.width = w;
  picture.height = h;
  picture.rgb = out.substr(static_cast<size_t>(header), bytes);
  return picture;
}

// The rectangle is clipped to the picture, so x0 -5 with w 10 covers columns 0 to 4. The
// comparison is strict: a tolerance of 40 accepts channel differences of up to 39. Pixels are
// stored row-major, three bytes each.
int WindowPicture::CountNear(int x0, int y0, int w, int h, int r, int g, int b, int tolerance) const {
  int n = 0;
  for (int y = std::max(0, y0); y < std::min(height, y0 + h); ++y)
    for (int x = std::max(0, x0); x < std::min(width, x0 + w); ++x) {
      const unsigned char* p = reinterpret_cast<const unsigned char*>(rgb.data()) + (static_cast<size_t>(y) * width + x) * 3;
      if (std::abs(p[0] - r) < tolerance && std::abs(p[1] - g) < tolerance && std::abs(p[2] - b) < tolerance) ++n;
    }
  return n;
}

// The header line, which starts with '#', and any line without a colour are skipped. A crop wider
// than the window gives fewer entries than `width`.
std::vector<std::string> window_row(unsigned long window, int y, int width) {
  const std::string out = shell_output("import -window " + std::to_string(window) + " -crop " +
                                       std::to_string(width) + "x1+0+" + std::to_string(y) +
                                       " -depth 8 txt:- 2>/dev/null");
  std::vector<std::string> row;
  for (const std::string& line : split_lines(out)) {
    const size_t hash = line.find('#');
    if (line.empty() || line[0] == '#' || hash == std::string::npos) continue;
    row.push_back(line.substr(hash, 7));
  }
  return row;
}

// The move is relative to the window, and the click lands wherever the pointer ended up after the
// 0.1 s pause. Failures are silenced and ignored.
void window_click(unsigned long window, int x, int y, int button) {
  const std::string id = std::to_string(window);
  std::system(("xdotool mousemove --window " + id + " " + std::to_string(x) + " " + std::to_string(y) +
               " >/dev/null 2>&1; sleep 0.1; xdotool click " + std::to_string(button) + " >/dev/null 2>&1")
                  .c_str());
}

void window_pointer(unsigned long window, int x, int y) {
  std::system(("xdotool mousemove --window " + std::to_string(window) + " " + std::to_string(x) + " " +
               std::to_string(y) + " >/dev/null 2>&1")
                  .c_str());
}

void pause_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Row 0 clicks at (165, 85) and row 1 at (165, 197).
void press_record(unsigned long window, int row) { window_click(window, 157 + 8, 75 + 112 * row + 2 + 8); }

// Entries come in readdir order, unsorted, and may include "." and ".." when they match the
// prefix. A folder that cannot be opened gives an empty list.
std::vector<std::string> files_starting(const std::string& dir, const std::string& prefix) {
  std::vector<std::string> found;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (std::string(e->d_name).rfind(prefix, 0) == 0) found.push_back(dir + "/" + e->d_name);
    closedir(d);
  }
  return found;
}

void exit_with_escape(ProgramRun& run, unsigned long window) {
  // Off the source panel (left) and the command panel (right, one or two columns wide).
  std::system(("xdotool mousemove --window " + std::to_string(window) + " 400 350 >/dev/null 2>&1").c_str());
  run.Key(window, "Escape");
  run.Key(window, "Escape");
  // On a timeout Wait kills the program and returns -1, so the expectation fails and prints its
  // standard error.
  EXPECT_EQ(run.Wait(10000), 0) << run.Err();
}

// Each run gets its own folder under /tmp; Start runs the program there and writes its output
// files there.
ProgramRun::ProgramRun() {
  char name[] = "/tmp/tavrik-run.XXXXXX";
  dir_ = mkdtemp(name);
}

ProgramRun::~ProgramRun() {
  // A timeout of 0 checks once, then kills and reaps a program that is still running, so no
  // process outlives the object.
  if (pid_ > 0) Wait(0);
  std::system(("rm -rf '" + dir_ + "'").c_str());
}

void ProgramRun::Start(const std::string& program, const std::vector<std::string>& args,
                       const std::map<std::string, std::string>& env) {
  // In the parent, pid_ holds the child, or -1 when fork fails; Wait then returns -1.
  pid_ = fork();
  if (pid_ != 0) return;
  // Exit codes 126 (no working folder) and 127 (execv failed) come back from Wait. The environment
  // changes touch only the child.
  if (chdir(dir_.c_str()) != 0) _exit(126);
  for (const auto& [key, value] : env) {
    if (value.empty()) unsetenv(key.c_str());
    else setenv(key.c_str(), value.c_str(), 1);
  }
  // These relative paths resolve inside dir_ after the chdir above. Standard input is /dev/null,
  // so the program never waits for input.
  int out = open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  int err = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  int in = open("/dev/null", O_RDONLY);
  dup2(in, 0);
  dup2(out, 1);
  dup2(err, 2);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // execv does no PATH search, so `program` must be a path.
  execv(program.c_str(), argv.data());
  _exit(127);
}

// Polls every 20 ms. A program killed by a signal reports 128 + the signal number, for example 139
// for SIGSEGV. After the time runs out it sends SIGKILL and reaps the child before returning -1.
int ProgramRun::Wait(int timeout_ms) {
  if (pid_ <= 0) return -1;
  int status = 0;
  for (int waited = 0;; waited += 20) {
    pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      pid_ = -1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    if (waited >= timeout_ms) break;
    sleep_ms(20);
  }
  kill(pid_, SIGKILL);
  waitpid(pid_, &status, 0);
  pid_ = -1;
  return -1;
}

// The title is matched as an anchored pattern, and the shell receives it inside single quotes.
// With timeout_ms 3000 it takes up to 21 looks, 150 ms apart. When several windows are viewable,
// the last one listed is taken.
unsigned long ProgramRun::FindWindow(const std::string& title, int timeout_ms) {
  const std::string command = "xdotool search --pid " + std::to_string(pid_) + " --name '^" + title +
                              "$' 2>/dev/null";
  // A window counts once it has been seen mapped on two looks in a row: the toolkit and the window
  // manager may still be replacing it on the first.
  unsigned long seen = 0;
  for (int waited = 0; waited <= timeout_ms; waited += 150) {
    unsigned long found = 0;
    for (const std::string& line : split_lines(shell_output(command))) {
      // Lines that are not numbers parse as 0 and are skipped.
      unsigned long id = std::strtoul(line.c_str(), nullptr, 10);
      if (id && shell_output("xwininfo -id " + line + " 2>/dev/null").find("IsViewable") != std::string::npos)
        found = id;
    }
    if (found && found == seen) return found;
    seen = found;
    // Gives up early once the program has ended or was never started.
    if (pid_ <= 0 || Exited()) return 0;
    sleep_ms(150);
  }
  return 0;
}

bool ProgramRun::Exited() const {
  // Looks without reaping, so that Wait still gets the exit status.
  siginfo_t info{};
  return pid_ > 0 && waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == pid_;
}

// The --sync flag waits until the window is active before the key is sent. The key name goes to
// the shell unquoted.
void ProgramRun::Key(unsigned long window, const std::string& key) {
  std::string id = std::to_string(window);
  std::system(("xdotool windowactivate --sync " + id + " >/dev/null 2>&1; xdotool key --window " + id +
               " " + key + " >/dev/null 2>&1; xdotool keyup " + key + " >/dev/null 2>&1")
                  .c_str());
}

// Rereads the whole file every 50 ms. A timeout of 0 still makes one read.
bool ProgramRun::WaitForText(const std::string& file, const std::string& text, int timeout_ms) {
  for (int waited = 0; waited <= timeout_ms; waited += 50) {
    if (read_file(dir_ + "/" + file).find(text) != std::string::npos) return true;
    sleep_ms(50);
  }
  return false;
}

// Each line of the dump reads "path<TAB>label<TAB>x y w h". Outputs stay untouched when nothing
// matches, and a null pointer skips that field.
bool ProgramRun::ButtonPlace(const std::string& path, std::string* label, int* x, int* y, int* w, int* h) const {
  std::istringstream lines(read_file(dir_ + "/widgets.txt"));
  std::string line;
  bool found = false;
  while (std::getline(lines, line)) {
    // Comparing path plus a tab means "rec" matches "rec\t…" but not "record\t…".
    if (line.compare(0, path.size() + 1, path + "\t") != 0) continue;
    const size_t second = line.find('\t', path.size() + 1);
    if (second == std::string::npos) continue;
    std::istringstream numbers(line.substr(second + 1));
    int nx, ny, nw, nh;
    // Lines whose four numbers do not parse are ignored rather than ending the search.
    if (!(numbers >> nx >> ny >> nw >> nh)) continue;
    if (label) *label = line.substr(path.size() + 1, second - path.size() - 1);
    if (x) *x = nx;
    if (y) *y = ny;
    if (w) *w = nw;
    if (h) *h = nh;
    found = true;  // the last line of the path holds
  }
  return found;
}

// Returns empty both when the path is missing and when its label is empty.
std::string ProgramRun::ButtonLabel(const std::string& path) const {
  std::string label;
  return ButtonPlace(path, &label, nullptr, nullptr, nullptr, nullptr) ? label : std::string();
}

bool ProgramRun::ClickButton(const std::string& path, int button) {
  int x, y, w, h;
  if (!ButtonPlace(path, nullptr, &x, &y, &w, &h)) return false;
  // For x 100, w 50, y 20 and h 30 this gives "125 35", with "126 35" beside it. No --window flag
  // is used, so these are screen coordinates.
  const std::string at = std::to_string(x + w / 2) + " " + std::to_string(y + h / 2);
  const std::string beside = std::to_string(x + w / 2 + 1) + " " + std::to_string(y + h / 2);
  // A move with --sync waits for the pointer to move: from beside the spot it always does (a second
  // click on the same button would otherwise wait for nothing).
  std::system(("xdotool mousemove " + beside + " mousemove --sync " + at + " click " + std::to_string(button) +
               " >/dev/null 2>&1")
                  .c_str());
  // True once the command has run, whether or not the click landed.
  return true;
}
