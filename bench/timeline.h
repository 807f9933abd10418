// The bench is a front end of its own (front_end.h): its print timestamps
// every console line of the epoch driver instead of printing it. The driver prints right after each
// of its three barrier waits per epoch, so the stamps bound the phases:
//   sweep  ~ second line - begin line
//   share  ~ done line - second line
//   gap    ~ next begin line - done line   (shuffle, then the first wait)
#pragma once

#include <cstdint>
#include <vector>

namespace bench {

enum class Line : uint8_t { Begin, Second, Done, Other };

struct Stamp {
    Line line;
    int64_t ns;
};

int64_t now_ns();

// Clears the record and makes room for `lines` stamps, so that recording
// never allocates while a solve runs.
void timeline_reset(uint64_t lines);
const std::vector<Stamp>& timeline();

// The phases of the epochs of the last solve, in seconds.
struct EpochPhases {
    std::vector<double> epoch, sweep, share, gap;  // epoch and gap: epochs 1..E-1
    std::vector<double> doneAt;                     // done line of each epoch, since `start`
};
EpochPhases phases_since(int64_t start);

double median(std::vector<double> v);

}  // namespace bench
