// What the module tests share: the inputs of a call, and refused calls.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "substitute.h"

// The ends of the input checks' texts, after "MATLAB:<solver>: input <k> (<name>) ".
namespace refusal {
inline const std::string kNotFull = "must be a real full double array.";
inline const std::string kNotSparse = "must be a real sparse double matrix.";
inline const std::string kNotCount = "must be a whole count: not NaN, not infinite, not negative, below 2^64.";
inline const std::string kEmpty = "must not be empty.";
}  // namespace refusal

// One bad input: the input it replaces, the array put there, the end of the text.
struct BadInput {
    std::string name;
    std::function<subhost::Array()> make;
    std::string what;
};

// The text of a refused input of `solver` at 1-based `position`.
inline std::string refusal_text(const std::string& solver, int position, const BadInput& bad) {
    return "MATLAB:" + solver + ": input " + std::to_string(position) + " (" + bad.name + ") " + bad.what;
}

// The 1-based position of input `name` in a call form's slots, 0 when the
// form has no such input.
inline int position_of(const std::vector<std::string>& slots, const std::string& name) {
    for (size_t i = 0; i < slots.size(); ++i)
        if (slots[i] == name) return int(i) + 1;
    return 0;
}

// A refused call: it raised `error`, printed nothing and left the host nothing to reclaim.
inline void expect_refused_cleanly(const subhost::Result& r, const std::string& error, const std::string& context) {
    EXPECT_TRUE(r.raised) << context;
    EXPECT_EQ(r.error, error) << context;
    EXPECT_EQ(r.console, "") << context;
    EXPECT_EQ(r.reclaimed, 0u) << context;
}

// The inputs of a call by name, listed in the order of the module's call form
// (Derived::slots()). Copies are deep, so a variant of a call is a copy with
// one input set anew.
template <class Derived>
class NamedInputs {
public:
    NamedInputs() = default;
    NamedInputs(const NamedInputs& other) {
        for (const auto& [name, array] : other.in_) in_[name] = subhost::copy(array.get());
    }
    Derived& set(const std::string& name, subhost::Array a) {
        in_[name] = std::move(a);
        return static_cast<Derived&>(*this);
    }
    std::vector<const mxArray*> list() const {
        std::vector<const mxArray*> out;
        for (const std::string& name : Derived::slots()) out.push_back(in_.at(name).get());
        return out;
    }

private:
    std::map<std::string, subhost::Array> in_;
};
