// Prints, for a fixed table of one-worker calls of every module of this
// flavour, what each call returned (x and the history as the hex of their
// bits, the epoch count, or the error text), its console text and the
// generator state after it. The Linux build and the Windows build run under
// wine must print the same, but for the C library's text of a NaN ("-nan"
// from glibc, "nan" from Windows' C runtime), which the comparison evens out.
// The calls of a module run one after another in one loaded module, so they
// continue its random sequence; the state after each is that of the same
// solve through the solver core, which starts from the module's state 0 too.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "module_calls.h"
#include "module_loader.h"
#include "utl.h"

namespace {

std::string hex_of(const std::vector<double>& values) {
    std::string text;
    for (double v : values) {
        uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        char word[20];
        std::snprintf(word, sizeof word, " %016llx", static_cast<unsigned long long>(bits));
        text += word;
    }
    return text;
}

std::string escaped(const std::string& text) {
    std::string out;
    for (char c : text) out += c == '\n' ? std::string("\\n") : std::string(1, c);
    return out;
}

// The table: problems of every size class, a start of NaNs (so that NaN is
// printed), and a call with too few inputs (an error).
std::vector<Problem> table(const ModuleKind& kind) {
    std::vector<Problem> problems;
    std::mt19937_64 rng(20240611);
    for (uint64_t maxDim : {3u, 12u, 40u}) {
        for (int k = 0; k < 3; ++k) {
            Problem p = kind.random(rng, ProblemSizes{maxDim, 6});
            p.nThread = 1;
            problems.push_back(p);
        }
    }
    Problem withNaN = problems.back();
    withNaN.x0.assign(kind.unknowns(withNaN), -std::nan(""));  // glibc shows its sign: "-nan"
    problems.push_back(withNaN);
    return problems;
}

void print_module(const ModuleKind& kind) {
    LoadedModule module(kind.name);
    g_seed = 0;
    int index = 0;
    for (const Problem& p : table(kind)) {
        const subhost::Result r = module.call(kind.nlhs, pointers(kind.arrays(p)));
        kind.direct(p);
        std::printf("%s %d\n", kind.name.c_str(), index++);
        if (r.raised) {
            std::printf("  error %s\n", r.error.c_str());
        } else {
            const Solution s = returned(r);
            std::printf("  nEpoch %llu\n  x%s\n  history%s\n", static_cast<unsigned long long>(s.nEpoch),
                        hex_of(s.x).c_str(), hex_of(s.history).c_str());
        }
        std::printf("  console %s\n  state %08llx\n", escaped(r.console).c_str(), static_cast<unsigned long long>(g_seed));
    }
    const subhost::Result refused = module.call(kind.nlhs, {});
    std::printf("%s refused\n  error %s\n", kind.name.c_str(), refused.error.c_str());
}

}  // namespace

int main() {
    subhost::console_echo(false);
    for (const ModuleKind& kind : module_kinds()) print_module(kind);
    return 0;
}
