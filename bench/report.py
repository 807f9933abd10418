#!/usr/bin/env python3
"""Turns the CSV files of one benchmark run (trelvic_bench, peers.py and
octave_epochs.m) into the committed results: benchmarks.md, scaling.csv,
accuracy.csv, speedup.png and convergence.png, and guidance.md, the
measurements behind the performance guidance (huge pages, the module inside
Octave against the solve function, long rows)."""
import argparse
import csv
import os
import statistics

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

from functions_report import HEADING as FUNCTIONS_HEADING  # noqa: E402

CASES = ["sparse_l1", "sparse_l1_nonneg", "sparse_l1_large", "dense_qp_2000", "dense_qp_4000", "dense_qp_8000",
         "kaczmarz", "kaczmarz_large"]
TITLES = {
    "sparse_l1": "sparse L1 LS, 20000x5000",
    "sparse_l1_nonneg": "sparse L1 LS, 20000x5000, x >= 0",
    "sparse_l1_large": "sparse L1 LS, 2000000x400000",
    "dense_qp_2000": "dense QP, p = 2000",
    "dense_qp_4000": "dense QP, p = 4000",
    "dense_qp_8000": "dense QP, p = 8000",
    "kaczmarz": "Kaczmarz, 200000x20000",
    "kaczmarz_large": "Kaczmarz, 2000000x200000",
}
MODULES = {"sparse_l1": "m_sp_trelvic", "sparse_l1_nonneg": "m_sp_trelvic", "sparse_l1_large": "m_sp_trelvic",
           "dense_qp_2000": "m_trelvic", "dense_qp_4000": "m_trelvic", "dense_qp_8000": "m_trelvic",
           "kaczmarz": "m_dorvel", "kaczmarz_large": "m_dorvel"}
LARGE = ["sparse_l1_large", "dense_qp_8000", "kaczmarz_large"]
# The earlier targets, for the cache-resident sizes.
SPEEDUP_TARGET = {"sparse_l1": 5.0, "sparse_l1_nonneg": 5.0, "dense_qp_2000": 6.0, "dense_qp_4000": 6.0,
                  "kaczmarz": 6.0}
GAP_TARGET_PCT = 10.0
# At the memory-resident sizes, 8 workers: the sweep at this share of the
# gather rate or better; the epoch within this factor of two reads of Q.
GATHER_TARGET_PCT = 75.0
READ_TARGET_FACTOR = 1.15


def read(data, name):
    path = os.path.join(data, name)
    if not os.path.exists(path):
        return []
    with open(path) as f:
        return list(csv.DictReader(f))


def read_machine(data):
    machine = {}
    path = os.path.join(data, "machine.txt")
    if os.path.exists(path):
        with open(path) as f:
            for line in f:
                if "=" in line:
                    key, value = line.rstrip("\n").split("=", 1)
                    machine[key] = value
    return machine


def fmt(value, digits=3):
    v = float(value)
    return "%.0f" % v if abs(v) >= 10 ** digits else ("%." + str(digits) + "g") % v


def transfer_line(transfers):
    if not transfers:
        return "Cache line from core to core: not measured (one core)."
    ns = sorted(float(r["ns"]) for r in transfers if r["ns"] != "nan")
    if not ns:
        return "Cache line from core to core: not measured (the threads could not be pinned)."
    near = sum(1 for v in ns if v < 100.0)
    return ("Cache line from core 0 to each other core, by two pinned threads taking turns at one flag: "
            "median %.0f ns, from %.0f to %.0f ns; %d of %d cores under 100 ns. Every read of an element "
            "of x that another worker has just written costs such a transfer."
            % (statistics.median(ns), ns[0], ns[-1], near, len(ns)))


def limits_line(triad):
    return ("Memory bandwidth over arrays far larger than the last-level cache, by thread count: " +
            ", ".join("%s: triad %.1f GB/s, 4-stream read %.1f GB/s" % (r["threads"], float(r["GBps"]),
                                                                       float(r["read_GBps"])) for r in triad) +
            ". The triad a = b + s*c counts 24 bytes per element; the read sums four arrays side by side, as the "
            "dense module reads neighbouring columns.")


