// Benchmark of the three solve functions, called directly on the problems of
// bench/problems.py, cache-resident and memory-resident: per-epoch phase
// times and speed-up over worker counts, each beside the machine limit that
// binds it, measured in the same run (a multi-stream read for the dense QP,
// a random row gather for the sparse sweeps; the latency of a dependent
// multiply-add beside the dense sweep, whose sums run in a fixed order),
// reference optima, and time to a stated accuracy at 1, 8 and all workers.
// Writes CSV files and the long runs' x (for the Python peers) into the
// output directory. bench/run.sh runs it once per case, each case's peer
// right after it.
//
//   trelvic_bench --problems DIR [--out DIR] [--epochs E] [--repeats R] [--workers 1,2,4,8,15]
//                 [--cases sparse_l1,dense_qp_4000,...] [--quick] [--scaling-only]
//   trelvic_bench --machine [--out DIR] [--workers ...] [--quick]
//   trelvic_bench --long-rows --problems DIR [--out DIR]
//
// --machine: what the machine allows, alone: the bandwidths, the dependent
// multiply-add and the core-to-core time of a cache line (the limit of the
// small problems).
// --scaling-only: the per-epoch phases alone, without the long runs and the
// time to accuracy (for comparing two builds, or one build with and without
// huge pages).
// --long-rows: the problem long_rows, whose A has long rows, given to both
// coordinate-descent solvers at one worker.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bandwidth.h"
#include "dorvel.h"
#include "problems.h"
#include "sp_trelvic.h"
#include "timeline.h"
#include "trelvic.h"
#include "utl.h"

namespace bench {
namespace {

struct Options {
    std::string problems;
    std::string out = ".";
    int epochs = 20;
    int repeats = 5;
    int accuracyRepeats = 3;
    std::vector<unsigned> workers;
    std::vector<std::string> cases;  // empty: all
    bool quick = false;
    bool scalingOnly = false;
    bool machine = false;
    bool longRows = false;
    bool wants(const std::string& name) const {
        return cases.empty() || std::find(cases.begin(), cases.end(), name) != cases.end();
    }
};

// What holds a case's epoch back at best: the core-to-core transfers of a
// cache-resident x (printed, not set against the epoch); the rows its sweep
// gathers, at the gather rate measured on its own rows; or the bytes of Q an
// epoch reads, at the multi-stream read rate.
enum class Bound { Transfer, Gather, Read };
const char* bound_name(Bound b) { return b == Bound::Gather ? "gather" : b == Bound::Read ? "read" : "transfer"; }

// One benchmark problem behind one calling convention:
// solve(nThread, maxEpoch, threshold, x, history) -> epochs run.
struct Case {
    std::string name;
    std::string measure;  // "rel_gap" (objective) or "rel_residual" (system)
    double tolerance = 0.0;
    uint64_t unknowns = 0;
    EpochTraffic traffic;
    // The large problems take fewer epochs and runs (0: the options' own).
    int epochs = 0, repeats = 0, accuracyRepeats = 0;
    uint64_t referenceChunk = 100, referenceCap = 4000;
    Bound bound = Bound::Transfer;
    double boundAmount = 0.0;  // rows gathered per sweep, or bytes read per epoch
    GatherRows rows{};         // the rows the gather rate is measured on
    GatherOrder gatherOrder;   // and the order in which each worker gathers them
    bool sweepStores = false;  // the sweep stores into each row's elements of x
    std::function<uint64_t(unsigned, uint64_t, double, std::vector<double>&, std::vector<double>&)> solve;
    std::function<double(const std::vector<double>&)> value;  // F, or ||Ax-b||^2, computed outside
    double reference = 0.0;  // F* (objective), or ||b||^2 (system)
    double longRunValue = 0.0;  // F, or ||Ax-b||^2, of the long run's x, computed outside
    double threshold() const {
        return measure == "rel_gap" ? reference + tolerance * std::fabs(reference) : tolerance * reference;
    }
    double accuracy(double v) const {
        return measure == "rel_gap" ? (v - reference) / std::fabs(reference) : v / reference;
    }
};

constexpr double kNoThreshold = -std::numeric_limits<double>::infinity();

std::vector<std::string> split_commas(const std::string& s) {
    std::vector<std::string> out;
    size_t from = 0;
    for (size_t comma; (comma = s.find(',', from)) != std::string::npos; from = comma + 1)
        out.push_back(s.substr(from, comma - from));
    out.push_back(s.substr(from));
    return out;
}

[[noreturn]] void usage() {
    std::fprintf(stderr, "usage: trelvic_bench --problems DIR [--out DIR] [--epochs E] [--repeats R] "
                         "[--workers 1,2,4,8,N] [--cases NAME,...] [--quick] [--scaling-only]\n"
                         "       trelvic_bench --machine [--out DIR] [--workers 1,2,4,8,N] [--quick]\n"
                         "       trelvic_bench --long-rows --problems DIR [--out DIR]\n");
    std::exit(2);
}

Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--out" && hasValue) o.out = argv[++i];
        else if (a == "--problems" && hasValue) o.problems = argv[++i];
        else if (a == "--epochs" && hasValue) o.epochs = std::atoi(argv[++i]);
        else if (a == "--repeats" && hasValue) o.repeats = std::atoi(argv[++i]);
        else if (a == "--workers" && hasValue)
            for (const std::string& w : split_commas(argv[++i])) o.workers.push_back(std::stoul(w));
        else if (a == "--cases" && hasValue) o.cases = split_commas(argv[++i]);
        else if (a == "--quick") o.quick = true;
        else if (a == "--scaling-only") o.scalingOnly = true;
        else if (a == "--machine") o.machine = true;
        else if (a == "--long-rows") o.longRows = true;
        else usage();
    }
    if (o.problems.empty() && !o.machine) usage();
    if (o.workers.empty()) {
        const unsigned all = std::max(1u, std::thread::hardware_concurrency());
        o.workers = {1, 2, 4, 8, all};
        std::sort(o.workers.begin(), o.workers.end());
        o.workers.erase(std::unique(o.workers.begin(), o.workers.end()), o.workers.end());
    }
    if (o.quick) o.accuracyRepeats = 1;
    return o;
}

