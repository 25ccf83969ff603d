// intro: the start-up placard. Reads progress lines, "ndi notice", "image: N" thumbnails (N lines of
// one decimal byte each) and "quit" from standard input, and shows them in a small window.
#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>
#include <FL/fl_draw.H>

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Each thumbnail is 160 x 90 pixels of 4 bytes, so 57600 bytes; at most 128 are kept and later
// ones are dropped.
constexpr int kThumbW = 160, kThumbH = 90, kMaxThumbs = 128;

class Placard : public Fl_Double_Window {
 public:
  Placard(int w, int h) : Fl_Double_Window(w, h, "tavrik") {
    color(FL_BLACK);
    border(0);
  }

  void draw() override {
    Fl_Double_Window::draw();
    fl_color(FL_WHITE);
    fl_font(FL_HELVETICA_BOLD, 48);
    fl_draw("TavRik", 0, 20, w(), 80, FL_ALIGN_CENTER);
    fl_font(FL_HELVETICA, 20);
    fl_draw(message.c_str(), 0, 110, w(), 60, FL_ALIGN_CENTER);
    if (ndi) {
      fl_font(FL_HELVETICA, 14);
      fl_draw("NDI is available", 0, h() - 30, w(), 24, FL_ALIGN_CENTER);
    }
    // The newest thumbnails that fit in one row.
    const int fit = w() / (kThumbW + 2);
    const int count = static_cast<int>(thumbs.size());
    // Only the newest that fit are drawn: a 720-wide window fits 720 / 162 = 4, so with 6
    // thumbnails indexes 2 to 5 show, starting at x = (720 - 4 * 162) / 2 = 36.
    const int first = count > fit ? count - fit : 0;
    int x = (w() - (count - first) * (kThumbW + 2)) / 2;
    for (int i = first; i < count; ++i, x += kThumbW + 2) {
      fl_draw_image(thumbs[i].data(), x, 180, kThumbW, kThumbH, 4);
    }
  }

  std::string message;
  bool ndi = false;
  std::vector<std::vector<unsigned char>> thumbs;
};

struct Reader {
  Placard* window = nullptr;
  std::string pending;
  size_t image_bytes_left = 0;
  std::vector<unsigned char> image;
  bool done = false;

  void Line(const std::string& line) {
    // While a thumbnail is being read, every line is taken as one byte, whatever it says: atoi
    // gives 0 for text, and the cast keeps only the low 8 bits.
    if (image_bytes_left > 0) {
      image.push_back(static_cast<unsigned char>(std::atoi(line.c_str())));
      if (--image_bytes_left == 0) {
        // A thumbnail of any other length is thrown away whole.
        if (image.size() == static_cast<size_t>(kThumbW * kThumbH * 4) &&
            window->thumbs.size() < static_cast<size_t>(kMaxThumbs)) {
          window->thumbs.push_back(image);
        }
        image.clear();
        window->redraw();
      }
      return;
    }
    if (line == "quit") {
      done = true;
    } else if (line == "ndi notice") {
      window->ndi = true;
    } else if (line.compare(0, 7, "image: ") == 0) {
      long n = std::atol(line.c_str() + 7);
      // A count of zero, below zero or above 16 MiB starts no thumbnail, so the following lines
      // are read as commands again.
      image_bytes_left = n > 0 && n <= 16 * 1024 * 1024 ? static_cast<size_t>(n) : 0;
      image.reserve(image_bytes_left);
    } else {
      window->message = line;
    }
    window->redraw();
  }
};

void read_cb(int fd, void* data) {
  auto* reader = static_cast<Reader*>(data);
  char buffer[65536];
  ssize_t n = ::read(fd, buffer, sizeof buffer);
  // End of input or a read error closes the placard just as "quit" does.
  if (n <= 0) {
    reader->done = true;
  } else {
    reader->pending.append(buffer, static_cast<size_t>(n));
    size_t start = 0, end;
    // Only whole lines are handled; an unfinished tail stays in pending until the next read, and
    // lines after "quit" are not handled.
    while (!reader->done && (end = reader->pending.find('\n', start)) != std::string::npos) {
      reader->Line(reader->pending.substr(start, end - start));
      start = end + 1;
    }
    reader->pending.erase(0, start);
  }
  if (reader->done) {
    Fl::remove_fd(fd);
    // Hiding the only window lets Fl::run return.
    reader->window->hide();
  }
}

}  // namespace

int main() {
  Placard window(720, 300);
  window.position((Fl::w() - window.w()) / 2, (Fl::h() - window.h()) / 2);
  window.end();
  window.show();
  Reader reader;
  reader.window = &window;
  Fl::add_fd(STDIN_FILENO, FL_READ, read_cb, &reader);
  return Fl::run();
}