def bound_cells(r):
    if r["bound"] == "transfer":
        return "core-to-core", "", "", ""
    what = "rows at the gather rate" if r["bound"] == "gather" else "2 reads of Q"
    store = fmt(r["store_bound_ms"]) if float(r["store_bound_ms"]) > 0 else ""
    return what, fmt(r["bound_ms"]), "%.0f%%" % float(r["bound_pct"]), store


def scaling_section(scaling):
    runs = sorted({(r["case"], r["runs"], r["epochs_per_run"]) for r in scaling}, key=lambda t: CASES.index(t[0]))
    lines = ["## Per-epoch phases, speed-up and the limit that binds", "",
             "Median over the epochs of the runs, first epoch of each solve left out (runs x epochs per run: " +
             "; ".join("%s %s x %s" % t for t in runs) + "; the large problems take fewer, to keep the benchmark "
             "short). *sweep*: begin line to second line; *share*: second line to done line; "
             "*gap*: done line to the next begin line (the workers' shuffle, then the first barrier). *matrix "
             "GB/s*: the matrix arrays an epoch reads, per second.", "",
             "*limit ms*: what the machine allows for the same work at the same worker count, measured right before "
             "each run (median over the runs): for the sparse and Kaczmarz sweeps, the rows the sweep gathers, "
             "gathered in the sweep's own order (sparse: every row each column touches, columns shuffled; "
             "Kaczmarz: the worker's own rows, shuffled) against an x of the problem's size, with three stages of "
             "software prefetch; for the dense epoch, two reads of Q at the 4-stream read rate. *of limit*: limit "
             "over the sweep (gather) or over the epoch (read). *with stores ms*: the same gathers, each row then "
             "storing its elements of the shared x back, as a Kaczmarz step does. The cache-resident problems are "
             "bound by the core-to-core transfers of x above instead.", "",
             "| case | workers | epoch ms | speed-up | sweep ms | share ms | gap ms | gap % | matrix GB/s | "
             "limit | limit ms | of limit | with stores ms |",
             "|---|---:|---:|---:|---:|---:|---:|---:|---:|---|---:|---:|---:|"]
    for case in CASES:
        for r in (r for r in scaling if r["case"] == case):
            lines.append("| %s | %s | %s | %.2f | %s | %s | %s | %.1f | %.1f | %s | %s | %s | %s |" % ((
                case, r["workers"], fmt(r["epoch_ms"]), float(r["speedup"]), fmt(r["sweep_ms"]),
                fmt(r["share_ms"]), fmt(r["gap_ms"]), float(r["gap_pct"]), float(r["matrix_GBps"])) +
                bound_cells(r)))
    return lines


def row_at(scaling, case, workers):
    return next((r for r in scaling if r["case"] == case and r["workers"] == workers), None)


def gather_binds(scaling, case, r):
    """What stands between a gather-bound sweep and its limit, from the same
    run: the fraction one worker reaches, and the share of the sweep the
    stores back of the shared x account for."""
    one = row_at(scaling, case, "1")
    parts = []
    if one is not None:
        parts.append("one worker reaches %.0f%% of its own gather rate" % float(one["bound_pct"]))
    if float(r["store_bound_ms"]) > 0:
        parts.append("the same gathers with the stores back take %s ms, %.0f%% of the sweep" % (
            fmt(r["store_bound_ms"]), 100.0 * float(r["store_bound_ms"]) / float(r["sweep_ms"])))
    return "; ".join(parts)


def read_binds(scaling, case, r, add_ns):
    """The two phases against one read of Q each, at 8 workers and at one,
    and the sweep per element of Q against a dependent multiply-add: the
    sweep's sums must run in a fixed order, one chain each."""
    def phases(x):
        read = float(x["bound_ms"]) / 2
        return "sweep %s ms, share %s ms against %s ms for one read of Q (%.0f%%, %.0f%%)" % (
            fmt(x["sweep_ms"]), fmt(x["share_ms"]), fmt(read), 100 * read / float(x["sweep_ms"]),
            100 * read / float(x["share_ms"]))
    one = row_at(scaling, case, "1")
    text = phases(r) + ("; one worker: " + phases(one) if one is not None else "")
    p = int(case.rsplit("_", 1)[1])
    if add_ns:
        def per(x, phase):
            return 1e6 * float(x[phase + "_ms"]) * int(x["workers"]) / p ** 2
        text += "; per element of Q and worker, the sweep %.2f ns and the share %.2f ns at 8 workers" % (
            per(r, "sweep"), per(r, "share"))
        if one is not None:
            text += ", %.2f ns and %.2f ns at one" % (per(one, "sweep"), per(one, "share"))
        text += ", against %.2f ns for one dependent multiply-add" % add_ns
    return text


