// Scans the plug-in directory and fills the function registries. A library's symbols are read from the
// file by our own bounds-checked reader first; only libraries that offer something are handed to dlopen.
#include "plugins/plugin_registry.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>

#include "plugins/elf_symbols.h"

namespace {

// Checked at compile time so that indexing entries_ and kPluginKinds by a kind's value finds that
// kind's registry and its row.
constexpr bool kinds_in_index_order() {
  for (size_t i = 0; i < kPluginKinds.size(); ++i) {
    if (static_cast<size_t>(kPluginKinds[i].kind) != i) return false;
  }
  return true;
}
static_assert(kinds_in_index_order(), "kPluginKinds must be indexed by PluginKind");

size_t index_of(PluginKind kind) { return static_cast<size_t>(kind); }

struct FdCloser {
  int fd;
  ~FdCloser() {
    if (fd >= 0) close(fd);
  }
};

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

// The name must be longer than ".so", so a file named exactly ".so" is not taken.
bool has_library_extension(const std::string& name) {
  static const std::string kExtension = ".so";
  return name.size() > kExtension.size() &&
         name.compare(name.size() - kExtension.size(), kExtension.size(), kExtension) == 0;
}

// The file is read rather than mapped: a file shrinking under a mapping would raise SIGBUS.
bool read_whole_file(const std::string& path, std::vector<uint8_t>* bytes, std::string* error) {
  // O_NONBLOCK so that a FIFO named like a library cannot stall start-up.
  FdCloser file{open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
  if (file.fd < 0) {
    *error = std::strerror(errno);
    return false;
  }
  struct stat st;
  if (fstat(file.fd, &st) != 0) {
    *error = std::strerror(errno);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    *error = "not a regular file";
    return false;
  }
  // At most the size seen by fstat is read. A file that grew since then is cut at that size. A
  // file that shrank ends with read returning 0, and the buffer is cut to what arrived.
  bytes->resize(static_cast<size_t>(st.st_size));
  size_t done = 0;
  while (done < bytes->size()) {
    const ssize_t n = read(file.fd, bytes->data() + done, bytes->size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *error = std::strerror(errno);
      return false;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  bytes->resize(done);
  return true;
}

}  // namespace

// The first row of kPluginKinds whose prefix starts the name wins.
bool plugin_kind_of(const std::string& function_name, PluginKind* kind) {
  for (const PluginKindInfo& info : kPluginKinds) {
    if (function_name.compare(0, std::strlen(info.prefix), info.prefix) == 0) {
      *kind = info.kind;
      return true;
    }
  }
  return false;
}

void PluginRegistries::LibraryCloser::operator()(void* handle) const {
  if (handle != nullptr) dlclose(handle);
}

PluginRegistries::~PluginRegistries() { clear(); }

const std::vector<PluginEntry>& PluginRegistries::entries(PluginKind kind) const {
  return entries_[index_of(kind)];
}

// Entries are emptied first, so none is left holding a handle that is closed below.
void PluginRegistries::clear() {
  for (auto& list : entries_) list.clear();
  // Newest first: a plug-in's destructors may still call into one loaded before it.
  while (!libraries_.empty()) libraries_.pop_back();
}

int PluginRegistries::list_shared_exports(const std::string& dir, FILE* out, FILE* err) {
  // When opendir fails, only a missing directory passes silently; any other failure is reported.
  // Both cases return 0 libraries.
  std::unique_ptr<DIR, DirCloser> listing(opendir(dir.c_str()));
  if (!listing) {
    if (errno != ENOENT) {
      std::fprintf(err, "Error: cannot read plug-in directory %s: %s\n", dir.c_str(), std::strerror(errno));
    }
    return 0;
  }
  std::vector<std::string> names;
  while (const dirent* entry = readdir(listing.get())) {
    if (has_library_extension(entry->d_name)) names.emplace_back(entry->d_name);
  }
  // The listing is closed before any library is opened.
  listing.reset();
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return strverscmp(a.c_str(), b.c_str()) < 0; });

  // Example: both "plugins" and "plugins/" give "plugins/x.so".
  const std::string prefix = (!dir.empty() && dir.back() == '/') ? dir : dir + "/";
  int kept = 0;
  for (const std::string& name : names) {
    if (load_library(prefix + name, out, err)) ++kept;
  }
  return kept;
}

bool PluginRegistries::load_library(const std::string& path, FILE* out, FILE* err) {
  struct stat st;
  // stat follows symbolic links, so a link to a library is scanned as that library.
  if (stat(path.c_str(), &st) != 0) {
    std::fprintf(err, "Error: cannot read plug-in %s: %s\n", path.c_str(), std::strerror(errno));
    return false;
  }
  if (!S_ISREG(st.st_mode)) return false;  // e.g. a directory named "x.so"; not a plug-in, nothing to say

  std::vector<uint8_t> bytes;
  std::string error;
  if (!read_whole_file(path, &bytes, &error)) {
    std::fprintf(err, "Error: cannot read plug-in %s: %s\n", path.c_str(), error.c_str());
    return false;
  }
  // The functions are taken from the file's bytes before the loader runs any of the library's
  // code.
  ElfSymbolList symbols = read_elf_dynamic_functions(bytes.data(), bytes.size());
  bytes = std::vector<uint8_t>();  // a plug-in file may be large; do not hold it while the loader maps it
  if (symbols.status != ElfStatus::Ok) {
    std::fprintf(err, "Error: skipping plug-in %s: %s\n", path.c_str(), symbols.error.c_str());
    return false;
  }

  std::vector<std::pair<PluginKind, std::string>> wanted;
  for (std::string& name : symbols.functions) {
    PluginKind kind;
    if (plugin_kind_of(name, &kind)) wanted.emplace_back(kind, std::move(name));
  }
  // A library that offers no function of any kind is never opened and is not counted as kept.
  if (wanted.empty()) return false;

  // Clears any earlier loader message, so the dlerror call below reports this dlopen.
  dlerror();
  LibraryHandle library(dlopen(path.c_str(), RTLD_LAZY));
  if (!library) {
    const char* reason = dlerror();
    std::fprintf(err, "Error: cannot load plug-in %s: %s\n", path.c_str(), reason ? reason : "unknown error");
    return false;
  }

  // For each kind, how many of this library's functions found that registry already at
  // kMaxRegistryEntries.
  std::array<size_t, kPluginKindCount> ignored{};
  bool used = false;
  for (auto& [kind, name] : wanted) {
    std::vector<PluginEntry>& list = entries_[index_of(kind)];
    // Once a registry is full, later functions of that kind are counted and skipped, not
    // registered.
    if (list.size() >= kMaxRegistryEntries) {
      ++ignored[index_of(kind)];
      continue;
    }
    const PluginKindInfo& info = kPluginKinds[index_of(kind)];
    // Only the camera, transition and FLTK rows set print_handle, so only their lines carry the
    // handle printed with %p.
    if (info.print_handle) {
      std::fprintf(out, "%s: %s %p\n", info.label, name.c_str(), library.get());
    } else {
      std::fprintf(out, "%s: %s\n", info.label, name.c_str());
    }
    // Every entry of this library shares the one handle. That handle stays owned by libraries_
    // once it is pushed below.
    list.push_back(PluginEntry{std::move(name), library.get()});
    used = true;
  }
  for (const PluginKindInfo& info : kPluginKinds) {
    if (ignored[index_of(info.kind)] == 0) continue;
    std::fprintf(err, "Warning: the %s registry is full (%zu entries); %zu %s function(s) of %s ignored\n",
                 info.noun, kMaxRegistryEntries, ignored[index_of(info.kind)], info.noun, path.c_str());
  }
  if (!used) return false;  // everything it offers was over the limit; the handle closes here
  // Stored in load order, which clear() walks in reverse.
  libraries_.push_back(std::move(library));
  return true;
}

PluginRegistries& plugin_registries() {
  // A function-local static: it is built on first use and destroyed at exit, when its destructor
  // calls clear().
  static PluginRegistries registries;
  return registries;
}
