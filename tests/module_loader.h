// Loads a built module the way a host does and calls its mexFunction on the
// substitute host.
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

private:
    std::string path_;
    void* handle_;
    subhost::MexFunction entry_;
};

// A module file's dynamic symbol table as readelf prints it, and the lines of
// the functions it defines (its exports).
struct DynamicSymbols {
    std::string text;
    std::vector<std::string> definedFunctions;
};
DynamicSymbols dynamic_symbols(const std::string& path);

// Whether a module of this name is still mapped into the process.
bool module_is_mapped(const std::string& name);
