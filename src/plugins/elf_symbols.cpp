// Reads the dynamic symbol table of an ELF file from a byte buffer. Every offset, size, count, link and
// name read from the file is checked against the buffer before it is used, so hostile input fails cleanly.
#include "plugins/elf_symbols.h"

#include <elf.h>

#include <cstddef>
#include <cstring>
#include <utility>

namespace {

// Reverses the byte order: 0x1234 takes two rounds, out = 0x34 then 0x3412, while value shifts to
// 0x12 then 0.
template <typename T>
T byte_swap(T value) {
  if constexpr (sizeof(T) == 1) {
    return value;
  } else {
    T out = 0;
    for (size_t i = 0; i < sizeof(T); ++i) {
      out = static_cast<T>((out << 8) | (value & 0xff));
      value = static_cast<T>(value >> 8);
    }
    return out;
  }
}

class ByteReader {
 public:
  ByteReader(const uint8_t* data, size_t size, bool swap) : data_(data), size_(size), swap_(swap) {}

  // Written so that no sum can overflow, since both values come from the file.
  bool contains(uint64_t offset, uint64_t length) const {
    // With size 100, offset 90 and length 20, the test 20 <= 10 fails; the first test keeps size_
    // - offset from wrapping.
    return offset <= size_ && length <= size_ - offset;
  }