def targets_section(scaling, add_ns):
    lines = ["## Targets at the memory-resident sizes, 8 workers", "",
             "| case | target | measured | | what binds (same run) |", "|---|---|---:|---|---|"]
    for case in LARGE:
        r = row_at(scaling, case, "8")
        if r is None:
            continue
        if r["bound"] == "gather":
            pct = float(r["bound_pct"])
            lines.append("| %s | sweep >= %.0f%% of the gather rate measured in the same run | %.0f%% (%s ms against "
                         "%s ms) | %s | %s |" % (case, GATHER_TARGET_PCT, pct, fmt(r["sweep_ms"]), fmt(r["bound_ms"]),
                                                 "met" if pct >= GATHER_TARGET_PCT else "**missed**",
                                                 gather_binds(scaling, case, r)))
        else:
            factor = float(r["epoch_ms"]) / float(r["bound_ms"])
            lines.append("| %s | epoch within 15%% of two reads of Q at the multi-stream read rate of the same run | "
                         "%.2f x (%s ms against %s ms) | %s | %s |" % (
                             case, factor, fmt(r["epoch_ms"]), fmt(r["bound_ms"]),
                             "met" if factor <= READ_TARGET_FACTOR else "**missed**", read_binds(scaling, case, r, add_ns)))
    lines += ["", "Earlier targets, at the cache-resident sizes (8 workers):", "",
              "| case | speed-up | target | gap % of epoch | target |", "|---|---:|---:|---:|---:|"]
    for case in CASES:
        row = row_at(scaling, case, "8")
        if row is None or case not in SPEEDUP_TARGET:
            continue
        s, g = float(row["speedup"]), float(row["gap_pct"])
        lines.append("| %s | %.2f | >= %.0f %s | %.1f | < %.0f %s |" % (
            case, s, SPEEDUP_TARGET[case], "met" if s >= SPEEDUP_TARGET[case] else "**missed**", g,
            GAP_TARGET_PCT, "met" if g < GAP_TARGET_PCT else "**missed**"))
    return lines


def accuracy_rows(modules, peers):
    """One row per case, worker count and peer: the module's time at that
    count, the peer's (at the same BLAS thread count where it has one, else
    its single thread) and the ratio peer / module (above 1: the module is
    faster)."""
    rows = []
    for case in CASES:
        case_peers = [p for p in peers if p["case"] == case]
        for mod in (m for m in modules if m["case"] == case):
            w = mod["workers"]
            matched = [p for p in case_peers if p["workers"] == w] or [p for p in case_peers if p["workers"] == "1"]
            for p in matched:
                ok = mod["reached"] == "1" and p["reached"] == "1"
                rows.append({"case": case, "module": MODULES[case], "workers": w,
                             "module_s": mod["time_s"] if mod["reached"] == "1" else "", "module_epochs": mod["epochs"],
                             "peer": p["solver"], "peer_threads": p["workers"], "peer_s": p["time_s"],
                             "peer_iterations": p["epochs"],
                             "peer_over_module": "%.3f" % (float(p["time_s"]) / float(mod["time_s"])) if ok else ""})
    return rows


def accuracy_table(rows, cases):
    lines = ["| case | workers | module s (epochs) | peer | peer s (iterations) | peer / module |",
             "|---|---:|---:|---|---:|---:|"]
    for r in (r for r in rows if r["case"] in cases):
        lines.append("| %s | %s | %s (%s) | %s, %s thread(s) | %s (%s) | %s |" % (
            r["case"], r["workers"], fmt(r["module_s"]) if r["module_s"] else "not reached", r["module_epochs"],
            r["peer"], r["peer_threads"], fmt(r["peer_s"]) if r["peer_s"] else "not reached", r["peer_iterations"],
            r["peer_over_module"]))
    return lines


