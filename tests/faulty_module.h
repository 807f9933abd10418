// A module's fault-injection variant, loaded with its control functions.
#pragma once

#include <dlfcn.h>

#include <stdexcept>
#include <string>

#include "fault_control.h"
#include "module_loader.h"

class FaultyModule : public LoadedModule {
public:
    explicit FaultyModule(const std::string& name) : LoadedModule(name) {
        // A second reference to the loaded file, only to look the symbols up.
        void* handle = dlopen(path().c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (handle == nullptr) throw std::runtime_error("not loaded: " + path());
        arm = reinterpret_cast<FaultArmFn>(dlsym(handle, "fault_arm"));
        counts = reinterpret_cast<FaultCountsFn>(dlsym(handle, "fault_counts"));
        reap = reinterpret_cast<FaultReapFn>(dlsym(handle, "fault_reap"));
        dlclose(handle);
        if (arm == nullptr || counts == nullptr || reap == nullptr)
            throw std::runtime_error("no fault controls in " + path());
        arm(0, 0, 0);
    }

    FaultArmFn arm;
    FaultCountsFn counts;
    FaultReapFn reap;
};
