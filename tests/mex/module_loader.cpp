/*
 * Turns a module name into a path, loads that file into the process and looks up its mexFunction
 * once, so that a call only hands the stored entry to the substitute host. The two halves of the
 * #if define the same functions for Windows and for ELF systems, and LoadedModule::call after them
 * serves both. The symbol listing reads the file on disk without loading it: one half walks the PE
 * tables itself, the other runs readelf. The entry texts at the end of each half must match the
 * lines its dynamic_symbols writes.
 */
#include "module_loader.h"

#include <cstdio>

#include <stdexcept>

#if defined(_WIN32)
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#else
#include <dlfcn.h>
#endif

#if defined(_WIN32)

namespace {

// MODULE_DIR is relative to the test program's folder, so that the build
// tree can be reached under any drive mapping.
std::string module_path(const std::string& name) {
    char exe[MAX_PATH];
    // A null module handle stands for the running program; the length returned leaves out the
    // terminator.
    const DWORD length = GetModuleFileNameA(nullptr, exe, MAX_PATH);
    std::string dir(exe, length);
    dir.erase(dir.find_last_of("\\/"));
    std::string path = dir + "\\" + MODULE_DIR + "\\" + name + ".mexw64";
    // MODULE_DIR may hold forward slashes, while LoadLibrary wants backslashes in a path.
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

// Call it right after the failure: a later Windows call on the same thread can overwrite the error
// code.
std::string last_error_text(const std::string& what) {
    return what + ": Windows error " + std::to_string(GetLastError());
}

// A DLL file read whole, with its tables reached through their RVAs.
class PeFile {
public:
    // A file that cannot be opened reads as empty, and like a short or foreign one it leaves nt_
    // null; the other methods need valid() to be true.
    explicit PeFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        bytes_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (bytes_.size() < sizeof(IMAGE_DOS_HEADER)) return;
        const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(bytes_.data());
        if (dos->e_magic != IMAGE_DOS_SIGNATURE || size_t(dos->e_lfanew) + sizeof(IMAGE_NT_HEADERS64) > bytes_.size())
            return;
        nt_ = reinterpret_cast<const IMAGE_NT_HEADERS64*>(bytes_.data() + dos->e_lfanew);
        // A 32-bit image lays out its optional header differently, so only the 64-bit form is
        // accepted.
        if (nt_->Signature != IMAGE_NT_SIGNATURE || nt_->OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR64_MAGIC)
            nt_ = nullptr;
    }

    bool valid() const { return nt_ != nullptr; }

    // Sections lie at other offsets in the file than in memory, so an RVA is mapped through the
    // section that holds it: with VirtualAddress 0x1000 and PointerToRawData 0x400, RVA 0x1010 is
    // file offset 0x410. Null when no section's file data covers the RVA or T would run past the
    // end of the file. The pointer is into bytes_ and lives no longer than this object.
    template <class T>
    const T* at(DWORD rva) const {
        const IMAGE_SECTION_HEADER* section = IMAGE_FIRST_SECTION(nt_);
        for (WORD i = 0; i < nt_->FileHeader.NumberOfSections; ++i, ++section) {
            const DWORD start = section->VirtualAddress;
            if (rva < start || rva >= start + section->SizeOfRawData) continue;
            const size_t offset = section->PointerToRawData + (rva - start);
            return offset + sizeof(T) <= bytes_.size() ? reinterpret_cast<const T*>(bytes_.data() + offset) : nullptr;
        }
        return nullptr;
    }
    const char* name_at(DWORD rva) const { return at<char>(rva); }

    const IMAGE_DATA_DIRECTORY& directory(int entry) const { return nt_->OptionalHeader.DataDirectory[entry]; }

private:
    std::vector<char> bytes_;
    const IMAGE_NT_HEADERS64* nt_ = nullptr;
};

std::string lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Compared in lower case, since import tables spell the same DLL in different cases, such as
// KERNEL32.dll.
bool host_or_system_library(const std::string& dll) {
    const std::string name = lower(dll);
    return name == "libmx.dll" || name == "libmex.dll" || name == "kernel32.dll" || name == "msvcrt.dll";
}

// Names and ordinals are parallel arrays, and an ordinal is an index into the function table, not
// yet offset by Base. A function without a name is listed by number: with Base 1, three functions
// and names for indices 0 and 2, the middle line is "export #2".
void read_exports(const PeFile& pe, DynamicSymbols* symbols) {
    const IMAGE_DATA_DIRECTORY& dir = pe.directory(IMAGE_DIRECTORY_ENTRY_EXPORT);
    if (dir.VirtualAddress == 0) return;
    const auto* exports = pe.at<IMAGE_EXPORT_DIRECTORY>(dir.VirtualAddress);
    if (exports == nullptr) return;
    std::vector<std::string> names(exports->NumberOfFunctions);
    for (DWORD i = 0; i < exports->NumberOfNames; ++i) {
        const DWORD* nameRva = pe.at<DWORD>(exports->AddressOfNames + 4 * i);
        const WORD* ordinal = pe.at<WORD>(exports->AddressOfNameOrdinals + 2 * i);
        if (nameRva != nullptr && ordinal != nullptr && *ordinal < names.size()) names[*ordinal] = pe.name_at(*nameRva);
    }
    for (DWORD i = 0; i < names.size(); ++i) {
        std::string line = "export ";
        if (names[i].empty()) line += '#' + std::to_string(exports->Base + i);
        line += names[i] + "\n";
        symbols->text += line;
        symbols->definedFunctions.push_back(line);
    }
}

void read_imports(const PeFile& pe, DynamicSymbols* symbols) {
    const IMAGE_DATA_DIRECTORY& dir = pe.directory(IMAGE_DIRECTORY_ENTRY_IMPORT);
    if (dir.VirtualAddress == 0) return;
    // The table has no count; a descriptor whose Name is 0 ends it.
    for (DWORD rva = dir.VirtualAddress;; rva += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
        const auto* library = pe.at<IMAGE_IMPORT_DESCRIPTOR>(rva);
        if (library == nullptr || library->Name == 0) return;
        const std::string dll = pe.name_at(library->Name);
        symbols->text += "needs " + dll + "\n";
        if (!host_or_system_library(dll)) symbols->foreignLibraries.push_back(dll);
        // Some linkers leave OriginalFirstThunk at 0; in the file on disk FirstThunk then still
        // holds the import entries, as no loader has put addresses over them.
        const DWORD thunks = library->OriginalFirstThunk != 0 ? library->OriginalFirstThunk : library->FirstThunk;
        for (DWORD t = thunks;; t += sizeof(IMAGE_THUNK_DATA64)) {
            const auto* thunk = pe.at<IMAGE_THUNK_DATA64>(t);
            if (thunk == nullptr || thunk->u1.AddressOfData == 0) break;
            std::string name = "#";
            // The top bit marks an import by ordinal, kept in the low 16 bits: 0x8000000000000005
            // gives "#5". Otherwise the entry is the RVA of a hint and name.
            if (IMAGE_SNAP_BY_ORDINAL64(thunk->u1.Ordinal)) {
                name += std::to_string(IMAGE_ORDINAL64(thunk->u1.Ordinal));
            } else {
                const auto* byName = pe.at<IMAGE_IMPORT_BY_NAME>(DWORD(thunk->u1.AddressOfData));
                name = byName != nullptr ? reinterpret_cast<const char*>(byName->Name) : "?";
            }
            symbols->text += "import " + dll + " " + name + "\n";
        }
    }
}

}  // namespace