  // The caller has checked contains(offset, sizeof(T)).
  template <typename T>
  T get(uint64_t offset) const {
    T value;
    // memcpy instead of a pointer cast, because the offset may be unaligned for T.
    std::memcpy(&value, data_ + offset, sizeof(T));
    return swap_ ? byte_swap(value) : value;
  }

  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  const uint8_t* data_;
  size_t size_;
  bool swap_;
};

// Reads one field of an ELF structure at `base` with the width of its declared type; the structures from
// <elf.h> are used only for their layout, never overlaid on the buffer (alignment, byte order).
#define ELF_FIELD(reader, base, Struct, member) \
  ((reader).get<decltype(Struct::member)>((base) + offsetof(Struct, member)))

// Lets read_symbols run unchanged for both classes; field widths follow the chosen structures and
// values are widened to 64 bits.
struct Elf64Layout {
  using Ehdr = Elf64_Ehdr;
  using Shdr = Elf64_Shdr;
  using Sym = Elf64_Sym;
};

struct Elf32Layout {
  using Ehdr = Elf32_Ehdr;
  using Shdr = Elf32_Shdr;
  using Sym = Elf32_Sym;
};

ElfSymbolList failure(ElfStatus status, std::string error) {
  ElfSymbolList out;
  out.status = status;
  out.error = std::move(error);
  return out;
}

std::string num(uint64_t value) { return std::to_string(value); }

template <typename Layout>
ElfSymbolList read_symbols(const ByteReader& r) {
  using Ehdr = typename Layout::Ehdr;
  using Shdr = typename Layout::Shdr;
  using Sym = typename Layout::Sym;

  // The identity bytes were checked by the caller; this covers the rest of the header.
  if (!r.contains(0, sizeof(Ehdr))) return failure(ElfStatus::Truncated, "file too short for an ELF header");

  const uint64_t shoff = ELF_FIELD(r, 0, Ehdr, e_shoff);
  const uint64_t shentsize = ELF_FIELD(r, 0, Ehdr, e_shentsize);
  uint64_t shnum = ELF_FIELD(r, 0, Ehdr, e_shnum);
  if (shoff == 0) return failure(ElfStatus::Malformed, "no section header table");
  // Each stride must hold a whole section header, so any field read through section(i) stays
  // inside its entry.
  if (shentsize < sizeof(Shdr)) {
    return failure(ElfStatus::Malformed, "section header entry size " + num(shentsize) + ", expected at least " +
                                             num(sizeof(Shdr)));
  }
  // At least the first entry must be readable, since it may hold the real section count.
  if (!r.contains(shoff, shentsize)) {
    return failure(ElfStatus::Truncated, "section header table at offset " + num(shoff) +
                                             " lies past the end of the file (" + num(r.size()) + " bytes)");
  }
  // With 0xff00 or more sections the real count is kept in the first section header.
  if (shnum == 0) shnum = ELF_FIELD(r, shoff, Shdr, sh_size);
  if (shnum == 0) return failure(ElfStatus::Malformed, "section header count is zero");
  // Caps the count at what fits after shoff: 4096 bytes, shoff 4000 and 64-byte entries allow one
  // entry; this also keeps section(i) from overflowing.
  if (shnum > (r.size() - shoff) / shentsize) {
    return failure(ElfStatus::Truncated, "section header table (" + num(shnum) + " entries at offset " +
                                             num(shoff) + ") extends past the end of the file (" +
                                             num(r.size()) + " bytes)");
  }
  // Byte offset of section header `index`; called only with indexes below shnum.
  auto section = [&](uint64_t index) { return shoff + index * shentsize; };

  uint64_t dynsym = 0;
  // Index 0 is the reserved null section; the first SHT_DYNSYM found is used.
  for (uint64_t i = 1; i < shnum && dynsym == 0; ++i) {
    if (ELF_FIELD(r, section(i), Shdr, sh_type) == SHT_DYNSYM) dynsym = i;
  }
  ElfSymbolList out;
  // A file without a dynamic symbol table is not a failure: it yields an empty function list.
  if (dynsym == 0) return out;

  const uint64_t sym_off = ELF_FIELD(r, section(dynsym), Shdr, sh_offset);
  const uint64_t sym_size = ELF_FIELD(r, section(dynsym), Shdr, sh_size);
  const uint64_t sym_entsize = ELF_FIELD(r, section(dynsym), Shdr, sh_entsize);
  const uint64_t link = ELF_FIELD(r, section(dynsym), Shdr, sh_link);
  // An exact entry size is required because entries are read at multiples of sizeof(Sym).
  if (sym_entsize != sizeof(Sym)) {
    return failure(ElfStatus::Malformed, "dynamic symbol entry size " + num(sym_entsize) + ", expected " +
                                             num(sizeof(Sym)));
  }
  if (sym_size % sizeof(Sym) != 0) {
    return failure(ElfStatus::Malformed,
                   "dynamic symbol table size " + num(sym_size) + " is not a whole number of entries");
  }
  if (!r.contains(sym_off, sym_size)) {
    return failure(ElfStatus::Truncated, "dynamic symbol table (" + num(sym_size) + " bytes at offset " +
                                             num(sym_off) + ") extends past the end of the file");
  }
  // Section 0 and indexes past the table are refused before section(link) is read.
  if (link == 0 || link >= shnum) {
    return failure(ElfStatus::Malformed, "dynamic symbol table links to section " + num(link) + " of " +
                                             num(shnum));
  }
  if (ELF_FIELD(r, section(link), Shdr, sh_type) != SHT_STRTAB) {
    return failure(ElfStatus::Malformed,
                   "dynamic symbol table links to section " + num(link) + ", which is not a string table");
  }
  const uint64_t str_off = ELF_FIELD(r, section(link), Shdr, sh_offset);
  const uint64_t str_size = ELF_FIELD(r, section(link), Shdr, sh_size);
  if (!r.contains(str_off, str_size)) {
    return failure(ElfStatus::Truncated, "dynamic string table (" + num(str_size) + " bytes at offset " +
                                             num(str_off) + ") extends past the end of the file");
  }
  // Name offsets into this pointer are checked against str_size below before any string is read.
  const char* strings = reinterpret_cast<const char*>(r.data() + str_off);

  const uint64_t count = sym_size / sizeof(Sym);
  for (uint64_t i = 0; i < count; ++i) {
    const uint64_t sym = sym_off + i * sizeof(Sym);
    const uint64_t name = ELF_FIELD(r, sym, Sym, st_name);
    // Every name is checked, not only the ones we keep: a table with one bad entry is not trusted.
    if (name >= str_size) {
      return failure(ElfStatus::Malformed, "symbol " + num(i) + ": name offset " + num(name) +
                                               " outside the string table (" + num(str_size) + " bytes)");
    }
    // Requires a terminator inside the table, so the string built from strings + name never reads
    // past the buffer.
    if (std::memchr(strings + name, '\0', str_size - name) == nullptr) {
      return failure(ElfStatus::Malformed, "symbol " + num(i) + ": name not terminated in the string table");
    }
    const unsigned info = ELF_FIELD(r, sym, Sym, st_info);
    const unsigned visibility = ELF_FIELD(r, sym, Sym, st_other) & 0x3;
    // The low four bits of st_info hold the type, the high four the binding: info 0x12 is binding
    // 1 (global) and type 2 (function).
    const unsigned type = info & 0xf;
    const unsigned bind = info >> 4;
    // Indirect functions count too, since they are reached through their name like plain ones.
    const bool function = type == STT_FUNC || type == STT_GNU_IFUNC;
    const bool exported = (bind == STB_GLOBAL || bind == STB_WEAK || bind == STB_GNU_UNIQUE) &&
                          (visibility == STV_DEFAULT || visibility == STV_PROTECTED);
    // Undefined entries are imports from other libraries, not functions this file provides.
    const bool defined = ELF_FIELD(r, sym, Sym, st_shndx) != SHN_UNDEF;
    if (function && exported && defined) out.functions.emplace_back(strings + name);
  }
  return out;
}

#undef ELF_FIELD

}  // namespace

