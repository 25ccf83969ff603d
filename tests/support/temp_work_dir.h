// A fresh folder that is the working directory for the length of one test and is removed afterwards,
// so that the files a window writes (recordings, settings) never land in the build tree.
#pragma once
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

class TempWorkDir {
 public:
  TempWorkDir() {
    char name[] = "/tmp/tavrik-test-dir.XXXXXX";
    char cwd[4096];
    if (!mkdtemp(name) || !getcwd(cwd, sizeof cwd)) return;
    if (chdir(name) != 0) return;
    dir_ = name;
    old_dir_ = cwd;
  }
  ~TempWorkDir() {
    if (dir_.empty()) return;
    if (chdir(old_dir_.c_str()) == 0 && std::system(("rm -rf '" + dir_ + "'").c_str()) != 0) return;
  }
  TempWorkDir(const TempWorkDir&) = delete;
  TempWorkDir& operator=(const TempWorkDir&) = delete;

  bool ok() const { return !dir_.empty(); }
  const std::string& path() const { return dir_; }

 private:
  std::string dir_, old_dir_;
};

// A folder made on first use and removed when the test process ends, for fixtures that several
// tests of one process share (a removal at exit, since static objects of a test binary may outlive
// gtest's own teardown). Each call with `sub` makes a fresh folder inside it.
inline std::string process_temp_dir(const char* sub = nullptr) {
  static const std::string dir = [] {
    char name[] = "/tmp/tavrik-test-files.XXXXXX";
    if (!mkdtemp(name)) return std::string("/tmp");
    static std::string removed;
    removed = name;
    std::atexit([] {
      if (std::system(("rm -rf '" + removed + "'").c_str()) != 0) return;
    });
    return removed;
  }();
  if (!sub) return dir;
  std::string pattern = dir + "/" + sub + ".XXXXXX";
  return mkdtemp(&pattern[0]) ? pattern : dir;
}
