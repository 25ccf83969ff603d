// Bounds-checked reader of the exported function names of an ELF shared library, given its bytes.
// Plug-in files are untrusted: we read their symbols ourselves so that a truncated or hostile file is
// rejected with a message before the dynamic loader ever maps it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class ElfStatus {
  Ok,
  NotElf,       // no ELF magic
  Unsupported,  // ELF, but a class or byte order we do not read
  Truncated,    // a header or table reaches past the end of the data
  Malformed,    // values inconsistent with each other (entry sizes, links, names)
};

struct ElfSymbolList {
  ElfStatus status = ElfStatus::Ok;
  std::string error;  // human-readable reason, empty when status is Ok
  // Defined global or weak function symbols of the dynamic symbol table, in table order.
  std::vector<std::string> functions;
};

// Reads ELF32 and ELF64 of either byte order. Never reads outside [data, data + size).
// A file without a dynamic symbol table yields Ok with no functions.
ElfSymbolList read_elf_dynamic_functions(const uint8_t* data, size_t size);

const char* elf_status_name(ElfStatus status);