FILE* open_csv(const Options& o, const char* file, const char* header) {
    const std::string path = o.out + "/" + file;
    FILE* f = std::fopen(path.c_str(), "w");
    if (f == nullptr) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
    std::fprintf(f, "%s\n", header);
    return f;
}

// One solve from x (in place), its console stamped; returns the epoch count.
struct Run {
    uint64_t epochs = 0;
    std::vector<double> history;
    EpochPhases phases;
};
Run run(const Case& c, unsigned nThread, uint64_t maxEpoch, double threshold, std::vector<double>& x) {
    Run r;
    r.history.assign(maxEpoch, 0.0);
    timeline_reset(3 * maxEpoch + 16);
    const int64_t start = now_ns();
    r.epochs = c.solve(nThread, maxEpoch, threshold, x, r.history);
    r.phases = phases_since(start);
    r.history.resize(r.epochs);
    return r;
}

// A long run: chunks of epochs from the point reached, until a chunk no
// longer improves the best value by more than rounding. Returns the best
// value reported; x is the point reached.
double long_run(const Case& c, unsigned nThread, std::vector<double>& x) {
    x.assign(c.unknowns, 0.0);
    double best = std::numeric_limits<double>::infinity();
    for (uint64_t done = 0; done < c.referenceCap; done += c.referenceChunk) {
        const Run r = run(c, nThread, c.referenceChunk, kNoThreshold, x);
        const double chunkBest = *std::min_element(r.history.begin(), r.history.end());
        const bool stalled = best - chunkBest <= 1e-14 * std::fabs(chunkBest);
        best = std::min(best, chunkBest);
        if (stalled) break;
    }
    return best;
}

// The rows a sweep gathers: row r of A is column r of At.
GatherRows rows_of(const Csc& At) {
    return {At.colStart.data(), At.rowIndex.data(), At.values.data(), At.cols, At.rows};
}

// Worker t's own block of `count` (the solvers' split), in a random order.
std::vector<uint64_t> shuffled_block(uint64_t count, unsigned t, unsigned threads) {
    int64_t first, last;
    split(t, count, threads, &first, &last);
    std::vector<uint64_t> order;
    for (int64_t i = first; i <= last; ++i) order.push_back(static_cast<uint64_t>(i));
    std::shuffle(order.begin(), order.end(), std::mt19937_64(1000 + t));
    return order;
}

