// Tests of the plug-in directory scan and of the ELF symbol reader beneath it: real fixture libraries,
// copies of them damaged in known ways, and small ELF images of every class and byte order built here.
#include <dlfcn.h>
#include <elf.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "plugins/elf_symbols.h"
#include "plugins/plugin_registry.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// Reads the whole file as bytes. A path that cannot be opened gives an empty vector, which
// ListsDefinedExportedFunctionsOfFixture rejects before parsing.
Bytes read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Creates or truncates the file, so writing under an existing name replaces its content.
void write_file(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Overwrites sizeof(T) bytes at `offset` in host byte order. The offset must leave room for the
// whole value. Otherwise the fatal assertion returns from this helper only: the failure is
// recorded, but the caller goes on with the bytes unchanged.
template <typename T>
void poke(Bytes& bytes, size_t offset, T value) {
  ASSERT_LE(offset + sizeof(T), bytes.size());
  std::memcpy(bytes.data() + offset, &value, sizeof(T));
}

// Reads a T in host byte order at `offset`. A read past the end gives a zero value instead of
// failing, so locate() on a short or damaged copy still returns, with zeroed fields.
template <typename T>
T peek(const Bytes& bytes, size_t offset) {
  T value{};
  if (offset + sizeof(T) <= bytes.size()) std::memcpy(&value, bytes.data() + offset, sizeof(T));
  return value;
}

// The fixture is read once and shared by reference, so every test that damages it works on its own
// copy.
const Bytes& all_library() {
  static const Bytes bytes = read_file(PLUGIN_FIXTURE_ALL);
  return bytes;
}

// Where the tables of a native (ELF64, host byte order) library lie, so tests can damage copies.
struct Layout {
  // Read as host-order ELF64. The layout is therefore meaningful only for the native fixture and
  // not for the 32-bit or big-endian images built by ElfImage.
  Elf64_Ehdr ehdr;
  // Section 0 is the null section, so zero means no .dynsym was found;
  // RandomDamageStaysWithinBounds asserts it is nonzero.
  size_t dynsym_index = 0;
  size_t dynsym_header = 0;  // file offset of the section header
  Elf64_Shdr dynsym{};
  size_t dynstr_header = 0;
  Elf64_Shdr dynstr{};
};

// Walks every section header at the file's own e_shentsize stride, and the last SHT_DYNSYM found
// wins. The string table header is then found through .dynsym's sh_link. Without a .dynsym,
// sh_link stays 0 and dynstr describes section 0.
Layout locate(const Bytes& bytes) {
  Layout layout;
  layout.ehdr = peek<Elf64_Ehdr>(bytes, 0);
  for (size_t i = 0; i < layout.ehdr.e_shnum; ++i) {
    const size_t header = layout.ehdr.e_shoff + i * layout.ehdr.e_shentsize;
    const auto shdr = peek<Elf64_Shdr>(bytes, header);
    if (shdr.sh_type == SHT_DYNSYM) {
      layout.dynsym_index = i;
      layout.dynsym_header = header;
      layout.dynsym = shdr;
    }
  }
  // The string table's header offset uses the same stride as the loop. For example, a link of 2
  // points at e_shoff + 2 * e_shentsize.
  layout.dynstr_header = layout.ehdr.e_shoff + layout.dynsym.sh_link * layout.ehdr.e_shentsize;
  layout.dynstr = peek<Elf64_Shdr>(bytes, layout.dynstr_header);
  return layout;
}

// The fixture's functions each registry must receive, and names that must stay out of every registry.
const std::set<std::string> kFilters = {"filter_blur", "filter_sharpen"};
const std::set<std::string> kAudioFilters = {"audio_filter_echo"};
const std::set<std::string> kCameras = {"camera_fake"};
const std::set<std::string> kTransitions = {"transition_wipe"};
const std::set<std::string> kFltk = {"fltk_panel"};
// Every name here must be absent from the printed scan output. The list mixes names the reader
// drops (a data object, an undefined weak reference, a hidden function) with exported functions
// whose prefix matches no registry: wrong case, a prefix inside the name, or no prefix.
const std::vector<std::string> kNeverListed = {"filter_gain_table", "camera_host_hook", "fltk_hidden",
                                               "notfilter_x", "Filter_upper", "helper_sum"};

// Keeps the registry's order and duplicates, where name_set below keeps neither.
std::vector<std::string> names_of(const PluginRegistries& registries, PluginKind kind) {
  std::vector<std::string> names;
  for (const PluginEntry& entry : registries.entries(kind)) names.push_back(entry.name);
  return names;
}

// Only membership matters here, so the same name coming from two libraries counts once.
std::set<std::string> name_set(const PluginRegistries& registries, PluginKind kind) {
  const auto names = names_of(registries, kind);
  return std::set<std::string>(names.begin(), names.end());
}

// True when the library at `path` is loaded in this process, without loading it.
bool is_loaded(const fs::path& path) {
  // With RTLD_NOLOAD, dlopen only finds a library that is already open. A successful probe still
  // takes a reference, so it is closed at once, leaving the open count as it was.
  void* handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
  if (handle != nullptr) dlclose(handle);
  return handle != nullptr;
}

// The expected lines for camera, transition and FLTK entries carry the library handle in this %p
// form, so the scan's output must match it exactly.
std::string pointer_text(void* p) {
  char text[64];
  std::snprintf(text, sizeof text, "%p", p);
  return text;
}

// Splits on newlines without keeping a final empty piece: "a\nb\n" gives {"a", "b"}, "a\n\nb"
// gives {"a", "", "b"}, and "" gives no lines.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Collects what the scan writes to one of its streams.
class Capture {
 public:
  // tmpfile() may fail and return null; SetUp asserts on it before any scan writes here.
  Capture() : file_(std::tmpfile()) {}
  ~Capture() {
    if (file_ != nullptr) std::fclose(file_);
  }
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;

  FILE* get() const { return file_; }
  // Flushes first, so text still buffered by the scan is counted. The whole file is read from its
  // start, and the position is then moved back to the end so that later writes append instead of
  // overwriting. The method can therefore be called again mid-test, as
  // RegistersByPrefixInVersionOrder does in its loop.
  std::string text() const {
    std::fflush(file_);
    std::rewind(file_);
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file_)) > 0) text.append(buffer, n);
    std::fseek(file_, 0, SEEK_END);
    return text;
  }

 private:
  FILE* file_;
};

