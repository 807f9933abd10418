// The entry point of a module's fuzz target: one input, one call of the
// module on the substitute host, and what every call must show. Either it
// ends in an error whose text begins with "MATLAB:" (a refused input before
// anything is printed or created), or in the interrupt the harness places to
// bound the epochs, or in outputs of the documented shapes of its call form:
// x (or g) a column of the unknowns, the history a column of 1 to maxEpoch
// values that stops at the first one not above the threshold, scalars 1x1,
// all finite when every input value is in range (but those documented as
// possibly not). Every host array the call created is reclaimed, no worker
// is left running, and with one worker (on every call where the core takes
// nThread) the outputs equal the core's on the same data, bit for bit, its
// console text among the module's.
//
// A broken rule prints what broke and aborts, which libFuzzer reports as a
// finding and the corpus replay as a failed test.
#include <dirent.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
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

// An output as its form documents it; any but an Unbounded one finite when
// every input value is in range.
void judge_output(size_t k, fuzz::Output kind, const mxArray* a, const fuzz::Form& form,
                  const std::vector<const mxArray*>& in, bool tame) {
    switch (kind) {
        case fuzz::Output::Unknowns: require(is_column(a, form.unknowns(in)), "an output not a column of the unknowns"); break;
        case fuzz::Output::History:
            require(is_column(a, mxGetM(a)), "the history not a column");
            judge_history(subhost::values(a), uint64_t(mxGetPr(in[fuzz::slot_of(form, fuzz::Role::Epochs)])[0]),
                          mxGetPr(in[fuzz::slot_of(form, fuzz::Role::Threshold)])[0]);
            break;
        case fuzz::Output::Trace: {
            require(is_column(a, mxGetM(a)), "the trace not a column");
            const uint64_t maxEpoch = uint64_t(mxGetPr(in[fuzz::slot_of(form, fuzz::Role::Epochs)])[0]);
            require(mxGetM(a) >= 1 && mxGetM(a) - 1 <= maxEpoch, "a trace longer than maxEpoch + 1 or empty");
            break;
        }
        case fuzz::Output::Scalar:
        case fuzz::Output::Unbounded: require(is_column(a, 1), "an output not a scalar"); break;
        case fuzz::Output::Column: require(is_column(a, mxGetM(a)), "an output not a column"); break;
        case fuzz::Output::Table:
            require(a != nullptr && mxIsDouble(a) && !mxIsComplex(a) && !mxIsSparse(a), "an output not a full array");
            break;
    }
    if (tame && kind != fuzz::Output::Unbounded)
        require(all_finite(subhost::values(a)), "values not finite from inputs in range: output", std::to_string(k + 1));
}

// The form the gateway read the call as: the one of its input count (a count
// changed by the decoding may name another form), else the one decoded.
const fuzz::Form& form_called(const fuzz::Module& module, const fuzz::Call& call, size_t nrhs) {
    for (const fuzz::Form& f : module.forms)
        if (f.slots.size() == nrhs) return f;
    return *call.form;
}

void judge_solution(const fuzz::Module& module, const fuzz::Call& call, const std::vector<const mxArray*>& in,
                    const subhost::Result& r, uint64_t seedBefore) {
    const fuzz::Form& form = form_called(module, call, in.size());
    require(r.reclaimed == 0, "a successful call left arrays to the host");
    require(r.outputs.size() == size_t(call.nlhs > 1 ? call.nlhs : 1), "outputs missing");
    // Outputs asked for past the documented ones are left unset, for the host to refuse.
    const size_t documented = std::min(r.outputs.size(), form.outputs.size());
    for (size_t k = 0; k < documented; ++k) judge_output(k, form.outputs[k], r.outputs[k].get(), form, in, call.tame);

    ++g_outcomes.solved;
    // A solver's core runs one worker; a core that takes nThread is compared
    // on every call, as is one of a module without a worker count.
    const int workers = fuzz::slot_of(form, fuzz::Role::Workers);
    if (!form.anyWorkers && workers >= 0 && uint64_t(mxGetPr(in[workers])[0]) != 1) return;
    ++g_outcomes.comparedWithCore;
    const uint64_t seedAfter = g_seed;
    g_seed = seedBefore;
    const fuzz::CoreRun core = form.core(in);
    require(g_seed == seedAfter, "the module's draws differ from the core's");
    for (size_t k = 0; k < documented; ++k)
        if (form.outputs[k] != fuzz::Output::Table)
            require(same_bits(subhost::values(r.outputs[k].get()), core.outputs[k]),
                    "an output differs from the core's: output", std::to_string(k + 1));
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