// The rows the sparse sweep of worker t gathers: for each of its columns, in
// a random order, the rows that column touches, in storage order.
GatherOrder sparse_sweep_rows(std::shared_ptr<const SparseL1> sparse) {
    return [sparse](unsigned t, unsigned threads) {
        const Csc& A = sparse->A;
        std::vector<uint64_t> rows;
        for (uint64_t j : shuffled_block(A.cols, t, threads))
            rows.insert(rows.end(), A.rowIndex.begin() + static_cast<int64_t>(A.colStart[j]),
                        A.rowIndex.begin() + static_cast<int64_t>(A.colStart[j + 1]));
        return rows;
    };
}

// The large sparse problems: fewer epochs per run, so that one run of the
// benchmark stays within about twenty minutes.
void make_large(Case& c, int epochs, int repeats, int accuracyRepeats, uint64_t referenceChunk) {
    c.epochs = epochs;
    c.repeats = repeats;
    c.accuracyRepeats = accuracyRepeats;
    c.referenceChunk = referenceChunk;
    c.referenceCap = 20 * referenceChunk;
}

// The problem file `file` of the problems folder.
std::string problem_path(const Options& o, const std::string& file) { return o.problems + "/" + file; }

void add_sparse_cases(const Options& o, const std::string& file, bool large, std::vector<Case>& cases) {
    const std::string names[2] = {file, file + "_nonneg"};
    if (!o.wants(names[0]) && !(o.wants(names[1]) && !large)) return;
    const auto sparse = std::make_shared<SparseL1>(read_sparse_l1(problem_path(o, file)));
    const auto lowerZero = std::make_shared<std::vector<double>>(sparse->A.cols, 0.0);
    for (bool bounded : {false, true}) {
        Case c;
        c.name = names[bounded ? 1 : 0];
        if (!o.wants(c.name) || (large && bounded)) continue;
        c.measure = "rel_gap";
        c.tolerance = 1e-6;
        c.unknowns = sparse->A.cols;
        c.traffic = sparse_traffic(*sparse);
        if (large) {
            make_large(c, 6, 5, 3, 10);
            c.bound = Bound::Gather;
            c.boundAmount = static_cast<double>(sparse->A.stored());
            c.rows = rows_of(sparse->At);
            c.gatherOrder = sparse_sweep_rows(sparse);
        }
        const double* lower = bounded ? lowerZero->data() : nullptr;
        c.solve = [sparse, lowerZero, lower](unsigned n, uint64_t maxEpoch, double threshold, std::vector<double>& x,
                                             std::vector<double>& h) {
            const SparseL1& s = *sparse;
            return static_cast<uint64_t>(sp_trelvic(n, s.A.rows, s.A.cols, s.A.values.data(), s.A.rowIndex.data(),
                                                    s.A.colStart.data(), 0.0, s.lambda, threshold, s.At.values.data(),
                                                    s.At.rowIndex.data(), s.At.colStart.data(), s.b.data(), lower,
                                                    nullptr, maxEpoch, x.data(), h.data()));
        };
        c.value = [sparse](const std::vector<double>& x) { return sparse_objective(*sparse, x); };
        cases.push_back(c);
    }
}

void add_dense_case(const Options& o, uint64_t p, std::vector<Case>& cases) {
    Case c;
    c.name = "dense_qp_" + std::to_string(p);
    if (!o.wants(c.name)) return;
    const auto qp = std::make_shared<DenseQp>(read_dense_qp(problem_path(o, c.name)));
    c.measure = "rel_gap";
    c.tolerance = 1e-9;
    c.unknowns = p;
    c.traffic = dense_traffic(*qp);
    // Both phases read Q once; x stays in cache.
    c.bound = Bound::Read;
    c.boundAmount = c.traffic.matrix;
    c.solve = [qp](unsigned n, uint64_t maxEpoch, double threshold, std::vector<double>& x, std::vector<double>& h) {
        const DenseQp& d = *qp;
        return static_cast<uint64_t>(trelvic(n, d.p, d.Q.data(), d.c.data(), d.lower.data(), d.upper.data(), 0.0,
                                             d.lambda, threshold, maxEpoch, x.data(), h.data()));
    };
    c.value = [qp](const std::vector<double>& x) { return dense_objective(*qp, x); };
    cases.push_back(c);
}