// A constructed object always has a non-null entry_, since a missing mexFunction throws here.
LoadedModule::LoadedModule(const std::string& name) : path_(module_path(name)) {
    handle_ = LoadLibraryA(path_.c_str());
    if (handle_ == nullptr) throw std::runtime_error(last_error_text("cannot load " + path_));
    entry_ = reinterpret_cast<subhost::MexFunction>(symbol("mexFunction"));
    if (entry_ == nullptr) throw std::runtime_error("no mexFunction in " + path_);
}

LoadedModule::~LoadedModule() { FreeLibrary(static_cast<HMODULE>(handle_)); }

void* LoadedModule::symbol(const char* name) const {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}

// GetModuleHandleA does not raise the load count, so there is nothing to release.
bool module_is_mapped(const std::string& name) { return GetModuleHandleA(module_path(name).c_str()) != nullptr; }

DynamicSymbols dynamic_symbols(const std::string& path) {
    DynamicSymbols symbols;
    const PeFile pe(path);
    if (!pe.valid()) return symbols;
    read_exports(pe, &symbols);
    read_imports(pe, &symbols);
    return symbols;
}

// The closing newline, and the space before an import, make a search match the whole name: "
// foo\n" is not found in a line for foobar.
std::string exported_entry(const std::string& name, const std::string&) { return "export " + name + "\n"; }
std::string imported_entry(const std::string& name, const std::string&) { return " " + name + "\n"; }

#else

namespace {
std::string module_path(const std::string& name) { return std::string(MODULE_DIR) + "/" + name + ".mexa64"; }
}  // namespace

LoadedModule::LoadedModule(const std::string& name) : path_(module_path(name)) {
    // RTLD_NOW makes an unresolved symbol fail here and not in the middle of a call; RTLD_LOCAL
    // keeps this module's symbols from serving libraries loaded later.
    handle_ = dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) throw std::runtime_error(dlerror());
    entry_ = reinterpret_cast<subhost::MexFunction>(symbol("mexFunction"));
    if (entry_ == nullptr) throw std::runtime_error("no mexFunction in " + path_);
}

LoadedModule::~LoadedModule() { dlclose(handle_); }

void* LoadedModule::symbol(const char* name) const { return dlsym(handle_, name); }

bool module_is_mapped(const std::string& name) {
    void* handle = dlopen(module_path(name).c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) return false;
    // RTLD_NOLOAD loads nothing but still counts a reference when it finds the module; unless
    // given back, this query would itself keep the module mapped.
    dlclose(handle);
    return true;
}

DynamicSymbols dynamic_symbols(const std::string& path) {
    DynamicSymbols symbols;
    FILE* pipe = popen(("readelf --dyn-syms -W '" + path + "'").c_str(), "r");
    if (pipe == nullptr) return symbols;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
        const std::string line = buffer;
        symbols.text += line;
        // UND in the section column marks a symbol the module imports, so the FUNC lines without
        // it are its own functions.
        if (line.find(" UND ") == std::string::npos && line.find("FUNC") != std::string::npos)
            symbols.definedFunctions.push_back(line);
    }
    pclose(pipe);
    return symbols;
}

std::string exported_entry(const std::string& name, const std::string& version) { return name + "@@" + version; }
// With an empty version this is "name@", which begins the entry whatever version follows.
std::string imported_entry(const std::string& name, const std::string& version) { return name + "@" + version; }

#endif

subhost::Result LoadedModule::call(int nlhs, const std::vector<const mxArray*>& inputs) const {
    return subhost::call(entry_, nlhs, inputs);
}
