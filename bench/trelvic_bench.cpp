// Benchmark of the three solve functions, called directly on generated
// problems: per-epoch phase times and speed-up over worker counts, bytes per
// second against a triad measured in the same run, the core-to-core time of a
// cache line, reference optima, and time to a stated accuracy at 1 and 8
// workers. Writes CSV files and the problems (for the Python peers) into the
// output directory.
//
//   trelvic_bench [--out DIR] [--epochs E] [--repeats R] [--workers 1,2,4,8,15]
//                 [--cases sparse_l1,dense_qp_4000,...] [--quick]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bandwidth.h"
#include "dorvel.h"
#include "problems.h"
#include "sp_trelvic.h"
#include "timeline.h"
#include "trelvic.h"

namespace bench {
namespace {

struct Options {
    std::string out = "bench/results/data";
    int epochs = 20;
    int repeats = 5;
    int accuracyRepeats = 3;
    std::vector<unsigned> workers;
    std::vector<std::string> cases;  // empty: all
    bool quick = false;
    bool wants(const std::string& name) const {
        return cases.empty() || std::find(cases.begin(), cases.end(), name) != cases.end();
    }
};

// One benchmark problem behind one calling convention:
// solve(nThread, maxEpoch, threshold, x, history) -> epochs run.
struct Case {
    std::string name;
    std::string measure;  // "rel_gap" (objective) or "rel_residual" (system)
    double tolerance = 0.0;
    uint64_t unknowns = 0;
    EpochTraffic traffic;
    std::function<uint64_t(unsigned, uint64_t, double, std::vector<double>&, std::vector<double>&)> solve;
    std::function<double(const std::vector<double>&)> value;  // F, or ||Ax-b||^2, computed outside
    double reference = 0.0;  // F* (objective), or ||b||^2 (system)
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

Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--out" && hasValue) o.out = argv[++i];
        else if (a == "--epochs" && hasValue) o.epochs = std::atoi(argv[++i]);
        else if (a == "--repeats" && hasValue) o.repeats = std::atoi(argv[++i]);
        else if (a == "--workers" && hasValue)
            for (const std::string& w : split_commas(argv[++i])) o.workers.push_back(std::stoul(w));
        else if (a == "--cases" && hasValue) o.cases = split_commas(argv[++i]);
        else if (a == "--quick") o.quick = true;
        else {
            std::fprintf(stderr, "usage: trelvic_bench [--out DIR] [--epochs E] [--repeats R] "
                                 "[--workers 1,2,4,8,N] [--cases NAME,...] [--quick]\n");
            std::exit(2);
        }
    }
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

void write_or_die(const ArrayFile& file, const std::string& path) {
    if (!file.write(path)) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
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

// The optimum by a long run: chunks of epochs from the point reached, until a
// chunk no longer improves the best value by more than rounding.
double long_run_optimum(const Case& c, unsigned nThread, uint64_t chunk, uint64_t cap) {
    std::vector<double> x(c.unknowns, 0.0);
    double best = std::numeric_limits<double>::infinity();
    for (uint64_t done = 0; done < cap; done += chunk) {
        const Run r = run(c, nThread, chunk, kNoThreshold, x);
        const double chunkBest = *std::min_element(r.history.begin(), r.history.end());
        const bool stalled = best - chunkBest <= 1e-14 * std::fabs(chunkBest);
        best = std::min(best, chunkBest);
        if (stalled) break;
    }
    const double outside = c.value(x);
    if (std::fabs(outside - best) > 1e-10 * std::fabs(best))
        std::fprintf(stderr, "  warning: %s reported %.17g, recomputed %.17g\n", c.name.c_str(), best, outside);
    return best;
}

void add_sparse_cases(const Options& o, std::vector<Case>& cases) {
    const auto sparse = std::make_shared<SparseL1>(make_sparse_l1(20000, 5000, 10, 101));
    const auto lowerZero = std::make_shared<std::vector<double>>(sparse->A.cols, 0.0);
    for (bool bounded : {false, true}) {
        Case c;
        c.name = bounded ? "sparse_l1_nonneg" : "sparse_l1";
        if (!o.wants(c.name)) continue;
        c.measure = "rel_gap";
        c.tolerance = 1e-6;
        c.unknowns = sparse->A.cols;
        c.traffic = sparse_traffic(*sparse);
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
    ArrayFile file;
    file.add("A", sparse->A);
    file.add("b", sparse->b);
    file.add_scalar("lambda", sparse->lambda);
    write_or_die(file, o.out + "/sparse_l1.bin");
}

void add_dense_case(const Options& o, uint64_t p, unsigned threads, std::vector<Case>& cases) {
    Case c;
    c.name = "dense_qp_" + std::to_string(p);
    if (!o.wants(c.name)) return;
    const auto qp = std::make_shared<DenseQp>(make_dense_qp(p, 0.01, 200 + p, threads));
    c.measure = "rel_gap";
    c.tolerance = 1e-9;
    c.unknowns = p;
    c.traffic = dense_traffic(*qp);
    c.solve = [qp](unsigned n, uint64_t maxEpoch, double threshold, std::vector<double>& x, std::vector<double>& h) {
        const DenseQp& d = *qp;
        return static_cast<uint64_t>(trelvic(n, d.p, d.Q.data(), d.c.data(), d.lower.data(), d.upper.data(), 0.0,
                                             d.lambda, threshold, maxEpoch, x.data(), h.data()));
    };
    c.value = [qp](const std::vector<double>& x) { return dense_objective(*qp, x); };
    cases.push_back(c);
    ArrayFile file;
    file.add_scalar("p", static_cast<double>(p));
    file.add("Q", qp->Q);
    file.add("c", qp->c);
    file.add_scalar("lambda", qp->lambda);
    write_or_die(file, o.out + "/" + c.name + ".bin");
}

void add_kaczmarz_case(const Options& o, std::vector<Case>& cases) {
    Case c;
    c.name = "kaczmarz";
    if (!o.wants(c.name)) return;
    const auto sys = std::make_shared<LinearSystem>(make_linear_system(200000, 20000, 10, 301));
    c.measure = "rel_residual";
    c.tolerance = 1e-8;
    c.unknowns = sys->At.rows;
    c.traffic = kaczmarz_traffic(*sys);
    c.solve = [sys](unsigned n, uint64_t maxEpoch, double threshold, std::vector<double>& x, std::vector<double>& h) {
        const LinearSystem& s = *sys;
        return dorvel(n, s.At.cols, s.At.rows, s.At.values.data(), s.At.rowIndex.data(), s.At.colStart.data(), 1.0,
                      threshold, s.b.data(), x.data(), maxEpoch, h.data());
    };
    c.value = [sys](const std::vector<double>& x) { return squared_residual(*sys, x); };
    c.reference = squared_norm(sys->b);
    cases.push_back(c);
    ArrayFile file;
    file.add("At", sys->At);
    file.add("b", sys->b);
    write_or_die(file, o.out + "/kaczmarz.bin");
}

std::vector<Case> make_cases(const Options& o, unsigned threads) {
    std::vector<Case> cases;
    if (o.wants("sparse_l1") || o.wants("sparse_l1_nonneg")) add_sparse_cases(o, cases);
    add_dense_case(o, 2000, threads, cases);
    add_dense_case(o, 4000, threads, cases);
    add_kaczmarz_case(o, cases);
    return cases;
}

std::vector<double> measure_bandwidth(const Options& o) {
    FILE* f = open_csv(o, "stream.csv", "threads,GBps");
    std::vector<double> perWorkers;
    for (unsigned n : o.workers) {
        const double bw = triad_bandwidth(n, uint64_t(1) << (o.quick ? 23 : 25), o.quick ? 3 : 8);
        perWorkers.push_back(bw);
        std::fprintf(f, "%u,%.3f\n", n, bw * 1e-9);
        std::fprintf(stderr, "  triad, %2u threads: %6.1f GB/s\n", n, bw * 1e-9);
    }
    std::fclose(f);
    return perWorkers;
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

void references(const Options& o, std::vector<Case>& cases, unsigned refWorkers) {
    FILE* f = open_csv(o, "reference.csv", "case,measure,tolerance,reference,threshold");
    for (Case& c : cases) {
        if (c.measure == "rel_gap") {
            const int64_t t0 = now_ns();
            c.reference = long_run_optimum(c, refWorkers, 100, o.quick ? 300 : 4000);
            std::fprintf(stderr, "  %-18s F* = %.15g  (%.1f s)\n", c.name.c_str(), c.reference,
                         1e-9 * static_cast<double>(now_ns() - t0));
        }
        std::fprintf(f, "%s,%s,%g,%.17g,%.17g\n", c.name.c_str(), c.measure.c_str(), c.tolerance, c.reference,
                     c.threshold());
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

void scaling(const Options& o, const std::vector<Case>& cases, const std::vector<double>& triad) {
    FILE* f = open_csv(o, "modules_scaling.csv",
                       "case,workers,epoch_ms,sweep_ms,share_ms,gap_ms,speedup,gap_pct,all_GBps,matrix_GBps,"
                       "triad_GBps");
    for (const Case& c : cases) {
        // Repeats go round the worker counts, so that a drift in the speed of
        // a shared machine touches every count alike and spares the ratios.
        std::vector<PhaseSamples> samples(o.workers.size());
        for (int r = 0; r < o.repeats; ++r) {
            for (size_t w = 0; w < o.workers.size(); ++w) {
                std::vector<double> x(c.unknowns, 0.0);
                samples[w].add(run(c, o.workers[w], static_cast<uint64_t>(o.epochs), kNoThreshold, x).phases);
            }
        }
        double single = 0.0;
        for (size_t w = 0; w < o.workers.size(); ++w) {
            const unsigned n = o.workers[w];
            const PhaseSamples& ps = samples[w];
            const double e = median(ps.epoch);
            if (n == 1) single = e;
            const double speedup = single > 0.0 ? single / e : 0.0;
            std::fprintf(f, "%s,%u,%.4f,%.4f,%.4f,%.4f,%.3f,%.2f,%.2f,%.2f,%.2f\n", c.name.c_str(), n, 1e3 * e,
                         1e3 * median(ps.sweep), 1e3 * median(ps.share), 1e3 * median(ps.gap), speedup,
                         100.0 * median(ps.gap) / e, 1e-9 * c.traffic.all / e, 1e-9 * c.traffic.matrix / e,
                         1e-9 * triad[w]);
            std::fprintf(stderr, "  %-18s %2u workers: epoch %8.3f ms  sweep %8.3f  share %7.3f  gap %7.3f  x%.2f\n",
                         c.name.c_str(), n, 1e3 * e, 1e3 * median(ps.sweep), 1e3 * median(ps.share),
                         1e3 * median(ps.gap), speedup);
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
            for (int r = 0; r < o.accuracyRepeats; ++r) {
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

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
    using namespace bench;
    const Options o = parse(argc, argv);
    const unsigned all = std::max(1u, std::thread::hardware_concurrency());
    const unsigned eight = std::min(8u, all);

    std::fprintf(stderr, "memory bandwidth (triad):\n");
    const std::vector<double> triad = measure_bandwidth(o);

    std::fprintf(stderr, "cache line from core to core:\n");
    measure_line_transfers(o, all);

    std::fprintf(stderr, "generating the problems:\n");
    const int64_t t0 = now_ns();
    std::vector<Case> cases = make_cases(o, all);
    std::fprintf(stderr, "  done in %.1f s\n", 1e-9 * static_cast<double>(now_ns() - t0));

    std::fprintf(stderr, "reference optima (long runs, %u workers):\n", eight);
    references(o, cases, eight);

    std::fprintf(stderr, "per-epoch phases:\n");
    scaling(o, cases, triad);

    std::fprintf(stderr, "time to accuracy:\n");
    accuracy(o, cases, {1, eight});
    return 0;
}