void add_kaczmarz_case(const Options& o, const std::string& name, bool large, std::vector<Case>& cases) {
    Case c;
    c.name = name;
    if (!o.wants(c.name)) return;
    const auto sys = std::make_shared<LinearSystem>(read_linear_system(problem_path(o, name)));
    c.measure = "rel_residual";
    c.tolerance = 1e-8;
    c.unknowns = sys->At.rows;
    c.traffic = kaczmarz_traffic(*sys);
    c.referenceChunk = 10;
    c.referenceCap = 200;
    if (large) {
        make_large(c, 10, 5, 3, 10);
        c.bound = Bound::Gather;
        c.boundAmount = static_cast<double>(sys->At.cols);  // each equation's row, once
        c.rows = rows_of(sys->At);
        const uint64_t M = sys->At.cols;
        c.gatherOrder = [M](unsigned t, unsigned threads) { return shuffled_block(M, t, threads); };
        c.sweepStores = true;
    }
    c.solve = [sys](unsigned n, uint64_t maxEpoch, double threshold, std::vector<double>& x, std::vector<double>& h) {
        const LinearSystem& s = *sys;
        return dorvel(n, s.At.cols, s.At.rows, s.At.values.data(), s.At.rowIndex.data(), s.At.colStart.data(), 1.0,
                      threshold, s.b.data(), x.data(), maxEpoch, h.data());
    };
    c.value = [sys](const std::vector<double>& x) { return squared_residual(*sys, x); };
    c.reference = squared_norm(sys->b);
    cases.push_back(c);
}

// Cache-resident (x and most of the matrix in the last-level cache) and
// memory-resident problems, the working set far beyond it; only those the
// options ask for are read.
std::vector<Case> make_cases(const Options& o) {
    std::vector<Case> cases;
    add_sparse_cases(o, "sparse_l1", false, cases);
    add_sparse_cases(o, "sparse_l1_large", true, cases);
    add_dense_case(o, 2000, cases);
    add_dense_case(o, 4000, cases);
    add_dense_case(o, 8000, cases);
    add_kaczmarz_case(o, "kaczmarz", false, cases);
    add_kaczmarz_case(o, "kaczmarz_large", true, cases);
    return cases;
}

// The machine's bandwidths at each worker count of the options.
void measure_bandwidth(const Options& o) {
    FILE* f = open_csv(o, "stream.csv", "threads,GBps,read_GBps");
    const int repeats = o.quick ? 3 : 8;
    for (unsigned n : o.workers) {
        const double triad = triad_bandwidth(n, uint64_t(1) << (o.quick ? 23 : 25), repeats);
        const double read = read_bandwidth(n, uint64_t(1) << (o.quick ? 22 : 24), repeats);
        std::fprintf(f, "%u,%.3f,%.3f\n", n, triad * 1e-9, read * 1e-9);
        std::fprintf(stderr, "  %2u threads: triad %6.1f GB/s, %u-stream read %6.1f GB/s\n", n, triad * 1e-9,
                     kReadStreams, read * 1e-9);
    }
    std::fclose(f);
}

// From core 0 to every other core; the spread shows how the cores are grouped.
void measure_line_transfers(const Options& o, unsigned cores) {
    FILE* f = open_csv(o, "line_transfer.csv", "from,to,ns");
    for (unsigned to = 1; to < cores; ++to) {
        const double ns = line_transfer_ns(0, to, o.quick ? 20000 : 100000);
        std::fprintf(f, "0,%u,%.1f\n", to, ns);
        std::fprintf(stderr, "  core 0 -> %2u: %6.1f ns\n", to, ns);
    }
    std::fclose(f);
}

// Long runs from zero: the reference optimum of each objective case, and for
// every case the x reached, which the peers evaluate with their own code.
void references(const Options& o, std::vector<Case>& cases, unsigned refWorkers) {
    FILE* f = open_csv(o, "reference.csv", "case,measure,tolerance,reference,threshold,long_run_value");
    for (Case& c : cases) {
        const int64_t t0 = now_ns();
        if (o.quick) c.referenceCap = std::min(c.referenceCap, 3 * c.referenceChunk);
        std::vector<double> x;
        const double best = long_run(c, refWorkers, x);
        if (c.measure == "rel_gap") c.reference = best;
        c.longRunValue = c.value(x);
        if (c.measure == "rel_gap" && std::fabs(c.longRunValue - best) > 1e-10 * std::fabs(best))
            std::fprintf(stderr, "  warning: %s reported %.17g, recomputed %.17g\n", c.name.c_str(), best,
                         c.longRunValue);
        std::fprintf(stderr, "  %-18s long run %.15g  (%.1f s)\n", c.name.c_str(), best,
                     1e-9 * static_cast<double>(now_ns() - t0));
        std::fprintf(f, "%s,%s,%g,%.17g,%.17g,%.17g\n", c.name.c_str(), c.measure.c_str(), c.tolerance, c.reference,
                     c.threshold(), c.longRunValue);
        write_doubles(o.out + "/" + c.name + ".x", x);
    }
    std::fclose(f);
}