def accuracy_section(rows, references):
    lines = ["## Time to accuracy", "",
             "From a zero start to a relative objective gap of 1e-6 (L1 problems) or 1e-9 (QP) against the "
             "reference optimum of a long run, or to a relative squared residual of 1e-8 (system). Module times "
             "include the set-up of the solve (norms, threads, first shuffle); median of the runs. Lasso and lsqr "
             "have one thread; L-BFGS-B runs with OpenBLAS held to the modules' worker count. Ratio: peer time over "
             "module time; above 1 the module is faster.", "", "At the memory-resident sizes:", ""]
    lines += accuracy_table(rows, LARGE)
    lines += ["", "At the cache-resident sizes:", ""]
    lines += accuracy_table(rows, [c for c in CASES if c not in LARGE])
    if references:
        lines += ["", "### Module and peer solve the same problem", "",
                  "The module's long run (chunks of epochs at 8 workers until a chunk improves the best value by no "
                  "more than 1e-14 of it) against the peer's own long run, and the module's final x of that run "
                  "evaluated by the peer's code against the module's own evaluation (objective cases: relative to "
                  "|F*|; the system: relative to ||b||^2, where both long runs drive ||Ax-b||^2 to rounding and the "
                  "solution is unique, so the two x are compared too).", "",
                  "| case | peer | peer's long run | module's long run | relative difference | module x, peer's "
                  "code | module x, module's code | relative difference | x distance, relative |",
                  "|---|---|---:|---:|---:|---:|---:|---:|---:|"]
        for r in references:
            module_run = r["reference"] if r["relative_difference"] else r["module_x_by_module"]
            lines.append("| %s | %s | %.12g | %.12g | %s | %.12g | %.12g | %s | %s |" % (
                r["case"], r["solver"], float(r["peer_optimum"]), float(module_run), r["relative_difference"] or "",
                float(r["module_x_by_peer"]), float(r["module_x_by_module"]), r["module_x_relative_difference"],
                r["x_distance"] or ""))
    return lines


def huge_pages_section(data):
    """Each memory-resident case with and without transparent huge pages for
    the large arrays, in the solve functions (trelvic_bench) and inside
    Octave (octave_epochs.m), from the same run."""
    pages = os.path.join(data, "pages")
    octave = read(pages, "octave.csv")
    rows = []
    for case in LARGE:
        plain = read(os.path.join(pages, case + ".plain"), "modules_scaling.csv")
        huge = read(os.path.join(pages, case + ".huge"), "modules_scaling.csv")
        huge_mb = read(os.path.join(pages, case + ".huge"), "pages.csv")
        for r in plain:
            h = row_at(huge, case, r["workers"])
            if h is None:
                continue
            cells = [case, r["workers"], fmt(r["epoch_ms"]), fmt(h["epoch_ms"]),
                     "%+.0f%%" % (100 * (float(r["epoch_ms"]) / float(h["epoch_ms"]) - 1)),
                     huge_mb[0]["anon_huge_MB"] if huge_mb else ""]
            o_plain = next((o for o in octave if o["case"] == case and o["host"] == "plain"
                            and o["workers"] == r["workers"]), None)
            o_huge = next((o for o in octave if o["case"] == case and o["host"] == "huge"
                           and o["workers"] == r["workers"]), None)
            if o_plain and o_huge:
                cells += [fmt(o_plain["epoch_ms"]), fmt(o_huge["epoch_ms"]),
                          "%+.0f%%" % (100 * (float(o_plain["epoch_ms"]) / float(o_huge["epoch_ms"]) - 1)),
                          o_huge["anon_huge_MB"],
                          "%.2f / %.2f" % (float(o_plain["epoch_ms"]) / float(r["epoch_ms"]),
                                           float(o_huge["epoch_ms"]) / float(h["epoch_ms"]))]
            else:
                cells += [""] * 5
            rows.append("| " + " | ".join(cells) + " |")
    if not rows:
        return []
    return ["## Huge pages", "",
            "Each memory-resident case with its large arrays in 4 KiB pages (*plain*) and in transparent huge "
            "pages (*huge*: `GLIBC_TUNABLES=glibc.malloc.hugetlb=1` in the environment, on a kernel whose "
            "transparent huge pages are `madvise`), in the solve functions called directly (3 runs per worker "
            "count, median epoch as above) and inside GNU Octave on the same problem files (`bench/octave_epochs.m`: "
            "a call of 1 + 6 epochs against a call of one, over 6, median of 3), the runs of one case side by "
            "side. *gain*: plain epoch over huge epoch, minus 1. *huge MB*: the process's memory in huge "
            "pages, as the kernel counts it (`AnonHugePages`). *Octave / direct*: the epoch inside Octave over "
            "the epoch of the solve function called directly, plain / huge.", "",
            "| case | workers | direct plain ms | direct huge ms | gain | huge MB | Octave plain ms | Octave huge ms "
            "| gain | huge MB | Octave / direct |",
            "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---|"] + rows