// Each test gets a fresh unique directory and empty output and error captures, and the directory
// is removed afterwards.
class PluginScanTest : public ::testing::Test {
 protected:
  // mkdtemp replaces the trailing XXXXXX in place, writing through data(); the buffer must stay
  // writable and the suffix must stay last.
  void SetUp() override {
    std::string pattern = ::testing::TempDir() + "tavrik-plugins-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    // The scanned directory sits one level down, so root_ can hold paths outside it, such as the
    // missing "NoSuchDir".
    dir_ = root_ / "Plugins";
    fs::create_directory(dir_);
    // The captures are members built before SetUp runs, so a failed tmpfile() is caught here
    // rather than inside a scan.
    ASSERT_NE(out_.get(), nullptr);
    ASSERT_NE(err_.get(), nullptr);
  }
  void TearDown() override {
    // The error_code overload keeps a failed removal from throwing out of TearDown.
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  fs::path put(const std::string& name, const Bytes& bytes) {
    write_file(dir_ / name, bytes);
    return dir_ / name;
  }
  // overwrite_existing lets a test reuse a name without the copy failing.
  fs::path put_fixture(const std::string& name, const char* fixture) {
    fs::copy_file(fixture, dir_ / name, fs::copy_options::overwrite_existing);
    return dir_ / name;
  }
  // Scans dir_ and returns the library count that the tests compare with the number of libraries
  // kept open.
  int scan(PluginRegistries& registries) {
    return registries.list_shared_exports(dir_.string(), out_.get(), err_.get());
  }

  fs::path root_;
  fs::path dir_;
  Capture out_;
  Capture err_;
};

// A registry is chosen only by an exact lower-case prefix ending in an underscore. "filter_" alone
// is taken, while "audio_filter", "filterx", "Filter_blur" and "my_filter_blur" are not.
TEST(PluginKindTest, PrefixSelectsRegistry) {
  struct Case {
    const char* name;
    bool taken;
    PluginKind kind;
  };
  const Case cases[] = {
      {"filter_blur", true, PluginKind::Filter},
      {"audio_filter_echo", true, PluginKind::AudioFilter},
      {"camera_usb", true, PluginKind::Camera},
      {"transition_wipe", true, PluginKind::Transition},
      {"fltk_panel", true, PluginKind::Fltk},
      {"filter_", true, PluginKind::Filter},
      {"audio_filter", false, PluginKind::Filter},
      {"audio_x", false, PluginKind::Filter},
      {"filterx", false, PluginKind::Filter},
      {"Filter_blur", false, PluginKind::Filter},
      {"my_filter_blur", false, PluginKind::Filter},
      {"fltk", false, PluginKind::Filter},
      {"", false, PluginKind::Filter},
  };
  for (const Case& c : cases) {
    // Preset so the variable is defined. For refused names the kind written back is not checked.
    PluginKind kind = PluginKind::Filter;
    EXPECT_EQ(plugin_kind_of(c.name, &kind), c.taken) << c.name;
    if (c.taken) {
      EXPECT_EQ(kind, c.kind) << c.name;
    }
  }
}

// The reader lists every defined exported function regardless of its prefix; filtering by prefix
// is left to the registries.
TEST(ElfSymbolsTest, ListsDefinedExportedFunctionsOfFixture) {
  const Bytes& bytes = all_library();
  ASSERT_FALSE(bytes.empty());
  const ElfSymbolList list = read_elf_dynamic_functions(bytes.data(), bytes.size());
  ASSERT_EQ(list.status, ElfStatus::Ok) << list.error;
  EXPECT_TRUE(list.error.empty());
  const std::set<std::string> found(list.functions.begin(), list.functions.end());
  for (const auto* set : {&kFilters, &kAudioFilters, &kCameras, &kTransitions, &kFltk}) {
    for (const std::string& name : *set) EXPECT_EQ(found.count(name), 1u) << name;
  }
  // These names match no registry, yet the reader must still list them, which shows it does not
  // filter by prefix.
  for (const char* name : {"helper_sum", "helper_call_host", "notfilter_x", "Filter_upper"}) {
    EXPECT_EQ(found.count(name), 1u) << name;
  }
  // A data object, an undefined weak reference and a hidden function are not exported functions.
  for (const char* name : {"filter_gain_table", "camera_host_hook", "fltk_hidden", "__cxa_finalize"}) {
    EXPECT_EQ(found.count(name), 0u) << name;
  }
}

TEST(ElfSymbolsTest, EveryTruncationIsRejectedWithinBounds) {
  const Bytes& bytes = all_library();
  ASSERT_GT(bytes.size(), 1000u);
  // Every length from 0 up to one byte short of the full file is tried.
  for (size_t length = 0; length < bytes.size(); ++length) {
    // An exactly sized copy, so that a read past the end is caught by the memory checkers.
    const Bytes prefix(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
    const ElfSymbolList list = read_elf_dynamic_functions(prefix.data(), prefix.size());
    // The section header table is the last thing in the file, so any truncation loses part of it.
    ASSERT_NE(list.status, ElfStatus::Ok) << "length " << length;
    // A rejection always carries a message and never a partial list of functions.
    ASSERT_FALSE(list.error.empty()) << "length " << length;
    ASSERT_TRUE(list.functions.empty()) << "length " << length;
  }
}

// Random bytes are written into copies of the fixture. The reader must either accept a copy or
// reject it with a message, and must never read outside it.
TEST(ElfSymbolsTest, RandomDamageStaysWithinBounds) {
  const Bytes& original = all_library();
  const Layout layout = locate(original);
  // A nonzero index proves .dynsym exists, so the third region below has a real offset and size.
  ASSERT_NE(layout.dynsym_index, 0u);
  // Damage lands where the reader looks: the ELF header, the section headers and the symbol table.
  const std::pair<size_t, size_t> regions[] = {
      {0, sizeof(Elf64_Ehdr)},
      {layout.ehdr.e_shoff, size_t{layout.ehdr.e_shnum} * layout.ehdr.e_shentsize},
      {layout.dynsym.sh_offset, layout.dynsym.sh_size},
  };
  // A fixed seed makes every run damage the same bytes, so a failure can be replayed.
  std::mt19937 random(20240611);
  int accepted = 0;
  for (int round = 0; round < 3000; ++round) {
    Bytes damaged = original;
    // One to four bytes are damaged per copy, each in a region chosen with equal chance.
    const int hits = 1 + static_cast<int>(random() % 4);
    for (int h = 0; h < hits; ++h) {
      const auto& region = regions[random() % std::size(regions)];
      // The region size is used as a modulus, so it relies on the regions found by locate() having
      // nonzero size.
      damaged[region.first + random() % region.second] = static_cast<uint8_t>(random());
    }
    const ElfSymbolList list = read_elf_dynamic_functions(damaged.data(), damaged.size());
    if (list.status == ElfStatus::Ok) {
      ++accepted;
      // Every accepted name is read from inside the copy, so none can be as long as the whole
      // file.
      for (const std::string& name : list.functions) ASSERT_LT(name.size(), damaged.size());
    } else {
      ASSERT_FALSE(list.error.empty());
    }
  }
  // Most single-byte changes (addresses, flags, values) are harmless, so some copies must still read.
  EXPECT_GT(accepted, 0);
}

TEST(ElfSymbolsTest, NullOrEmptyInput) {
  // A null pointer counts as no ELF data even when a size is given.
  EXPECT_EQ(read_elf_dynamic_functions(nullptr, 100).status, ElfStatus::NotElf);
  const uint8_t byte = 0x7f;
  EXPECT_EQ(read_elf_dynamic_functions(&byte, 0).status, ElfStatus::NotElf);
  // A single byte that agrees with the start of the magic is reported as too short rather than as
  // not ELF.
  EXPECT_EQ(read_elf_dynamic_functions(&byte, 1).status, ElfStatus::Truncated);
}

// Builds a minimal ELF image: null section, .dynsym, .dynstr, then the section header table.
struct TestSymbol {
  std::string name;
  unsigned type;
  unsigned bind;
  // SHN_UNDEF here marks an undefined symbol, which the reader must skip.
  uint16_t shndx;
  unsigned visibility = STV_DEFAULT;
};

// Writes the standard ELF layouts by hand, field by field, so the reader can be tested on every
// class and byte order regardless of the host.
class ElfImage {
 public:
  ElfImage(bool is64, bool big_endian) : is64_(is64), big_(big_endian) {}

  // The image holds the header, then .dynstr straight after it, then .dynsym and the three section
  // headers, each aligned to 8. The sizes are the standard header, section-header and symbol entry
  // sizes for ELF64 and ELF32.
  Bytes build(const std::vector<TestSymbol>& symbols) {
    const size_t ehsize = is64_ ? 64 : 52;
    const size_t shentsize = is64_ ? 64 : 40;
    const size_t symsize = is64_ ? 24 : 16;
    // The table opens with a null byte, so offset 0 is the empty name used by the null symbol.
    std::string strings(1, '\0');
    std::vector<size_t> name_offsets;
    for (const TestSymbol& s : symbols) {
      // Each name offset is taken before the name is appended. "filter_a" lands at 1 and
      // "camera_weak" at 10, after the 8 letters and the terminator.
      name_offsets.push_back(strings.size());
      strings += s.name;
      strings += '\0';
    }
    const size_t dynstr = ehsize;
    const size_t dynsym = align8(dynstr + strings.size());
    // One more than the symbols given, for the null symbol at index 0, which stays all zero.
    const size_t count = symbols.size() + 1;
    shoff_ = align8(dynsym + count * symsize);
    // Zero-filled, so fields never written (machine, addresses, values, section 0, e_shstrndx)
    // read as 0.
    bytes_.assign(shoff_ + 3 * shentsize, 0);

    std::memcpy(bytes_.data(), ELFMAG, SELFMAG);
    bytes_[EI_CLASS] = is64_ ? ELFCLASS64 : ELFCLASS32;
    bytes_[EI_DATA] = big_ ? ELFDATA2MSB : ELFDATA2LSB;
    bytes_[EI_VERSION] = EV_CURRENT;
    put(16, 2, ET_DYN);
    put(20, 4, EV_CURRENT);
    // e_shoff is 8 bytes at 40 in ELF64 and 4 bytes at 32 in ELF32. The fields after it shift the
    // same way.
    put(is64_ ? 40 : 32, is64_ ? 8 : 4, shoff_);
    put(is64_ ? 52 : 40, 2, ehsize);
    put(is64_ ? 58 : 46, 2, shentsize);
    // e_shnum is 3: the null section, .dynsym and .dynstr.
    put(is64_ ? 60 : 48, 2, 3);

    std::memcpy(bytes_.data() + dynstr, strings.data(), strings.size());
    for (size_t i = 0; i < symbols.size(); ++i) {
      const TestSymbol& s = symbols[i];
      const size_t at = dynsym + (i + 1) * symsize;
      put(at, 4, name_offsets[i]);
      // ELF32 puts st_value and st_size before st_info, so st_info sits at 12 there, against 4 in
      // ELF64. Binding goes in the high nibble and type in the low one; a global function, for
      // example, is (1 << 4) | 2.
      put(at + (is64_ ? 4 : 12), 1, (s.bind << 4) | s.type);
      put(at + (is64_ ? 5 : 13), 1, s.visibility);
      put(at + (is64_ ? 6 : 14), 2, s.shndx);
    }
    // .dynsym is section 1 and links to section 2, the string table, with one entry per symbol
    // including the null one.
    section(1, SHT_DYNSYM, dynsym, count * symsize, 2, symsize);
    section(2, SHT_STRTAB, dynstr, strings.size(), 0, 0);
    return bytes_;
  }

  // Uses the same stride as the e_shentsize written by build(), and depends on shoff_, so build()
  // must run first.
  size_t section_header(size_t index) const { return shoff_ + index * (is64_ ? 64 : 40); }

  // Writes an unsigned value of `width` bytes in the image's byte order.
  void put(size_t at, size_t width, uint64_t value) {
    for (size_t i = 0; i < width; ++i) {
      // Byte i of the value goes to at+i, or to the mirrored position when big-endian: 0x0102 over
      // two bytes is written as 02 01 or 01 02.
      const size_t pos = big_ ? at + width - 1 - i : at + i;
      // at() throws on a position outside the image instead of writing past it.
      bytes_.at(pos) = static_cast<uint8_t>(value >> (8 * i));
    }
  }
  // Reflects every later put(), unlike the copy that build() returns.
  const Bytes& bytes() const { return bytes_; }

 private:
  // Rounds up to a multiple of 8: 13 becomes 16, and 16 stays 16.
  static size_t align8(size_t n) { return (n + 7) & ~size_t{7}; }

  // The section header fields after sh_type shift because sh_flags, sh_addr and sh_offset are
  // twice as wide in ELF64, for example sh_link at 40 against 24.
  void section(size_t index, uint32_t type, uint64_t offset, uint64_t size, uint32_t link, uint64_t entsize) {
    const size_t h = section_header(index);
    put(h + 4, 4, type);
    if (is64_) {
      put(h + 24, 8, offset);
      put(h + 32, 8, size);
      put(h + 40, 4, link);
      put(h + 56, 8, entsize);
    } else {
      put(h + 16, 4, offset);
      put(h + 20, 4, size);
      put(h + 24, 4, link);
      put(h + 36, 4, entsize);
    }
  }

  bool is64_;
  bool big_;
  size_t shoff_ = 0;
  Bytes bytes_;
};

// Each symbol tests one rule: binding, type, definedness, visibility, or an absolute section
// index.
const std::vector<TestSymbol> kImageSymbols = {
    {"filter_a", STT_FUNC, STB_GLOBAL, 5},
    {"camera_weak", STT_FUNC, STB_WEAK, 5},
    {"audio_filter_ifunc", STT_GNU_IFUNC, STB_GLOBAL, 5},
    {"camera_undefined", STT_FUNC, STB_GLOBAL, SHN_UNDEF},
    {"transition_object", STT_OBJECT, STB_GLOBAL, 5},
    {"fltk_local", STT_FUNC, STB_LOCAL, 5},
    {"fltk_hidden", STT_FUNC, STB_GLOBAL, 5, STV_HIDDEN},
    {"fltk_protected", STT_FUNC, STB_GLOBAL, 0xfff1 /* SHN_ABS */, STV_PROTECTED},
};
// The expected result in symbol-table order, since the tests compare vectors. Global and weak
// functions, indirect functions, and a protected function with an absolute index count. Undefined,
// object, local and hidden symbols do not.
const std::vector<std::string> kImageFunctions = {"filter_a", "camera_weak", "audio_filter_ifunc",
                                                  "fltk_protected"};

TEST(ElfSymbolsTest, ReadsEveryClassAndByteOrder) {
  // All four combinations of 32 or 64 bits with either byte order go through the same reader.
  for (bool is64 : {true, false}) {
    for (bool big : {false, true}) {
      ElfImage image(is64, big);
      const Bytes bytes = image.build(kImageSymbols);
      const ElfSymbolList list = read_elf_dynamic_functions(bytes.data(), bytes.size());
      ASSERT_EQ(list.status, ElfStatus::Ok) << "64-bit " << is64 << " big " << big << ": " << list.error;
      EXPECT_EQ(list.functions, kImageFunctions) << "64-bit " << is64 << " big " << big;
    }
  }
}

TEST(ElfSymbolsTest, ExtendedSectionCount) {
  for (bool is64 : {true, false}) {
    ElfImage image(is64, false);
    image.build(kImageSymbols);
    // When e_shnum is 0, the real section count is taken from section 0's sh_size, here the 3
    // built sections.
    image.put(is64 ? 60 : 48, 2, 0);                          // e_shnum
    image.put(image.section_header(0) + (is64 ? 32 : 20), is64 ? 8 : 4, 3);  // sh_size of section 0
    const ElfSymbolList list = read_elf_dynamic_functions(image.bytes().data(), image.bytes().size());
    ASSERT_EQ(list.status, ElfStatus::Ok) << list.error;
    EXPECT_EQ(list.functions, kImageFunctions);

    // With both counts zero, the image is expected to be malformed rather than to read as having
    // no sections.
    image.put(image.section_header(0) + (is64 ? 32 : 20), is64 ? 8 : 4, 0);
    EXPECT_EQ(read_elf_dynamic_functions(image.bytes().data(), image.bytes().size()).status,
              ElfStatus::Malformed);
  }
}

TEST(ElfSymbolsTest, NoDynamicSymbolTableMeansNoFunctions) {
  ElfImage image(true, false);
  image.build(kImageSymbols);
  // With section 1 retyped, there is no SHT_DYNSYM left; this is expected to read as Ok with no
  // functions, not as an error.
  image.put(image.section_header(1) + 4, 4, SHT_PROGBITS);
  const ElfSymbolList list = read_elf_dynamic_functions(image.bytes().data(), image.bytes().size());
  EXPECT_EQ(list.status, ElfStatus::Ok) << list.error;
  EXPECT_TRUE(list.functions.empty());
}

TEST(ElfSymbolsTest, BuiltImagesSurviveEveryTruncation) {
  for (bool is64 : {true, false}) {
    for (bool big : {false, true}) {
      ElfImage image(is64, big);
      const Bytes bytes = image.build(kImageSymbols);
      // The section header table is written last, so every shorter prefix loses part of it.
      for (size_t length = 0; length < bytes.size(); ++length) {
        const Bytes prefix(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
        ASSERT_NE(read_elf_dynamic_functions(prefix.data(), prefix.size()).status, ElfStatus::Ok)
            << "64-bit " << is64 << " big " << big << " length " << length;
      }
    }
  }
}

TEST_F(PluginScanTest, RegistersByPrefixInVersionOrder) {
  // Same content under two names gives two libraries. The rest test the filter on names and
  // content: a non-.so name, a versioned name, a directory named like a library, and a library
  // with no plug-in functions. Only 2.so and 10.so may count.
  const fs::path two = put_fixture("2.so", PLUGIN_FIXTURE_ALL);
  const fs::path ten = put_fixture("10.so", PLUGIN_FIXTURE_ALL);
  const fs::path none = put_fixture("3.so", PLUGIN_FIXTURE_NONE);
  put_fixture("notes.txt", PLUGIN_FIXTURE_ALL);
  put_fixture("libversioned.so.1", PLUGIN_FIXTURE_ALL);
  fs::create_directory(dir_ / "folder.so");
  {
    // Scoped, so the destruction of the registries at the end of the block can be checked for
    // closing the libraries.
    PluginRegistries registries;
    EXPECT_EQ(scan(registries), 2);
    EXPECT_EQ(registries.library_count(), 2u);
    EXPECT_EQ(err_.text(), "");

    EXPECT_EQ(name_set(registries, PluginKind::Filter), kFilters);
    EXPECT_EQ(name_set(registries, PluginKind::AudioFilter), kAudioFilters);
    EXPECT_EQ(name_set(registries, PluginKind::Camera), kCameras);
    EXPECT_EQ(name_set(registries, PluginKind::Transition), kTransitions);
    EXPECT_EQ(name_set(registries, PluginKind::Fltk), kFltk);

    ASSERT_TRUE(is_loaded(two));
    ASSERT_TRUE(is_loaded(ten));
    EXPECT_FALSE(is_loaded(none)) << "a library offering nothing must not stay open";
    // The probe handles are closed at once. They stay valid because the registries still keep both
    // libraries open.
    void* two_handle = dlopen(two.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    void* ten_handle = dlopen(ten.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    dlclose(two_handle);
    dlclose(ten_handle);
    ASSERT_NE(two_handle, ten_handle);

    // "2.so" comes before "10.so": every registry holds the first library's entries first.
    const std::vector<std::pair<PluginKind, size_t>> per_library = {
        {PluginKind::Filter, 2}, {PluginKind::AudioFilter, 1}, {PluginKind::Camera, 1},
        {PluginKind::Transition, 1}, {PluginKind::Fltk, 1}};
    // "2.so" must come before "10.so" although plain character order would put "10.so" first, so
    // the scan orders the numbers by value.
    for (const auto& [kind, count] : per_library) {
      const auto& entries = registries.entries(kind);
      ASSERT_EQ(entries.size(), 2 * count);
      for (size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].handle, i < count ? two_handle : ten_handle) << entries[i].name;
      }
    }

    // The handle is the one to resolve the function through.
    const std::pair<const char*, int> calls[] = {{"filter_blur", 101},      {"filter_sharpen", 102},
                                                 {"audio_filter_echo", 201}, {"camera_fake", 301},
                                                 {"transition_wipe", 401},   {"fltk_panel", 501}};
    for (const auto& [name, result] : calls) {
      PluginKind kind;
      ASSERT_TRUE(plugin_kind_of(name, &kind));
      for (const PluginEntry& entry : registries.entries(kind)) {
        if (entry.name != name) continue;
        // Resolving through the stored handle checks that it belongs to the library that defines
        // the name.
        auto function = reinterpret_cast<int (*)()>(dlsym(entry.handle, name));
        ASSERT_NE(function, nullptr) << name;
        EXPECT_EQ(function(), result) << name;
      }
    }

    // Each library prints its own set. Filters and audio filters print the name alone; cameras,
    // transitions and FLTK entries also print the handle.
    std::vector<std::string> expected;
    for (void* handle : {two_handle, ten_handle}) {
      for (const std::string& n : kFilters) expected.push_back("FILTER: " + n);
      for (const std::string& n : kAudioFilters) expected.push_back("AUDIO FILTER: " + n);
      for (const std::string& n : kCameras) expected.push_back("CAMERA: " + n + " " + pointer_text(handle));
      for (const std::string& n : kTransitions) {
        expected.push_back("TRANSITION: " + n + " " + pointer_text(handle));
      }
      for (const std::string& n : kFltk) expected.push_back("FLTK: " + n + " " + pointer_text(handle));
    }
    std::vector<std::string> printed = lines_of(out_.text());
    // Both sides are sorted, because only the set of lines is fixed and not their order across
    // kinds.
    std::sort(expected.begin(), expected.end());
    std::sort(printed.begin(), printed.end());
    EXPECT_EQ(printed, expected);
    for (const std::string& name : kNeverListed) {
      EXPECT_EQ(out_.text().find(name), std::string::npos) << name;
    }
  }
  // The libraries are closed only once the registries are destroyed.
  EXPECT_FALSE(is_loaded(two)) << "destroying the registries closes the libraries";
  EXPECT_FALSE(is_loaded(ten));
}

TEST_F(PluginScanTest, ClearClosesLibraries) {
  const fs::path lib = put_fixture("1.so", PLUGIN_FIXTURE_ALL);
  PluginRegistries registries;
  ASSERT_EQ(scan(registries), 1);
  ASSERT_TRUE(is_loaded(lib));
  // Clearing must close the libraries and empty every registry, not just forget them.
  registries.clear();
  EXPECT_FALSE(is_loaded(lib));
  EXPECT_EQ(registries.library_count(), 0u);
  // kPluginKinds is iterated, so any kind added later is covered too.
  for (const PluginKindInfo& info : kPluginKinds) EXPECT_TRUE(registries.entries(info.kind).empty());
  // Scanning again after clearing starts from empty registries.
  EXPECT_EQ(scan(registries), 1);
  EXPECT_EQ(name_set(registries, PluginKind::Filter), kFilters);
}

TEST_F(PluginScanTest, MissingDirectoryIsQuiet) {
  PluginRegistries registries;
  // A missing directory returns 0 with nothing printed to either stream.
  EXPECT_EQ(registries.list_shared_exports((root_ / "NoSuchDir").string(), out_.get(), err_.get()), 0);
  EXPECT_EQ(out_.text(), "");
  EXPECT_EQ(err_.text(), "");
}

TEST_F(PluginScanTest, DirectoryThatIsAFileIsReported) {
  const fs::path file = put_fixture("plain", PLUGIN_FIXTURE_ALL);
  PluginRegistries registries;
  EXPECT_EQ(registries.list_shared_exports(file.string(), out_.get(), err_.get()), 0);
  // rfind(prefix, 0) == 0 checks that the message begins with the prefix. A path that is a regular
  // file is reported, unlike a missing one.
  EXPECT_EQ(err_.text().rfind("Error: cannot read plug-in directory " + file.string(), 0), 0u) << err_.text();
}

TEST_F(PluginScanTest, TrailingSlashInDirectory) {
  put_fixture("1.so", PLUGIN_FIXTURE_ALL);
  PluginRegistries registries;
  // A trailing slash still finds the library.
  EXPECT_EQ(registries.list_shared_exports(dir_.string() + "/", out_.get(), err_.get()), 1);
  EXPECT_EQ(name_set(registries, PluginKind::Camera), kCameras);
}

// The first library fills the filter registry. The second adds only its other kinds, and the third
// is left with nothing to register.
TEST_F(PluginScanTest, EachRegistryStopsAt1024Entries) {
  const fs::path first = put_fixture("1.so", PLUGIN_FIXTURE_MANY);
  const fs::path mixed = put_fixture("2.so", PLUGIN_FIXTURE_ALL);
  const fs::path surplus = put_fixture("3.so", PLUGIN_FIXTURE_MANY);
  PluginRegistries registries;
  // The third library registers nothing, so it is not counted.
  EXPECT_EQ(scan(registries), 2);

  const auto& filters = registries.entries(PluginKind::Filter);
  ASSERT_EQ(filters.size(), kMaxRegistryEntries);
  void* first_handle = dlopen(first.c_str(), RTLD_LAZY | RTLD_NOLOAD);
  ASSERT_NE(first_handle, nullptr);
  dlclose(first_handle);
  std::set<std::string> distinct;
  for (const PluginEntry& entry : filters) {
    EXPECT_EQ(entry.handle, first_handle);
    EXPECT_EQ(entry.name.rfind("filter_", 0), 0u);
    // Skips the 7 characters of "filter_" to get the number in each name.
    const int number = std::stoi(entry.name.substr(7));
    EXPECT_GE(number, 0);
    EXPECT_LT(number, PLUGIN_FIXTURE_MANY_COUNT);
    distinct.insert(entry.name);
  }
  // 1024 distinct names, so no function was registered twice.
  EXPECT_EQ(distinct.size(), kMaxRegistryEntries);

  // The full filter registry does not stop the second library's other kinds.
  EXPECT_EQ(name_set(registries, PluginKind::Camera), kCameras);
  EXPECT_EQ(name_set(registries, PluginKind::Fltk), kFltk);
  EXPECT_TRUE(is_loaded(mixed));
  // The third library would only add filters: nothing refers to it, so it is closed again.
  EXPECT_FALSE(is_loaded(surplus));

  const auto printed = lines_of(out_.text());
  // Only filters that were registered are printed.
  EXPECT_EQ(std::count_if(printed.begin(), printed.end(),
                          [](const std::string& l) { return l.rfind("FILTER: ", 0) == 0; }),
            static_cast<std::ptrdiff_t>(kMaxRegistryEntries));
  const std::string err = err_.text();
  const std::string full = "Warning: the filter registry is full (1024 entries); ";
  // The first library's surplus is reported as its filter count minus 1024. For example, a fixture
  // with 1100 filters would report 76.
  EXPECT_NE(err.find(full + std::to_string(PLUGIN_FIXTURE_MANY_COUNT - 1024) + " filter function(s) of " +
                     first.string() + " ignored\n"),
            std::string::npos)
      << err;
  // Both filters of the mixed library are refused, since the registry is already full.
  EXPECT_NE(err.find(full + "2 filter function(s) of " + mixed.string() + " ignored\n"), std::string::npos) << err;
  EXPECT_NE(err.find(full + std::to_string(PLUGIN_FIXTURE_MANY_COUNT) + " filter function(s) of " +
                     surplus.string() + " ignored\n"),
            std::string::npos)
      << err;
  // Overflow is reported only as warnings, never as errors.
  EXPECT_EQ(err.find("Error:"), std::string::npos) << err;
}

TEST_F(PluginScanTest, LibraryTheLoaderRefusesIsSkipped) {
  // The symbol tables are intact, so only the loader notices the bad program header entry size.
  Bytes bytes = all_library();
  // An ELF64 field in host order, since the fixture is native.
  poke<Elf64_Half>(bytes, offsetof(Elf64_Ehdr, e_phentsize), 7);
  const fs::path bad = put("1.so", bytes);
  put_fixture("2.so", PLUGIN_FIXTURE_ALL);
  PluginRegistries registries;
  EXPECT_EQ(scan(registries), 1);
  // A refusal by the loader is reported as "cannot load plug-in", followed by the loader's reason.
  EXPECT_EQ(err_.text().rfind("Error: cannot load plug-in " + bad.string() + ": ", 0), 0u) << err_.text();
  EXPECT_EQ(name_set(registries, PluginKind::Filter), kFilters);
  // The refused library must add no entries at all, so the filter count equals one library's
  // worth.
  EXPECT_EQ(registries.entries(PluginKind::Filter).size(), kFilters.size());
}

// One damaged plug-in file: how to make it from the fixture library, and what the reader says about it.
struct HostileCase {
  const char* name;
  // Builds the damaged file from the intact fixture bytes.
  std::function<Bytes(const Bytes&)> make;
  ElfStatus status;
  // Searched for as a substring both in the reader's error and in the scan's error line.
  const char* reason;  // part of the message
};

// Named, so that failure reports do not dump the structure's bytes.
void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

// A length at or past the end gives an unshortened copy.
Bytes truncated(const Bytes& library, size_t length) {
  return Bytes(library.begin(), library.begin() + static_cast<std::ptrdiff_t>(std::min(length, library.size())));
}

// Copies the library and locates its tables in the intact copy. It then writes one T chosen from
// that layout, and the original bytes, at one place.
template <typename T>
std::function<Bytes(const Bytes&)> patch(std::function<size_t(const Layout&)> where,
                                         std::function<T(const Layout&, const Bytes&)> value) {
  return [where, value](const Bytes& library) {
    Bytes bytes = library;
    const Layout layout = locate(bytes);
    poke<T>(bytes, where(layout), value(layout, bytes));
    return bytes;
  };
}

// The symbol whose name lies last in the string table, so that shortening the table cuts only that name.
size_t last_named_symbol(const Layout& layout, const Bytes& bytes, uint32_t* name_offset) {
  // Returns the symbol's index, or 0 if no symbol has a name past offset 0.
  size_t best = 0;
  *name_offset = 0;
  // Index 0, the null symbol, is skipped; the stride is the native entry size, not sh_entsize.
  for (size_t i = 1; i < layout.dynsym.sh_size / sizeof(Elf64_Sym); ++i) {
    const auto sym = peek<Elf64_Sym>(bytes, layout.dynsym.sh_offset + i * sizeof(Elf64_Sym));
    // The strict comparison keeps the first of symbols that share an offset.
    if (sym.st_name > *name_offset) {
      *name_offset = sym.st_name;
      best = i;
    }
  }
  return best;
}

// The truncations reach into the magic, into the identification bytes, one byte short of the
// 64-byte header, just past it, into the symbols, half way, and one byte short of the end. The
// patches then damage one field at a time, from the identification through the headers to a single
// symbol name.
const HostileCase kHostileCases[] = {
    {"TextFile", [](const Bytes&) { const std::string t = "not a library\n"; return Bytes(t.begin(), t.end()); },
     ElfStatus::NotElf, "not an ELF file"},
    {"EmptyFile", [](const Bytes&) { return Bytes(); }, ElfStatus::NotElf, "empty file"},
    {"TruncatedMagic", [](const Bytes& l) { return truncated(l, 3); }, ElfStatus::Truncated, "too short"},
    {"TruncatedIdent", [](const Bytes& l) { return truncated(l, 10); }, ElfStatus::Truncated, "too short"},
    {"TruncatedHeader", [](const Bytes& l) { return truncated(l, 63); }, ElfStatus::Truncated, "too short"},
    {"TruncatedAfterHeader", [](const Bytes& l) { return truncated(l, 64); }, ElfStatus::Truncated,
     "section header table"},
    {"TruncatedInSymbols",
     [](const Bytes& l) { return truncated(l, locate(l).dynsym.sh_offset + 10); }, ElfStatus::Truncated,
     "section header table"},
    {"TruncatedHalf", [](const Bytes& l) { return truncated(l, l.size() / 2); }, ElfStatus::Truncated,
     "section header table"},
    {"TruncatedLastByte", [](const Bytes& l) { return truncated(l, l.size() - 1); }, ElfStatus::Truncated,
     "extends past the end"},
    {"BadMagic", patch<uint8_t>([](const Layout&) { return size_t{1}; }, [](const Layout&, const Bytes&) {
       // 'X' replaces the second magic byte, so the file no longer reads as ELF.
       return uint8_t{'X'};
     }),
     ElfStatus::NotElf, "not an ELF file"},
    {"UnknownClass", patch<uint8_t>([](const Layout&) { return size_t{EI_CLASS}; },
                                    [](const Layout&, const Bytes&) { return uint8_t{7}; }),
     ElfStatus::Unsupported, "class"},
    {"UnknownByteOrder", patch<uint8_t>([](const Layout&) { return size_t{EI_DATA}; },
                                        [](const Layout&, const Bytes&) { return uint8_t{3}; }),
     ElfStatus::Unsupported, "byte order"},
    {"NoSectionHeaders",
     patch<Elf64_Off>([](const Layout&) { return offsetof(Elf64_Ehdr, e_shoff); },
                      [](const Layout&, const Bytes&) { return Elf64_Off{0}; }),
     ElfStatus::Malformed, "no section header table"},
    {"SectionHeadersPastEnd",
     patch<Elf64_Off>([](const Layout&) { return offsetof(Elf64_Ehdr, e_shoff); },
                      [](const Layout&, const Bytes& b) { return Elf64_Off{b.size() + 8}; }),
     ElfStatus::Truncated, "past the end"},
    {"SectionHeadersWrapAround",
     patch<Elf64_Off>([](const Layout&) { return offsetof(Elf64_Ehdr, e_shoff); },
                      [](const Layout&, const Bytes&) { return Elf64_Off{UINT64_MAX - 16}; }),
     ElfStatus::Truncated, "past the end"},
    {"SectionCountTooLarge",
     patch<Elf64_Half>([](const Layout&) { return offsetof(Elf64_Ehdr, e_shnum); },
                       [](const Layout&, const Bytes&) { return Elf64_Half{0xfffe}; }),
     ElfStatus::Truncated, "extends past the end"},
    {"SectionHeaderEntryTooSmall",
     patch<Elf64_Half>([](const Layout&) { return offsetof(Elf64_Ehdr, e_shentsize); },
                       [](const Layout&, const Bytes&) { return Elf64_Half{8}; }),
     ElfStatus::Malformed, "section header entry size 8"},
    {"SymbolEntrySizeWrong",
     patch<Elf64_Xword>([](const Layout& l) { return l.dynsym_header + offsetof(Elf64_Shdr, sh_entsize); },
                        [](const Layout&, const Bytes&) { return Elf64_Xword{16}; }),
     ElfStatus::Malformed, "dynamic symbol entry size 16, expected 24"},
    {"SymbolEntrySizeZero",
     patch<Elf64_Xword>([](const Layout& l) { return l.dynsym_header + offsetof(Elf64_Shdr, sh_entsize); },
                        [](const Layout&, const Bytes&) { return Elf64_Xword{0}; }),
     ElfStatus::Malformed, "dynamic symbol entry size 0"},
    {"SymbolTableSizeUneven",
     patch<Elf64_Xword>([](const Layout& l) { return l.dynsym_header + offsetof(Elf64_Shdr, sh_size); },
                        [](const Layout& l, const Bytes&) { return l.dynsym.sh_size + 1; }),
     ElfStatus::Malformed, "not a whole number"},
    {"SymbolTablePastEnd",
     patch<Elf64_Off>([](const Layout& l) { return l.dynsym_header + offsetof(Elf64_Shdr, sh_offset); },
                      [](const Layout&, const Bytes& b) { return Elf64_Off{b.size()}; }),
     ElfStatus::Truncated, "dynamic symbol table"},
    {"SymbolTableHuge",
     patch<Elf64_Xword>([](const Layout& l) { return l.dynsym_header + offsetof(Elf64_Shdr, sh_size); },
                        [](const Layout&, const Bytes&) { return Elf64_Xword{UINT64_MAX / 24 * 24}; }),
     ElfStatus::Truncated, "dynamic symbol table"},
    {"StringLinkOutOfRange",
     patch<Elf64_Word>([](const Layout& l) { return l.dynsym_header + offsetof(Elf64_Shdr, sh_link); },
                       [](const Layout& l, const Bytes&) { return Elf64_Word{l.ehdr.e_shnum}; }),
     ElfStatus::Malformed, "links to section"},
    {"StringLinkZero",
     patch<Elf64_Word>([](const Layout& l) { return l.dynsym_header + offsetof(Elf64_Shdr, sh_link); },
                       [](const Layout&, const Bytes&) { return Elf64_Word{0}; }),
     ElfStatus::Malformed, "links to section 0"},
    {"StringLinkNotStringTable",
     patch<Elf64_Word>([](const Layout& l) { return l.dynsym_header + offsetof(Elf64_Shdr, sh_link); },
                       [](const Layout& l, const Bytes&) { return static_cast<Elf64_Word>(l.dynsym_index); }),
     ElfStatus::Malformed, "not a string table"},
    {"StringTablePastEnd",
     patch<Elf64_Off>([](const Layout& l) { return l.dynstr_header + offsetof(Elf64_Shdr, sh_offset); },
                      [](const Layout&, const Bytes& b) { return Elf64_Off{b.size() - 4}; }),
     ElfStatus::Truncated, "dynamic string table"},
    {"StringTableHuge",
     patch<Elf64_Xword>([](const Layout& l) { return l.dynstr_header + offsetof(Elf64_Shdr, sh_size); },
                        [](const Layout&, const Bytes&) { return Elf64_Xword{UINT64_MAX}; }),
     ElfStatus::Truncated, "dynamic string table"},
    {"NameOffsetOutsideStrings",
     patch<Elf64_Word>([](const Layout& l) { return l.dynsym.sh_offset + sizeof(Elf64_Sym); },
                       [](const Layout& l, const Bytes&) { return static_cast<Elf64_Word>(l.dynstr.sh_size); }),
     ElfStatus::Malformed, "outside the string table"},
    {"NameNotTerminated",
     patch<Elf64_Xword>([](const Layout& l) { return l.dynstr_header + offsetof(Elf64_Shdr, sh_size); },
                        [](const Layout& l, const Bytes& b) {
                          // The string table is cut to end two bytes into the name that starts
                          // last. If that name has at least two characters, its terminator falls
                          // outside the table: a name at 500 of 10 letters keeps 500 and 501, and
                          // the terminator at 510 is lost.
                          uint32_t name = 0;
                          last_named_symbol(l, b, &name);
                          return Elf64_Xword{name + 2u};
                        }),
     ElfStatus::Malformed, "not terminated"},
};

// Combines the temporary plug-in directory with one HostileCase per instance.
class HostilePluginTest : public PluginScanTest, public ::testing::WithParamInterface<HostileCase> {};

TEST_P(HostilePluginTest, ReaderRejectsIt) {
  // Each case starts from a fresh copy of the intact fixture.
  const Bytes bytes = GetParam().make(all_library());
  // Exactly sized, so that a memory checker sees any read beyond the data.
  const ElfSymbolList list = read_elf_dynamic_functions(bytes.data(), bytes.size());
  // On failure, the status name and the message are shown.
  EXPECT_EQ(list.status, GetParam().status) << elf_status_name(list.status) << ": " << list.error;
  EXPECT_NE(list.error.find(GetParam().reason), std::string::npos) << list.error;
  EXPECT_TRUE(list.functions.empty());
}

// The damaged file lies between two good ones, so the scan must go on past it and keep both.
TEST_P(HostilePluginTest, ScanSkipsItAndLoadsTheRest) {
  const fs::path good_before = put_fixture("1.so", PLUGIN_FIXTURE_ALL);
  const fs::path bad = put("2.so", GetParam().make(all_library()));
  const fs::path good_after = put_fixture("3.so", PLUGIN_FIXTURE_ALL);
  PluginRegistries registries;
  EXPECT_EQ(scan(registries), 2);
  EXPECT_TRUE(is_loaded(good_before));
  EXPECT_TRUE(is_loaded(good_after));
  EXPECT_FALSE(is_loaded(bad));
  // One camera and two filters from each good library, and nothing from the damaged one.
  EXPECT_EQ(registries.entries(PluginKind::Camera).size(), 2u);
  EXPECT_EQ(registries.entries(PluginKind::Filter).size(), 2 * kFilters.size());

  const auto messages = lines_of(err_.text());
  ASSERT_EQ(messages.size(), 1u) << err_.text();
  // Files the reader rejects are reported as "skipping plug-in", unlike loader refusals, and the
  // message carries the reader's reason.
  EXPECT_EQ(messages[0].rfind("Error: skipping plug-in " + bad.string() + ": ", 0), 0u) << messages[0];
  EXPECT_NE(messages[0].find(GetParam().reason), std::string::npos) << messages[0];
}

// The case names become the test names, so each must be unique and made only of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(DamagedLibraries, HostilePluginTest, ::testing::ValuesIn(kHostileCases),
                         [](const ::testing::TestParamInfo<HostileCase>& info) { return info.param.name; });

}  // namespace
