// A module's fault-injection variant, loaded with its control functions.
#pragma once

#include <stdexcept>
#include <string>

#include "fault_control.h"
#include "module_loader.h"

// Loads a module and looks up its three control functions once, in the constructor, so that a test
// calls them as plain members and a module without them is refused at once.
class FaultyModule : public LoadedModule {
public:
    explicit FaultyModule(const std::string& name) : LoadedModule(name) {
        arm = reinterpret_cast<FaultArmFn>(symbol("fault_arm"));
        counts = reinterpret_cast<FaultCountsFn>(symbol("fault_counts"));
        reap = reinterpret_cast<FaultReapFn>(symbol("fault_reap"));
        if (arm == nullptr || counts == nullptr || reap == nullptr)
            throw std::runtime_error("no fault controls in " + path());
        // Zeroes the counts and leaves no failure pending.
        arm(0, 0, 0);
    }

    FaultArmFn arm;
    FaultCountsFn counts;
    FaultReapFn reap;
};
