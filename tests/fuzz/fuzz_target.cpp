// The entry point of a module's fuzz target: one input, one call of the
// module on the substitute host, and what every call must show. Either it
// ends in an error whose text begins with "MATLAB:" (a refused input before
// anything is printed or created), or in the interrupt the harness places to
// bound the epochs, or in outputs of the documented shapes: x a column of
// the unknowns, the history a column of 1 to maxEpoch values that stops at
// the first one not above the threshold, all finite when every input value
// is in range. Every host array the call created is reclaimed, no worker is
// left running, and with one worker the outputs equal the solver core's on
// the same data, bit for bit, its console text among the module's.
//
// A broken rule prints what broke and aborts, which libFuzzer reports as a
// finding and the corpus replay as a failed test.
#include <dirent.h>
#include <sched.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "fuzz_call.h"
#include "utl.h"

namespace {

fuzz::Outcomes g_outcomes;

void require(bool holds, const char* rule, const std::string& detail = "") {
    if (holds) return;
    std::fprintf(stderr, "fuzz finding in %s: %s %s\n", fuzz::target_module().name.c_str(), rule, detail.c_str());
    std::abort();
}

size_t thread_count() {
    DIR* dir = opendir("/proc/self/task");
    if (dir == nullptr) return 0;
    size_t n = 0;
    while (const dirent* e = readdir(dir))
        if (e->d_name[0] != '.') ++n;
    closedir(dir);
    return n;
}

// A joined worker may stay in the process's thread list for a moment after
// its join returned; one that is still running stays there.
bool threads_back_to(size_t count) {
    for (int tries = 0; tries < 20000; ++tries) {
        if (thread_count() <= count) return true;
        if (tries > 100) usleep(100);
        sched_yield();
    }
    return false;
}

// Once, before the first call: the console kept quiet, and the count of the
// process's threads besides a call's workers: libFuzzer's, and those a
// sanitizer runtime starts at the first thread start of the process
// (ThreadSanitizer's background thread), so one is started and joined first,
// and given the time to leave the list.
size_t set_up_harness() {
    subhost::console_echo(false);
    std::thread([] {}).join();
    usleep(20000);
    return thread_count();
}

bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

bool all_finite(const std::vector<double>& v) {
    for (double e : v)
        if (!std::isfinite(e)) return false;
    return true;
}

bool is_column(const mxArray* a, uint64_t rows) {
    return a != nullptr && mxIsDouble(a) && !mxIsComplex(a) && !mxIsSparse(a) && mxGetM(a) == rows && mxGetN(a) == 1;
}

void judge_refusal(const fuzz::Module& module, const subhost::Result& r) {
    require(r.error.starts_with("MATLAB:"), "an error that does not begin with MATLAB:", r.error);
    if (!r.error.starts_with("MATLAB:" + module.solver + ": input ")) return;
    require(r.console.empty(), "an input refused after printing", r.error);
    require(r.reclaimed == 0, "an input refused after creating arrays", r.error);
}

// The history: 1 to maxEpoch values, ending at the first one not above the
// threshold, or at maxEpoch.
void judge_history(const std::vector<double>& h, uint64_t maxEpoch, double threshold) {
    require(!h.empty() && h.size() <= maxEpoch, "a history longer than maxEpoch or empty");
    for (size_t k = 0; k + 1 < h.size(); ++k) require(!(threshold >= h[k]), "an epoch run after the threshold was met");
    if (h.size() < maxEpoch) require(threshold >= h.back(), "a stop before maxEpoch with the threshold not met");
}

void judge_solution(const fuzz::Module& module, const fuzz::Call& call, const std::vector<const mxArray*>& in,
                    const subhost::Result& r, uint64_t seedBefore) {
    require(r.reclaimed == 0, "a successful call left arrays to the host");
    require(r.outputs.size() == size_t(call.nlhs > 1 ? call.nlhs : 1), "outputs missing");
    require(is_column(r.outputs[0].get(), module.unknowns(in)), "x not a column of the unknowns");
    const Solution got = returned(r);
    // A module without an epoch limit returns no history; one without a
    // worker count is compared with its core on every call.
    const int epochs = fuzz::slot_of(module, fuzz::Role::Epochs);
    const int workers = fuzz::slot_of(module, fuzz::Role::Workers);
    const bool withHistory = call.nlhs >= 2 && epochs >= 0;
    if (withHistory) {
        require(is_column(r.outputs[1].get(), mxGetM(r.outputs[1].get())), "the history not a column");
        judge_history(got.history, uint64_t(mxGetPr(in[epochs])[0]),
                      mxGetPr(in[fuzz::slot_of(module, fuzz::Role::Threshold)])[0]);
    }
    if (call.tame) require(all_finite(got.x) && all_finite(got.history), "values not finite from inputs in range");

    ++g_outcomes.solved;
    if (workers >= 0 && uint64_t(mxGetPr(in[workers])[0]) != 1) return;
    ++g_outcomes.comparedWithCore;
    const uint64_t seedAfter = g_seed;
    g_seed = seedBefore;
    const fuzz::CoreRun core = module.core(in);
    require(g_seed == seedAfter, "the module's draws differ from the core's");
    require(same_bits(got.x, core.solution.x), "x differs from the solver core's");
    if (withHistory) require(same_bits(got.history, core.solution.history), "the history differs from the core's");
    require(r.console.find(core.console) != std::string::npos, "console text differs from the core's", r.console);
}

}  // namespace

const fuzz::Outcomes& fuzz::outcomes() { return g_outcomes; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const size_t threads = set_up_harness();
    const fuzz::Module& module = fuzz::target_module();
    const size_t arrays = subhost::live_arrays();
    {
        const fuzz::Call call = fuzz::decode(module, data, size);
        const std::vector<const mxArray*> in = pointers(call.inputs);
        const uint64_t seedBefore = g_seed;
        subhost::signal_from_check(call.interruptCheck, subhost::Signal::Interrupt);
        const subhost::Result r = subhost::call(mexFunction, call.nlhs, in);
        subhost::signal_from_check(0, subhost::Signal::Interrupt);
        subhost::console_take();
        require(threads_back_to(threads), "a worker left running after the call");
        if (r.interrupted) {
            ++g_outcomes.interrupted;
            require(r.outputs.empty(), "outputs from an interrupted call");
        } else if (r.raised) {
            ++g_outcomes.refused;
            judge_refusal(module, r);
        } else {
            judge_solution(module, call, in, r, seedBefore);
        }
    }
    require(subhost::live_arrays() == arrays, "host arrays not reclaimed");
    return 0;
}
