// Loads a built module the way a host does (dlopen on Linux, LoadLibrary on
// Windows) and calls its mexFunction on the substitute host.
#pragma once

#include <string>
#include <vector>

#include "substitute.h"

class LoadedModule {
public:
    // name without suffix, e.g. "m_sp_trelvic"; from this flavour's build folder.
    explicit LoadedModule(const std::string& name);
    ~LoadedModule();
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;

    subhost::Result call(int nlhs, const std::vector<const mxArray*>& inputs) const;
    const std::string& path() const { return path_; }
    // An exported symbol of the module, or null.
    void* symbol(const char* name) const;

private:
    std::string path_;
    void* handle_;
    subhost::MexFunction entry_;
};

// A module file's symbol table. ELF: the dynamic symbols as readelf prints
// them, and the lines of the functions it defines (its exports). PE, which has
// no symbol versions: lines "export <name>", "import <dll> <name>" and
// "needs <dll>" read from the DLL's own export and import tables, and the
// export lines.
struct DynamicSymbols {
    std::string text;
    std::vector<std::string> definedFunctions;
    // The libraries it needs besides the host's (libmx, libmex) and the
    // system's: on Windows, a runtime DLL that would have to lie beside it.
    // None on Linux, where the C++ runtime is a system library.
    std::vector<std::string> foreignLibraries;
};
DynamicSymbols dynamic_symbols(const std::string& path);

// How the symbol table shows the export `name` of `version`, and an import of
// `name` from `version` (empty: any version): ELF "name@@version" and
// "name@version"; PE names them alone.
std::string exported_entry(const std::string& name, const std::string& version);
std::string imported_entry(const std::string& name, const std::string& version);

// Whether a module of this name is still mapped into the process.
bool module_is_mapped(const std::string& name);