def dense_rows_line(data):
    r = read(data, "dense_rows.csv")
    if not r:
        return []
    r = r[0]
    return ["## Long rows", "",
            "A dense %sx%s A (Gaussian, lambda = 1), one worker, per epoch (median of epochs 2 to 4): m_sp_trelvic on A %s ms, "
            "m_trelvic on Q = A'A, c = A'b %s ms. m_sp_trelvic's epoch costs the sum over the rows of A of the "
            "squared row length." % (r["rows"], r["cols"], fmt(r["sparse_epoch_ms"]), fmt(r["dense_epoch_ms"])), ""]


def plot_speedup(scaling, path):
    fig, ax = plt.subplots(figsize=(6, 4))
    top = 1
    for case in CASES:
        rows = [r for r in scaling if r["case"] == case]
        w = [int(r["workers"]) for r in rows]
        ax.plot(w, [float(r["speedup"]) for r in rows], marker="o", label=TITLES[case])
        top = max([top] + w)
    ax.plot([1, top], [1, top], color="grey", linestyle=":", label="ideal")
    ax.set_xlabel("workers")
    ax.set_ylabel("speed-up of one epoch")
    ax.set_xticks(sorted({int(r["workers"]) for r in scaling}))
    ax.grid(alpha=0.3)
    ax.legend(fontsize=7)
    fig.tight_layout()
    fig.savefig(path, dpi=90)
    plt.close(fig)


def plot_convergence(curves, references, path):
    tolerance = {r["case"]: float(r["tolerance"]) for r in references}
    fig, axes = plt.subplots(3, 3, figsize=(11, 9.5))
    for ax, case in zip(axes.flat, CASES):
        series = {}
        for r in (r for r in curves if r["case"] == case):
            solver = MODULES[case] if r["solver"] == "module" else r["solver"]
            label = "%s, %s thread(s)" % (solver, r["workers"])
            series.setdefault(label, []).append((float(r["time_s"]), max(float(r["accuracy"]), 1e-16)))
        for label, points in series.items():  # in the order of the run: growing effort
            ax.plot([t for t, _ in points], [a for _, a in points], marker=".", label=label)
        if case in tolerance:
            ax.axhline(tolerance[case], color="grey", linestyle=":")
        ax.set_xscale("log")
        ax.set_yscale("log")
        ax.set_title(TITLES[case], fontsize=9)
        ax.set_xlabel("seconds")
        ax.set_ylabel("relative squared residual" if case.startswith("kaczmarz") else "relative objective gap")
        ax.grid(alpha=0.3)
        if series:
            ax.legend(fontsize=7)
    axes.flat[-1].axis("off")
    fig.tight_layout()
    fig.savefig(path, dpi=80)
    plt.close(fig)


def functions_section(path):
    """The section bench/functions.sh wrote into the report before, kept:
    that benchmark runs after this one, or alone."""
    if not os.path.exists(path):
        return ""
    with open(path) as f:
        text = f.read()
    return text[text.index(FUNCTIONS_HEADING):] if FUNCTIONS_HEADING in text else ""


