#include "timeline.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <ctime>

#include "front_end.h"

namespace bench {
namespace {

std::vector<Stamp> g_stamps;

Line classify(const char* format) {
    if (std::strncmp(format, "begin epoch", 11) == 0) return Line::Begin;
    if (std::strncmp(format, "compute ", 8) == 0) return Line::Second;
    if (std::strncmp(format, "done:", 5) == 0) return Line::Done;
    return Line::Other;
}

}  // namespace

int64_t now_ns() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

void timeline_reset(uint64_t lines) {
    // Clearing keeps the old capacity, so a smaller request later still leaves the larger room.
    g_stamps.clear();
    g_stamps.reserve(lines);
}

const std::vector<Stamp>& timeline() { return g_stamps; }

EpochPhases phases_since(int64_t start) {
    std::vector<int64_t> begin, second, done;
    for (const Stamp& s : g_stamps) {
        if (s.line == Line::Begin) begin.push_back(s.ns);
        if (s.line == Line::Second) second.push_back(s.ns);
        if (s.line == Line::Done) done.push_back(s.ns);
    }
    EpochPhases p;
    const auto seconds = [](int64_t a, int64_t b) { return 1e-9 * static_cast<double>(b - a); };
    // Stamps pair up by position, so the e-th done needs an e-th begin and second. With begin 0,
    // second 6, done 9 and next begin 10, sweep is 6, share 3, epoch 10 and gap 1. The last epoch
    // has no successor, hence no epoch or gap entry.
    for (size_t e = 0; e < done.size(); ++e) {
        p.sweep.push_back(seconds(begin[e], second[e]));
        p.share.push_back(seconds(second[e], done[e]));
        p.doneAt.push_back(seconds(start, done[e]));
        if (e + 1 < begin.size()) {
            p.epoch.push_back(seconds(begin[e], begin[e + 1]));
            p.gap.push_back(seconds(done[e], begin[e + 1]));
        }
    }
    return p;
}

double median(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

}  // namespace bench

// The benchmark's front end. print is called by the driver on the calling
// thread only; the stamp vector has room reserved, so nothing here allocates
// during a solve. A fixed line may come as the format itself or as the
// argument of "%s". No user interrupts a benchmark: no signal is ever pending.
void front_end::print(const char* format, ...) {
    const int64_t ns = bench::now_ns();
    const char* text = format;
    if (std::strcmp(format, "%s") == 0) {
        va_list args;
        va_start(args, format);
        text = va_arg(args, const char*);
        va_end(args);
    }
    if (bench::g_stamps.size() < bench::g_stamps.capacity()) bench::g_stamps.push_back({bench::classify(text), ns});
}

bool front_end::signal_pending() { return false; }

void front_end::act_on_signal() {}