ElfSymbolList read_elf_dynamic_functions(const uint8_t* data, size_t size) {
  // A null pointer is treated as an empty buffer, so nothing is read through it.
  if (data == nullptr) size = 0;
  if (size == 0) return failure(ElfStatus::NotElf, "empty file");
  // A buffer shorter than the magic that matches its start is reported as truncated rather than
  // not ELF.
  if (size < SELFMAG) {
    return std::memcmp(data, ELFMAG, size) == 0 ? failure(ElfStatus::Truncated, "file too short for an ELF header")
                                                : failure(ElfStatus::NotElf, "not an ELF file");
  }
  if (std::memcmp(data, ELFMAG, SELFMAG) != 0) return failure(ElfStatus::NotElf, "not an ELF file");
  // The identity bytes up to EI_NIDENT must exist before the byte-order and class bytes are read.
  if (size < EI_NIDENT) return failure(ElfStatus::Truncated, "file too short for an ELF header");

  const uint8_t encoding = data[EI_DATA];
  if (encoding != ELFDATA2LSB && encoding != ELFDATA2MSB) {
    return failure(ElfStatus::Unsupported, "unknown ELF byte order " + num(encoding));
  }
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  // Bytes are swapped only when the file's byte order differs from the host's.
  const bool swap = encoding != ELFDATA2LSB;
#else
  const bool swap = encoding != ELFDATA2MSB;
#endif
  const ByteReader reader(data, size, swap);
  // The class byte selects the 64- or 32-bit layout; read_symbols then checks the full header
  // size.
  switch (data[EI_CLASS]) {
    case ELFCLASS64:
      return read_symbols<Elf64Layout>(reader);
    case ELFCLASS32:
      return read_symbols<Elf32Layout>(reader);
    default:
      return failure(ElfStatus::Unsupported, "unknown ELF class " + num(data[EI_CLASS]));
  }
}

const char* elf_status_name(ElfStatus status) {
  switch (status) {
    case ElfStatus::Ok:
      return "ok";
    case ElfStatus::NotElf:
      return "not ELF";
    case ElfStatus::Unsupported:
      return "unsupported";
    case ElfStatus::Truncated:
      return "truncated";
    case ElfStatus::Malformed:
      return "malformed";
  }
  // Reached only for values outside the enumerators.
  return "unknown";
}