def write_csv(path, rows, header):
    with open(path, "w", newline="") as f:
        w = csv.DictWriter(f, fieldnames=header, extrasaction="ignore")
        w.writeheader()
        w.writerows(rows)


def run_line(machine):
    return ("Made by `make bench` on %s, in %s minutes: %s, %s cores, %s memory, a virtual machine; one-minute "
            "load average %s before the run (%s after it, the run's own threads included); %s." % (
                machine.get("date", "?"), machine.get("minutes", "?"), machine.get("model", "?"),
                machine.get("cores", "?"), machine.get("memory", "?"), machine.get("load_before", "?"),
                machine.get("load_after", "?"), machine.get("software", "")))


DORVEL_SOLVE_HEADER = "## dorvel_solve over the bare modules"
DORVEL_SOLVE_TOL_TARGET = 1.10
DORVEL_SOLVE_BOX_TARGET = 1.15


def dorvel_solve_section(rows):
    """What dorvel_solve costs over m_dorvel and m_dorvel_box (bench/dorvel_solve_overhead.m): the cases
    took turns within each repeat, so each ratio is the median of the repeats' own ratios."""
    if not rows:
        return []
    runs = {}
    for r in rows:
        runs.setdefault(r["case"], {})[r["repeat"]] = (float(r["seconds"]), int(r["epochs"]))
    first = rows[0]

    def seconds(case):
        return statistics.median(s for s, _ in runs[case].values())

    def epochs(case):
        return statistics.median(e for _, e in runs[case].values())

    def ratio(case, base, per_epoch=False):
        values = []
        for repeat, (s, e) in runs[case].items():
            b, be = runs[base][repeat]
            values.append((s / e) / (b / be) if per_epoch else s / b)
        return statistics.median(values)

    def best(case, base, per_epoch=False):
        s, e = min(runs[case].values())
        b, be = min(runs[base].values())
        return (s / e) / (b / be) if per_epoch else s / b

    def verdict(value, target):
        return "met" if value <= target else "not met"

    to_tol = ratio("solve_to_tol_with_At", "module_to_tol")
    forming = ratio("solve_to_tol_forming_At", "module_to_tol")
    box_module = ratio("module_epochs_lower0", "module_epochs", True)
    box_solve = ratio("solve_epochs_lower0", "solve_epochs", True)
    best_to_tol = best("solve_to_tol_with_At", "module_to_tol")
    best_box_solve = best("solve_epochs_lower0", "solve_epochs", True)
    best_box_module = best("module_epochs_lower0", "module_epochs", True)
    ms = lambda case: 1e3 * seconds(case) / epochs(case)  # noqa: E731
    return [
        DORVEL_SOLVE_HEADER, "",
        "In Octave, %s equations in %s unknowns, 10 coefficients each, consistent, %s workers, %d repeats in "
        "turn; medians (`bench/dorvel_solve_overhead.m`); one-minute load average %s before this part." % (
            first["M"], first["N"], first["threads"], len(runs["module_to_tol"]), first.get("load_before", "?")),
        "",
        "| measured | dorvel_solve | bare module | ratio | best of the repeats | target |",
        "|---|---|---|---|---|---|",
        "| to relative residual 1e-6, `'At'` given | %.3f s, %g epochs | %.3f s, %g epochs (m_dorvel) | %.2f | "
        "%.2f | <= %.2f, %s |" % (seconds("solve_to_tol_with_At"), epochs("solve_to_tol_with_At"),
                                 seconds("module_to_tol"), epochs("module_to_tol"), to_tol, best_to_tol,
                                 DORVEL_SOLVE_TOL_TARGET, verdict(to_tol, DORVEL_SOLVE_TOL_TARGET)),
        "| the same, A' formed by dorvel_solve | %.3f s | | %.2f | | |" % (
            seconds("solve_to_tol_forming_At"), forming),
        "| per epoch, `'Lower', 0` against none (%g epochs) | %.1f ms against %.1f ms | %.1f ms against %.1f ms "
        "(m_dorvel_box, m_dorvel) | %.2f (modules %.2f) | %.2f (modules %.2f) | <= %.2f, %s |" % (
            epochs("solve_epochs"), ms("solve_epochs_lower0"), ms("solve_epochs"), ms("module_epochs_lower0"),
            ms("module_epochs"), box_solve, box_module, best_box_solve, best_box_module, DORVEL_SOLVE_BOX_TARGET,
            verdict(box_solve, DORVEL_SOLVE_BOX_TARGET)),
        "",
        "Ratio: the median of the repeats' own ratios; best: the fastest repeat of each side, the one least "
        "disturbed by other work on the machine.",
        "",
        "dorvel_solve's own cost is the check of A and At before the solve (one read of each on the workers, "
        "m_check_pair) and, when it forms A' itself, Octave's transpose on one thread. At this size the residual "
        "1e-6 takes only a few epochs, so the check weighs more here than in a longer solve.",
    ]