struct PhaseSamples {
    std::vector<double> epoch, sweep, share, gap;
    // The first epoch pays for cold caches; the stamps of the rest are kept.
    void add(const EpochPhases& p) {
        epoch.insert(epoch.end(), p.epoch.begin() + 1, p.epoch.end());
        sweep.insert(sweep.end(), p.sweep.begin() + 1, p.sweep.end());
        share.insert(share.end(), p.share.begin() + 1, p.share.end());
        gap.insert(gap.end(), p.gap.begin() + 1, p.gap.end());
    }
};

// What one worker count of a case is set against, measured right before
// each of its runs, so that the limit and the run meet the same state of a
// shared machine: the rows of the sweep at the gather rate on the case's own
// rows (and with the stores back, for a sweep that stores), or the bytes of
// Q an epoch reads at the multi-stream read rate.
struct BoundSamples {
    // The best of two passes: the first pays for cold caches, as the first
    // epoch of a run does, which the phases leave out.
    static constexpr int kPasses = 2;
    std::vector<double> ms, storeMs;
    void measure(const Case& c, unsigned n) {
        if (c.bound == Bound::Gather) {
            ms.push_back(1e3 * c.boundAmount / gather_rate(n, c.rows, c.gatherOrder, false, kPasses));
            if (c.sweepStores)
                storeMs.push_back(1e3 * c.boundAmount / gather_rate(n, c.rows, c.gatherOrder, true, kPasses));
        } else if (c.bound == Bound::Read) {
            ms.push_back(1e3 * c.boundAmount / read_bandwidth(n, uint64_t(1) << 24, kPasses));
        }
    }
};

void scaling(const Options& o, const std::vector<Case>& cases) {
    FILE* f = open_csv(o, "modules_scaling.csv",
                       "case,workers,runs,epochs_per_run,epoch_ms,sweep_ms,share_ms,gap_ms,speedup,gap_pct,all_GBps,"
                       "matrix_GBps,bound,bound_ms,bound_pct,store_bound_ms");
    for (const Case& c : cases) {
        const int repeats = c.repeats > 0 ? c.repeats : o.repeats;
        const int epochs = c.epochs > 0 ? c.epochs : o.epochs;
        // Repeats go round the worker counts, so that a drift in the speed of
        // a shared machine touches every count alike and spares the ratios.
        std::vector<PhaseSamples> samples(o.workers.size());
        std::vector<BoundSamples> bounds(o.workers.size());
        for (int r = 0; r < repeats; ++r) {
            for (size_t w = 0; w < o.workers.size(); ++w) {
                bounds[w].measure(c, o.workers[w]);
                std::vector<double> x(c.unknowns, 0.0);
                samples[w].add(run(c, o.workers[w], static_cast<uint64_t>(epochs), kNoThreshold, x).phases);
            }
        }
        double single = 0.0;
        for (size_t w = 0; w < o.workers.size(); ++w) {
            const unsigned n = o.workers[w];
            const PhaseSamples& ps = samples[w];
            const double e = median(ps.epoch), sweep = median(ps.sweep);
            if (n == 1) single = e;
            const double speedup = single > 0.0 ? single / e : 0.0;
            // The gather bounds the sweep; the read of Q both phases.
            const double boundMs = median(bounds[w].ms);
            const double boundPct = boundMs > 0.0 ? 100.0 * boundMs / (1e3 * (c.bound == Bound::Gather ? sweep : e))
                                                  : 0.0;
            std::fprintf(f, "%s,%u,%d,%d,%.4f,%.4f,%.4f,%.4f,%.3f,%.2f,%.2f,%.2f,%s,%.4f,%.1f,%.4f\n",
                         c.name.c_str(), n, repeats, epochs, 1e3 * e, 1e3 * sweep, 1e3 * median(ps.share),
                         1e3 * median(ps.gap), speedup, 100.0 * median(ps.gap) / e, 1e-9 * c.traffic.all / e,
                         1e-9 * c.traffic.matrix / e, bound_name(c.bound), boundMs, boundPct,
                         median(bounds[w].storeMs));
            std::fprintf(stderr,
                         "  %-18s %2u workers: epoch %8.3f ms  sweep %8.3f  share %7.3f  gap %7.3f  x%.2f  bound %.3f "
                         "ms (%.0f%%) with stores %.3f\n",
                         c.name.c_str(), n, 1e3 * e, 1e3 * sweep, 1e3 * median(ps.share), 1e3 * median(ps.gap),
                         speedup, boundMs, boundPct, median(bounds[w].storeMs));
            std::fflush(f);
        }
    }
    std::fclose(f);
}

