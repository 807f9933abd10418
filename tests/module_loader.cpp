/*
 * Resolves a module's mexFunction once at load and passes each call to the substitute host through
 * that pointer, which is valid only while the LoadedModule lives; two free functions inspect
 * modules without calling them.
 */
#include "module_loader.h"

#include <dlfcn.h>

#include <cstdio>

#include <stdexcept>

LoadedModule::LoadedModule(const std::string& name) : path_(std::string(MODULE_DIR) + "/" + name + ".mexa64") {
    // RTLD_NOW makes an unresolved function fail here instead of in mid-solve; RTLD_LOCAL keeps
    // one module's symbols from satisfying another's.
    handle_ = dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) throw std::runtime_error(dlerror());
    entry_ = reinterpret_cast<subhost::MexFunction>(dlsym(handle_, "mexFunction"));
    if (entry_ == nullptr) throw std::runtime_error("no mexFunction in " + path_);
}

LoadedModule::~LoadedModule() { dlclose(handle_); }

subhost::Result LoadedModule::call(int nlhs, const std::vector<const mxArray*>& inputs) const {
    return subhost::call(entry_, nlhs, inputs);
}

bool module_is_mapped(const std::string& name) {
    const std::string path = std::string(MODULE_DIR) + "/" + name + ".mexa64";
    // RTLD_NOLOAD maps nothing, but a hit adds a reference, which must be dropped below or the
    // module would stay mapped.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) return false;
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
        // UND marks an imported symbol, so only functions with a section index count as exports.
        if (line.find(" UND ") == std::string::npos && line.find("FUNC") != std::string::npos)
            symbols.definedFunctions.push_back(line);
    }
    pclose(pipe);
    return symbols;
}