def replace_section(path, header, lines):
    """Puts `lines` in place of the section under `header` in the report at `path` (before the figures
    when it has none), leaving the rest as it was."""
    with open(path) as f:
        md = f.read().split("\n")
    if header in md:
        start = md.index(header)
        end = next((k for k in range(start + 1, len(md)) if md[k].startswith("## ") or md[k].startswith("![")),
                   len(md))
        md[start:end] = lines + [""]
    else:
        at = next((k for k, line in enumerate(md) if line.startswith("![")), len(md))
        md[at:at] = lines + [""]
    with open(path, "w") as f:
        f.write("\n".join(md))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--data", default="bench/results/data")
    parser.add_argument("--out", default="bench/results")
    parser.add_argument("--only", choices=["dorvel_solve"],
                        help="update only this section of the report, from a run of that part alone")
    args = parser.parse_args()

    if args.only == "dorvel_solve":
        replace_section(os.path.join(args.out, "benchmarks.md"), DORVEL_SOLVE_HEADER,
                        dorvel_solve_section(read(args.data, "dorvel_solve.csv")))
        return

    scaling = read(args.data, "modules_scaling.csv")
    triad = read(args.data, "stream.csv")
    transfers = read(args.data, "line_transfer.csv")
    dependent_add = read(args.data, "dependent_add.csv")
    references = read(args.data, "reference.csv")
    modules = read(args.data, "modules_accuracy.csv")
    peers = read(args.data, "peers_accuracy.csv")
    peer_refs = read(args.data, "peers_reference.csv")
    curves = read(args.data, "modules_curves.csv") + read(args.data, "peers_curves.csv")
    machine = read_machine(args.data)

    rows = accuracy_rows(modules, peers)
    write_csv(os.path.join(args.out, "scaling.csv"), scaling, list(scaling[0].keys()))
    write_csv(os.path.join(args.out, "accuracy.csv"), rows,
              ["case", "module", "workers", "module_s", "module_epochs", "peer", "peer_threads", "peer_s",
               "peer_iterations", "peer_over_module"])
    plot_speedup(scaling, os.path.join(args.out, "speedup.png"))
    plot_convergence(curves, references, os.path.join(args.out, "convergence.png"))

    md = ["# Benchmarks", "", run_line(machine),
          "",
          limits_line(triad), "", transfer_line(transfers), ""]
    add_ns = float(dependent_add[0]["ns"]) if dependent_add else 0.0
    if add_ns:
        md += ["One step of a chain of dependent multiply-adds, s = s + a*x from the L1 cache: %.3f ns." % add_ns, ""]
    md += scaling_section(scaling) + [""] + targets_section(scaling, add_ns) + [""]
    md += accuracy_section(rows, peer_refs) + [""]
    md += dorvel_solve_section(read(args.data, "dorvel_solve.csv")) + [""]
    md += ["![speed-up](speedup.png)", "", "![convergence](convergence.png)", ""]
    path = os.path.join(args.out, "benchmarks.md")
    md += [functions_section(path)]
    with open(path, "w") as f:
        f.write("\n".join(md))
    guidance = ["# Measurements behind the performance guidance", "", run_line(machine), ""]
    guidance += huge_pages_section(args.data) + [""] + dense_rows_line(args.data)
    with open(os.path.join(args.out, "guidance.md"), "w") as f:
        f.write("\n".join(guidance))


if __name__ == "__main__":
    main()