void accuracy(const Options& o, const std::vector<Case>& cases, const std::vector<unsigned>& workerCounts) {
    FILE* f = open_csv(o, "modules_accuracy.csv", "case,solver,workers,time_s,epochs,reached,final_accuracy");
    FILE* curves = open_csv(o, "modules_curves.csv", "case,solver,workers,time_s,accuracy");
    for (const Case& c : cases) {
        for (unsigned n : workerCounts) {
            const uint64_t cap = c.name.rfind("dense", 0) == 0 ? 2000 : 5000;
            std::vector<double> times, epochs;
            bool reached = true;
            double last = 0.0;
            const int repeats = o.quick ? 1 : c.accuracyRepeats > 0 ? c.accuracyRepeats : o.accuracyRepeats;
            for (int r = 0; r < repeats; ++r) {
                std::vector<double> x(c.unknowns, 0.0);
                const Run run1 = run(c, n, cap, c.threshold(), x);
                last = c.accuracy(run1.history.back());
                reached = reached && run1.history.back() <= c.threshold();
                times.push_back(run1.phases.doneAt.back());
                epochs.push_back(static_cast<double>(run1.epochs));
                if (r == 0)
                    for (size_t e = 0; e < run1.history.size(); ++e)
                        std::fprintf(curves, "%s,module,%u,%.6f,%.6e\n", c.name.c_str(), n, run1.phases.doneAt[e],
                                     c.accuracy(run1.history[e]));
            }
            std::fprintf(f, "%s,module,%u,%.5f,%.0f,%d,%.3e\n", c.name.c_str(), n, median(times), median(epochs),
                         reached ? 1 : 0, last);
            std::fprintf(stderr, "  %-18s %2u workers: %.4f s, %.0f epochs to %s %g%s\n", c.name.c_str(), n,
                         median(times), median(epochs), c.measure.c_str(), c.tolerance, reached ? "" : " (NOT reached)");
            std::fflush(f);
        }
    }
    std::fclose(curves);
    std::fclose(f);
}

// The kilobytes of the process's anonymous memory backed by transparent huge
// pages, as the kernel counts them: shows whether a run with
// GLIBC_TUNABLES=glibc.malloc.hugetlb=1 got them.
long huge_page_kb() {
    std::ifstream rollup("/proc/self/smaps_rollup");
    const std::string key = "AnonHugePages:";
    for (std::string line; std::getline(rollup, line);)
        if (line.compare(0, key.size(), key) == 0) return std::atol(line.c_str() + key.size());
    return -1;
}

void record_huge_pages(const Options& o) {
    FILE* f = open_csv(o, "pages.csv", "anon_huge_MB");
    const long kb = huge_page_kb();
    std::fprintf(f, "%.1f\n", kb < 0 ? -1.0 : kb / 1024.0);
    std::fclose(f);
    std::fprintf(stderr, "memory in transparent huge pages: %ld kB\n", kb);
}

// The problem long_rows, whose A has long (dense) rows, given to both
// coordinate-descent solvers at one worker: m_sp_trelvic recomputes each row
// a column touches at every update, m_trelvic works on Q = A'A, c = A'b
// instead.
void dense_rows(const Options& o) {
    Csc A;
    std::vector<double> b;
    read_sparse(problem_path(o, "long_rows"), A, b);
    const uint64_t m = A.rows, n = A.cols;
    if (A.stored() != m * n) {
        std::fprintf(stderr, "trelvic_bench: long_rows must store every entry of A\n");
        std::exit(1);
    }
    const Csc At = transpose(A);
    std::vector<double> Q(n * n, 0.0), c(n, 0.0);
    for (uint64_t j = 0; j < n; ++j)
        for (uint64_t i = 0; i < m; ++i) c[j] += A.values[j * m + i] * b[i];
    for (uint64_t j = 0; j < n; ++j)
        for (uint64_t k = 0; k < n; ++k)
            for (uint64_t i = 0; i < m; ++i) Q[j * n + k] += A.values[j * m + i] * A.values[k * m + i];
    const double lambda = 1.0;
    constexpr uint64_t kEpochs = 4;
    std::vector<double> x(n, 0.0), history(kEpochs);
    auto epoch_ms = [&](const std::function<void()>& solve) {
        std::fill(x.begin(), x.end(), 0.0);
        timeline_reset(3 * kEpochs + 16);
        const int64_t start = now_ns();
        solve();
        return 1e3 * median(phases_since(start).epoch);
    };
    const double sparseMs = epoch_ms([&] {
        sp_trelvic(1, m, n, A.values.data(), A.rowIndex.data(), A.colStart.data(), 0.0, lambda, kNoThreshold,
                   At.values.data(), At.rowIndex.data(), At.colStart.data(), b.data(), nullptr, nullptr, kEpochs,
                   x.data(), history.data());
    });
    const double denseMs = epoch_ms([&] {
        trelvic(1, n, Q.data(), c.data(), nullptr, nullptr, 0.0, lambda, kNoThreshold, kEpochs, x.data(),
                history.data());
    });
    FILE* f = open_csv(o, "dense_rows.csv", "rows,cols,sparse_epoch_ms,dense_epoch_ms");
    std::fprintf(f, "%llu,%llu,%.4f,%.4f\n", static_cast<unsigned long long>(m), static_cast<unsigned long long>(n),
                 sparseMs, denseMs);
    std::fclose(f);
    std::fprintf(stderr, "  dense %llux%llu A, one worker: m_sp_trelvic %.3f ms per epoch, m_trelvic on A'A %.4f ms\n",
                 static_cast<unsigned long long>(m), static_cast<unsigned long long>(n), sparseMs, denseMs);
}

void machine(const Options& o, unsigned cores) {
    std::fprintf(stderr, "memory bandwidth (triad, multi-stream read):\n");
    measure_bandwidth(o);
    FILE* f = open_csv(o, "dependent_add.csv", "ns");
    const double ns = dependent_add_ns(o.quick ? 20000000 : 200000000);
    std::fprintf(f, "%.4f\n", ns);
    std::fclose(f);
    std::fprintf(stderr, "dependent multiply-add: %.3f ns per step\n", ns);
    std::fprintf(stderr, "cache line from core to core:\n");
    measure_line_transfers(o, cores);
}

void solve_cases(const Options& o, unsigned cores) {
    const unsigned eight = std::min(8u, cores);
    std::fprintf(stderr, "reading the problems:\n");
    const int64_t t0 = now_ns();
    std::vector<Case> cases = make_cases(o);
    if (cases.empty()) {
        std::fprintf(stderr, "trelvic_bench: no such case\n");
        std::exit(2);
    }
    std::fprintf(stderr, "  done in %.1f s\n", 1e-9 * static_cast<double>(now_ns() - t0));
    record_huge_pages(o);
    if (!o.scalingOnly) {
        std::fprintf(stderr, "long runs (%u workers):\n", eight);
        references(o, cases, eight);
    }
    std::fprintf(stderr, "per-epoch phases:\n");
    scaling(o, cases);
    if (o.scalingOnly) return;
    std::fprintf(stderr, "time to accuracy:\n");
    std::vector<unsigned> counts = {1, eight, cores};
    counts.erase(std::unique(counts.begin(), counts.end()), counts.end());
    accuracy(o, cases, counts);
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
    using namespace bench;
    const Options o = parse(argc, argv);
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    if (o.machine) {
        machine(o, cores);
    } else if (o.longRows) {
        std::fprintf(stderr, "long rows:\n");
        dense_rows(o);
    } else {
        solve_cases(o, cores);
    }
    return 0;
}
