#!/usr/bin/env python3
"""The one report writer of the benchmarks: turns the data folder of one run
of a part of bench/run.sh into its report, each report headed by the command
that made it and the conditions of its run (date, machine, load before and
after, versions), which the part recorded in its run.txt.

  report.py PART --data DIR --out DIR [--performance docs/performance.md]

  modules       modules.md (phases, limits, targets, time to accuracy beside
                the peers, dorvel_solve), guidance.md (huge pages, long
                rows), scaling.csv, accuracy.csv, speedup.png, convergence.png
  functions     functions.md
  cv            cv.md
  small         small.md, small.csv (every round's times, quiet and busy)
  glmnet        glmnet_agreement.md
  interrupt     interrupt_cost.md
  best_iterate  best_iterate_cost.md
  profile       path_profile.md

--performance: also the part's figures block of that page (functions, cv, small),
between its two marker lines. A line note=... in the run's run.txt, written
there by hand, is said in the report and the block.
"""
import argparse
import csv
import os
import statistics

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

# ---- shared by every part ----


def read(data, name):
    path = os.path.join(data, name)
    if not os.path.exists(path):
        return []
    with open(path) as f:
        return list(csv.DictReader(f))


def read_run(data):
    """The key=value lines of the part's run.txt."""
    with open(os.path.join(data, "run.txt")) as f:
        return dict(line.rstrip("\n").split("=", 1) for line in f if "=" in line)


def fmt(value, digits=3):
    v = float(value)
    return "%.0f" % v if abs(v) >= 10 ** digits else ("%." + str(digits) + "g") % v


def verdict(ok):
    return "met" if ok else "**missed**"


def workers_label(n):
    return "%s worker%s" % (n, "" if str(n) == "1" else "s")


MAKE_TARGETS = {"modules": "make bench-modules", "functions": "make bench-functions", "cv": "make bench-cv",
                "small": "make bench-small", "glmnet": "make bench-glmnet"}


def command(run):
    """The command that made the run, and the make target that runs it."""
    part = run["part"]
    text = "`bench/run.sh %s%s`" % (part, " --quick" if run.get("quick") == "1" else "")
    if part in MAKE_TARGETS and run.get("quick") != "1":
        text += " (`%s`, a step of `make bench`)" % MAKE_TARGETS[part]
    return text


def conditions(run):
    """The run's own conditions, as one sentence."""
    return ("Made by %s on %s, in %s s%s: %s, %s cores, %s memory; load averages (1, 5, 15 minutes) %s before the "
            "run, %s after it (its own threads included); GNU Octave %s, R %s, glmnet %s, %s, %s." % (
                command(run), run["date"], run.get("elapsed_s", "?"), tree(run), run.get("model", "?"), run["cores"],
                run.get("memory", "?"), run.get("load_before", "?"), run.get("load_after", "?"),
                run.get("octave", "?"), run.get("R", "?"), run.get("glmnet", "?"), run.get("peers", "?"),
                run.get("compiler", "?")))


def tree(run):
    """The commit the run measured, where its run.txt says."""
    return ", the tree at %s" % run["commit"] if "commit" in run else ""


def heading(title, run):
    return ["# " + title, "", conditions(run), ""] + ([run["note"], ""] if run.get("note") else [])


def block_intro(run, table):
    """The first line of a figures block of the performance page."""
    return ("From %s on %s%s, %s cores (%s), load averages %s before it and %s after it; tables in %s:" % (
        command(run), run["date"], tree(run), run["cores"],
        run.get("model", "?"), run.get("load_before", "?"), run.get("load_after", "?"), table))


def replace_block(text, block):
    """The block in place of the one between its marker lines (its first and
    last lines) in text, or at its end."""
    begin, end = block[0], block[-1]
    if begin in text and end in text:
        return text[:text.index(begin)] + "\n".join(block) + text[text.index(end) + len(end):]
    return text.rstrip("\n") + "\n\n" + "\n".join(block) + "\n"


def rewrite_block(path, block):
    with open(path) as f:
        text = f.read()
    with open(path, "w") as f:
        f.write(replace_block(text, block))


def write_md(path, lines):
    with open(path, "w") as f:
        f.write("\n".join(lines).rstrip("\n") + "\n")


def write_csv(path, rows, header):
    with open(path, "w", newline="") as f:
        w = csv.DictWriter(f, fieldnames=header, extrasaction="ignore")
        w.writeheader()
        w.writerows(rows)


# ---- modules: trelvic_bench and its peers, case by case ----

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
             "include the set-up of the solve (norms, threads, first shuffle); median of the runs. Each case's peer "
             "ran right after its module, in the same run. Lasso and lsqr have one thread; L-BFGS-B runs with OpenBLAS held to the modules' worker count. Ratio: peer time over "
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
    Octave (bench/octave/private/epochs_part.m), from the same run."""
    pages = os.path.join(data, "pages")
    octave = read(pages, "octave.csv")
    rows = []
    ran = {name.rsplit(".", 1)[0] for name in os.listdir(pages)} if os.path.isdir(pages) else set()
    for case in (c for c in CASES if c in ran):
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
            "count, median epoch as above) and inside GNU Octave on the same problem files "
            "(`bench/octave/private/epochs_part.m`: a call of 1 + 6 epochs against a call of one, over 6, median of 3), the runs of one case side by "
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


DORVEL_SOLVE_HEADER = "## dorvel_solve over the bare modules"
DORVEL_SOLVE_TOL_TARGET = 1.10
DORVEL_SOLVE_BOX_TARGET = 1.15


def dorvel_solve_section(rows):
    """What dorvel_solve costs over m_dorvel and m_dorvel_box (bench/octave/private/dorvel_solve_part.m):
    the cases took turns within each repeat, so each ratio is the median of the repeats' own ratios."""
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
        "turn; medians (`bench/octave/private/dorvel_solve_part.m`); one-minute load average %s before this "
        "part." % (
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

# ---- functions: trelvic_path, trelvic_lasso and trelvic_qp against their peers ----

FUNCTIONS_BLOCK = ("<!-- functions figures: begin -->", "<!-- functions figures: end -->")
VARIANTS = {"free": "x free", "nonneg": "x ≥ 0"}
SPARSE_ORDER = ("tall", "wide", "large")
# The targets for the sparse functions: their time at most this share of
# glmnet's (1 worker: no slower; 8 workers: half, a quarter on the large one).
SPARSE_TARGETS = {1: {"tall": 1.0, "wide": 1.0, "large": 1.0}, 8: {"tall": 0.5, "wide": 0.5, "large": 0.25}}
QP_SPEEDUP_AT_8 = 1.5  # over FISTA at 8 threads, p >= 8000
BOXES = {"box": "[−1, 1]", "nonneg": "[0, ∞)"}


def find(rows, **keys):
    return next((r for r in rows if all(r[k] == v for k, v in keys.items())), None)


def certified(r):
    """Every column (functions) or every fit (cv) passed the judge."""
    return r["certified"] == r.get("lambdas", r.get("fits"))


def counts(rows, system_prefix):
    """The worker (or thread) counts that rows of these systems ran at, in order."""
    return sorted({int(r["threads"]) for r in rows if r["system"].startswith(system_prefix)})


def slashed(values):
    return " / ".join(str(v) for v in values)


def time_cell(r):
    """Best time, the runs it is the best of, and a mark where the result
    did not pass its certificate."""
    cell = "%s (%s)" % (fmt(r["best_s"]), r["runs"])
    if "certified" in r and not certified(r):
        cell += " **%s of %s certified**" % (r["certified"], r["lambdas"])
    if "reached" in r and r["reached"] != "1":
        cell += " **not reached: %s**" % r["residual"]
    return cell


def sparse_problem_line(r):
    return "%s: A %s×%s, %s stored" % (r["problem"], r["m"], r["n"], r["nnz"])


def sparse_section(rows, run):
    workers = slashed(counts(rows, "trelvic"))
    lines = ["## trelvic_path and trelvic_lasso against glmnet and scikit-learn", "",
             "Problems (bench/problems.py): A with a fixed count of Gaussian entries per row, b from a 5%%-sparse "
             "truth plus noise of 0.1. The path: %s values of lambda log-spaced from lambda_max down to "
             "lambda_max/100 (tall, large) or lambda_max/20 (wide), the same grid for every system (`'Lambda'` for "
             "trelvic_path, lambda/M for the peers, whose loss is 1/M of ours); trelvic_lasso and glmnet also at "
             "lambda_max/20 alone. Every column of every system certified afterwards by the same code "
             "(bench/octave/private/certify.m: the relative duality gap of trelvic_lasso's help) to at most 1e-6. "
             "glmnet %s (R, `standardize = FALSE, intercept = FALSE`, `lower.limits = 0` for x ≥ 0, "
             "`glmnet.control(fdev = 0, devmax = 1)` so that it runs the whole grid) at the loosest `thresh` of "
             "1e-7, 10^-7.5, … 1e-20 that gets every column certified; scikit-learn %s `lasso_path` at the loosest "
             "tol of the same half-decade steps from tol·‖b‖² = 1e-6 times glmnet's last objective down. Both on one "
             "thread. For each case our side runs, then the peers', in the same run. Times: the call to its return "
             "(input checks included; A' given as `'At'`), best of the runs in brackets. Ratio: glmnet's time over "
             "ours, above 1 ours is faster." % (run.get("num_lambda", "?"), run.get("glmnet", "?"), run.get("peers", "?")),
             "", "| problem | x | task | glmnet s (thresh) | `lasso_path` s (tol) | ours at %s workers, s | "
             "glmnet / ours at %s |" % (workers, workers), "|---|---|---|---:|---:|---|---|"]
    problems = [p for p in SPARSE_ORDER if any(r["problem"] == p for r in rows)]
    for problem in problems:
        first = find(rows, problem=problem)
        for variant, label in VARIANTS.items():
            for task in ("path", "lasso"):
                glm = find(rows, problem=problem, variant=variant, task=task, system="glmnet")
                skl = find(rows, problem=problem, variant=variant, task=task, system="lasso_path")
                ours = [r for r in rows if r["problem"] == problem and r["variant"] == variant and r["task"] == task
                        and r["system"].startswith("trelvic")]
                lines.append("| %s | %s | %s | %s | %s | %s | %s |" % (
                    sparse_problem_line(first), label, "path" if task == "path" else "one lambda",
                    "%s, %s" % (time_cell(glm), glm["setting"]) if glm else "—",
                    "%s, %s" % (time_cell(skl), skl["setting"]) if skl else "—",
                    " / ".join(time_cell(r) for r in ours) or "not run",
                    " / ".join("%.2f" % (float(glm["best_s"]) / float(r["best_s"])) for r in ours)
                    if glm and ours else "—"))
    if any(r["system"].startswith("trelvic") for r in rows):
        lines += [""] + sparse_targets(rows, problems)
    else:
        lines += ["", "Targets: not measured (the functions' side was not run)."]
    return lines


def sparse_targets(rows, problems):
    lines = ["Targets (ours at most the given share of glmnet's time, on both x, the path and one lambda):", ""]
    for workers, shares in SPARSE_TARGETS.items():
        for problem in problems:
            share = shares[problem]
            cells, all_met = [], True
            for variant, label in VARIANTS.items():
                for task in ("path", "lasso"):
                    glm = find(rows, problem=problem, variant=variant, task=task, system="glmnet")
                    ours = find(rows, problem=problem, variant=variant, task=task, threads=str(workers),
                                system="trelvic_" + task)
                    if not glm or not ours:
                        cells.append("%s %s: not measured" % (label, task))
                        all_met = None if all_met is None else False
                        continue
                    ratio = float(ours["best_s"]) / float(glm["best_s"])
                    ok = ratio <= share and certified(ours)
                    all_met = all_met and ok
                    cells.append("%s %s %.2f" % (label, task, ratio))
            lines.append("- %d worker%s, %s, ours / glmnet ≤ %g: %s (%s)." % (
                workers, "" if workers == 1 else "s", problem, share,
                verdict(all_met) if "not measured" not in " ".join(cells) else "not measured", "; ".join(cells)))
    return lines


def qp_case(r):
    return (r["problem"], r["lambda_rel"], r["box"])


def qp_section(rows):
    ours_at, fista_at = counts(rows, "trelvic_qp"), counts(rows, "FISTA")
    both_at = [t for t in ours_at if t in fista_at]
    lines = ["## trelvic_qp against FISTA and scikit-learn's Gram coordinate descent", "",
             "Problems (bench/problems.py): family W, Q = G'G/p + 0.01·I with G square Gaussian; family F, a "
             "factor model Q = BB' + D with 20 factors, D scaled to a condition number of about 1e6; c Gaussian. "
             "Lambda 0 and 0.1·max|c|, boxes [−1, 1] and [0, Inf). Every system from zero to the relative "
             "fixed-point residual of trelvic_qp's help, max|x − clamp(soft(x − g/diag(Q), Lambda/diag(Q)))| / "
             "max(1, max|x|) ≤ 1e-8, g = Qx − c, each result checked afterwards by the same code "
             "(bench/octave/private/certify.m). FISTA: accelerated proximal gradient with gradient restart in NumPy "
             "(step 1/L, L from Lanczos, counted in its time; one product with Q an iteration), stopped on that "
             "residual, OpenBLAS at as many threads as our workers. Gram CD: scikit-learn's `enet_coordinate_descent_gram` (what "
             "`Lasso(precompute=Gram, positive=True)` runs) on one thread, `positive=True`, at the loosest tol that "
             "gets there (its epoch count at Lambda 0, where its gap cannot close); it cannot take the box "
             "[−1, 1]. Times: best of the runs in brackets; setting in the cell. Ratio: peer time over ours, "
             "above 1 ours is faster.", "",
             "| Q | Lambda / max\\|c\\| | box | ours at %s workers, s (epochs) | FISTA %s threads, s | Gram CD s | "
             "Gram / ours1 | %s |" % (slashed(ours_at), slashed(fista_at),
                                     " | ".join("FISTA%d / ours%d" % (t, t) for t in both_at)),
             "|---|---:|---|---|---|---:|---:|" + "---:|" * len(both_at)]
    cases = sorted({qp_case(r) for r in rows}, key=lambda c: (c[0][0], int(c[0][1:]), float(c[1]), c[2]))
    for case in cases:
        mine = {int(r["threads"]): r for r in rows if qp_case(r) == case and r["system"] == "trelvic_qp"}
        fista = {int(r["threads"]): r for r in rows if qp_case(r) == case and r["system"] == "FISTA"}
        gram = next((r for r in rows if qp_case(r) == case and r["system"] == "Gram CD"), None)

        def ratio(peer, ours):
            """Where the peer did not get there, its time bounds the ratio
            from below; where ours did not, there is none."""
            if peer is None or ours is None or ours["reached"] != "1":
                return "—"
            return "%s%.2f" % ("" if peer["reached"] == "1" else "> ", float(peer["best_s"]) / float(ours["best_s"]))
        cells = [case[0], case[1], BOXES[case[2]],
                 " / ".join("%s [%s]" % (time_cell(r), r["iterations"]) for _, r in sorted(mine.items())) or "not run",
                 " / ".join("%s [%s]" % (time_cell(r), r["iterations"]) for _, r in sorted(fista.items())) or "—",
                 "%s [%s], %s" % (time_cell(gram), gram["iterations"], gram["setting"]) if gram else "—",
                 ratio(gram, mine.get(1))] + [ratio(fista.get(t), mine.get(t)) for t in both_at]
        lines.append("| " + " | ".join(cells) + " |")
    lines += [""] + qp_targets(rows, cases)
    return lines


def qp_targets(rows, cases):
    def get(case, system, threads):
        return next((r for r in rows if qp_case(r) == case and r["system"] == system and r["threads"] == threads),
                    None)

    def good(r):
        return r is not None and r["reached"] == "1"
    one, eight, missing = [], [], False
    for case in cases:
        ours1, ours8 = get(case, "trelvic_qp", "1"), get(case, "trelvic_qp", "8")
        name = "%s, Lambda %s·max|c|, %s" % (case[0], case[1], BOXES[case[2]])
        if ours1 is None:
            missing = True
            continue
        for peer in (get(case, "FISTA", "1"), get(case, "Gram CD", "1")):
            if peer is not None and good(peer):
                one.append((name, peer["system"], good(ours1) and float(ours1["best_s"]) < float(peer["best_s"])))
        fista8 = get(case, "FISTA", "8")
        if int(case[0][1:]) >= 8000 and fista8 is not None and ours8 is not None:
            eight.append((name, good(ours8) and float(fista8["best_s"]) >= QP_SPEEDUP_AT_8 * float(ours8["best_s"])))
    if missing:
        return ["Targets: not measured (the functions' side was not run)."]
    f_cases = [c for c in cases if c[0].startswith("F") and float(c[1]) == 0]
    f_ok = [good(get(c, "trelvic_qp", "8")) for c in f_cases]
    return ["Targets:", "",
            "- 1 worker faster than FISTA on one thread and than Gram CD, on every case: %s%s." % (
                verdict(all(ok for _, _, ok in one)),
                "" if all(ok for _, _, ok in one) else " (slower: %s)" % ", ".join(
                    "%s against %s" % (n, s) for n, s, ok in one if not ok)),
            "- 8 workers at least %.1f× faster than FISTA at 8 threads for p ≥ 8000: %s%s." % (
                QP_SPEEDUP_AT_8, verdict(all(ok for _, ok in eight)) if eight else "not measured (no such case)",
                "" if all(ok for _, ok in eight) else " (not on %s)" % ", ".join(n for n, ok in eight if not ok)),
            "- F with Lambda 0 converges at 8 workers: %s." % (verdict(all(f_ok)) if f_ok else "not measured")]


def functions_settings(run):
    """The bounds of the run, and which sides ran."""
    lines = ["A system's runs of one case stop repeating once they have taken %s s; a peer run gives up after %s s; "
             "trelvic_qp stops at %s epochs." % (run["budget_s"], run["limit_s"], run["qp_max_epochs"]), ""]
    if run.get("side") == "peers":
        lines += ["**The peers' side alone**: the functions were not run, so there are no ratios and no verdicts "
                  "here; the functions' figures and the targets come from a run of both sides.", ""]
    elif run.get("side") == "ours":
        lines += ["**The functions' side alone**: no peer was run.", ""]
    return lines


def functions_block(sparse, qp, run):
    """The figures of docs/performance.md: the target lines of this run."""
    lines = [FUNCTIONS_BLOCK[0], "", block_intro(run, "[`functions.md`](../bench/results/functions.md)"), ""]
    if run.get("note"):
        lines += [run["note"], ""]
    if run.get("side") == "peers":
        lines += ["The peers' side alone, so no ratios and no verdicts; the peers' best times (s):", ""]
        lines += peer_lines(sparse, qp)
    else:
        problems = [p for p in SPARSE_ORDER if any(r["problem"] == p for r in sparse)]
        lines += [line for line in sparse_targets(sparse, problems) if line.startswith("- ")]
        lines += [line for line in qp_targets(qp, sorted({qp_case(r) for r in qp})) if line.startswith("- ")]
    return lines + ["", FUNCTIONS_BLOCK[1]]


def peer_lines(sparse, qp):
    lines = []
    for problem in [p for p in SPARSE_ORDER if any(r["problem"] == p for r in sparse)]:
        cells = []
        for variant, label in VARIANTS.items():
            glm_path = find(sparse, problem=problem, variant=variant, task="path", system="glmnet")
            glm_one = find(sparse, problem=problem, variant=variant, task="lasso", system="glmnet")
            skl = find(sparse, problem=problem, variant=variant, task="path", system="lasso_path")
            cells.append("%s: glmnet path %s, one lambda %s; `lasso_path` %s" % (
                label, *(fmt(r["best_s"]) if r else "—" for r in (glm_path, glm_one, skl))))
        lines.append("- %s: %s." % (sparse_problem_line(find(sparse, problem=problem)), "; ".join(cells)))
    for case in sorted({qp_case(r) for r in qp}, key=lambda c: (c[0][0], int(c[0][1:]), float(c[1]), c[2])):
        cells = ["%s %s: %s" % (r["system"], r["threads"], fmt(r["best_s"]) if r["reached"] == "1" else
                                "not reached in " + fmt(r["best_s"])) for r in qp if qp_case(r) == case]
        lines.append("- %s, Lambda %s·max|c|, %s: %s." % (case[0], case[1], BOXES[case[2]], "; ".join(cells)))
    return lines

# ---- cv: trelvic_cv against cv.glmnet ----

CV_BLOCK = ("<!-- cv figures: begin -->", "<!-- cv figures: end -->")
TARGET_WORKERS = 8
TARGET_SHARE = 0.5  # trelvic_cv at 8 workers, at most this share of cv.glmnet's time


def cases(rows):
    seen = []
    for r in rows:
        if (r["problem"], r["variant"]) not in seen:
            seen.append((r["problem"], r["variant"]))
    return seen


def system_rows(rows, case):
    return [r for r in rows if (r["problem"], r["variant"]) == case]


def label(r):
    if r["system"] == "cv.glmnet":
        return "cv.glmnet, thresh %s" % r["setting"]
    return "trelvic_cv, " + workers_label(r["threads"])


def times_cell(r):
    return "%s (%s–%s; %s)" % (fmt(r["median_s"]), fmt(r["min_s"]), fmt(r["max_s"]), r["times_s"].replace(" ", ", "))


def ratio_lines(rows):
    """The target at 8 workers, and the ratio at every worker count, per case."""
    lines = []
    for case in cases(rows):
        mine = system_rows(rows, case)
        glm = next((r for r in mine if r["system"] == "cv.glmnet"), None)
        ours = [r for r in mine if r["system"] == "trelvic_cv"]
        if glm is None or not ours:
            continue
        ratios = ["%s %.2f" % (workers_label(r["threads"]), float(r["median_s"]) / float(glm["median_s"]))
                  for r in ours]
        at_target = next((r for r in ours if int(r["threads"]) == TARGET_WORKERS), None)
        every_fit = all(certified(r) for r in mine)
        if at_target is None:
            said = "not measured (no run at %d workers)" % TARGET_WORKERS
        else:
            said = verdict(float(at_target["median_s"]) <= TARGET_SHARE * float(glm["median_s"]) and every_fit)
        lines.append("- %s, %s: trelvic_cv / cv.glmnet (medians) %s; at %d workers ≤ %g with every fit "
                     "certified: %s." % (case[0], VARIANTS.get(case[1], case[1]), ", ".join(ratios),
                                         TARGET_WORKERS, TARGET_SHARE, said))
    return lines


CURVE = """- {problem}, {x}, {lambdas} λ from {first} to {last} (ratio {ratio:.3g}), {folds} folds: mse within
{mse} of cv.glmnet's cvm and its standard error within {se} of cvsd (largest relative differences); λ_min at
index {index_min} (cv.glmnet {index_min_glmnet}), λ_1se at {index_1se} (cv.glmnet {index_1se_glmnet}); glmnet's
fold fits as made again for the judge predict their held-out rows within {apart} of cv.glmnet's own
predictions."""

METHOD = """The problem is the functions benchmark's tall one (`bench/problems.py`, A with a fixed count of Gaussian
entries per row, b from a 5%-sparse truth plus noise of 0.1): A {m}×{n}, {nnz} stored. The grid: {lambdas}
values of λ log-spaced from λ_max down to the value given below, on trelvic_cv's scale (½‖Ax − b‖² + λ‖x‖₁ on all
rows), given to cv.glmnet as λ/M; each fold of n rows then solves that at λ·n/M on both sides. The folds are
trelvic_cv's own for 10 folds, given to both (`'FoldId'`, glmnet's `foldid`). Both without intercept or
standardisation (`intercept = FALSE, standardize = FALSE` for glmnet, `glmnet.control(fdev = 0, devmax = 1)` so
that every fit runs the whole grid), cv.glmnet on one thread. Every fit certified to a relative duality gap ≤
1e-6: trelvic_cv's by their own certificates (`info.path.relgap`, `info.foldRelgap`), its fit on all rows judged
again by `bench/octave/private/certify.m` (the *judged* column); glmnet's fit on all rows and each fold's fit by that
same judge, at the loosest `thresh` of 1e-7, 10^-7.5, … 1e-20 at which all of them pass (cv.glmnet does not
return its fold fits, so they are made again by the same glmnet call on the same rows, and checked against
cv.glmnet's held-out predictions); cv.glmnet's timed runs are at that thresh. Times: the whole call, wall clock,
both sides in the same run, in rounds that time each system once, in an order that turns each round; median
(least–most; every run)."""


def paragraph(text, **fields):
    return " ".join(text.split()).format(**fields)


def curve_lines(curves):
    return [paragraph(CURVE, problem=c["problem"], x=VARIANTS.get(c["variant"], c["variant"]), lambdas=c["lambdas"],
                      first=fmt(c["lambda_first"]), last=fmt(c["lambda_last"]),
                      ratio=float(c["lambda_last"]) / float(c["lambda_first"]), folds=c["folds"],
                      mse=fmt(c["mse_reldiff"]), se=fmt(c["mse_se_reldiff"]), index_min=c["index_min"],
                      index_min_glmnet=c["index_min_glmnet"], index_1se=c["index_1se"],
                      index_1se_glmnet=c["index_1se_glmnet"], apart=fmt(c["refit_apart"])) for c in curves]


def cv_report(rows, curves, run):
    first = rows[0]
    lines = heading("trelvic_cv against cv.glmnet", run) + [
        paragraph(METHOD, m=first["m"], n=first["n"], nnz=first["nnz"], lambdas=run.get("num_lambda", "?")), "",
        "| problem | x | system | s, median (range; runs) | fits certified | largest relative gap | judged |",
        "|---|---|---|---|---:|---:|---:|"]
    for case in cases(rows):
        for r in system_rows(rows, case):
            lines.append("| %s | %s | %s | %s | %s of %s | %s | %s |" % (
                case[0], VARIANTS.get(case[1], case[1]), label(r), times_cell(r), r["certified"], r["fits"],
                "%.4g" % float(r["max_relgap"]), "%.4g" % float(r["judged_relgap"])))
    return lines + ["", "Target:", ""] + ratio_lines(rows) + ["", "The two curves:", ""] + curve_lines(curves)


def cv_block(rows, curves, run):
    return [CV_BLOCK[0], "", block_intro(run, "[`cv.md`](../bench/results/cv.md)"), ""] + \
        ([run["note"], ""] if run.get("note") else []) + ratio_lines(rows) + curve_lines(curves) + ["", CV_BLOCK[1]]


# ---- small: trelvic_path and trelvic_cv on small and medium problems ----

SMALL_BLOCK = ("<!-- small figures: begin -->", "<!-- small figures: end -->")
SMALL_NAMES = {"diabetes": "diabetes", "knex": "KNex"}
TASKS = {"path": "path", "cv": "`trelvic_cv`, 10 folds"}
# The targets, on the medians of one run: the default at most this factor
# of one worker, quiet and beside a busy process per core; paths no slower
# than glmnet; trelvic_cv at most this share of cv.glmnet on this problem.
DEFAULT_OVER_ONE = 1.15
DEFAULT_OVER_ONE_BUSY = 1.3
CV_SHARE = 0.5
CV_PROBLEM = "gen_8000x1200"

SMALL_METHOD = """Problems (`bench/problems.py`): scikit-learn's diabetes data as `load_diabetes` gives it (442×10,
columns centred and of norm 1; b the progression less its mean), a full matrix for both sides; R Matrix's KNex
(`KNex$mm`, 1850×712 sparse, b = `KNex$y`); two generated ones as the functions benchmark draws them (A with a
fixed count of Gaussian entries per row, b from a 5%-sparse truth plus noise of 0.1): 8000×1200 with 30 per row and
60000×6000 with 12 per row. Each a path of {lambdas} values of λ log-spaced from λ_max down to λ_max/1000
(diabetes, KNex: scikit-learn's `lasso_path` default) or λ_max/100 (the generated ones), x free and x ≥ 0, and
`trelvic_cv` with {folds} folds (its own, given to cv.glmnet as `foldid`) on 8000×1200 along the same grid. Ours:
`trelvic_path` and `trelvic_cv` on their defaults but the grid, the bounds and the folds (no `'At'`; `'Threads'`
left out, which is every core, or `'Threads', 1`). glmnet {glmnet} (R, `standardize = FALSE, intercept = FALSE`,
`lower.limits = 0` for x ≥ 0, `glmnet.control(fdev = 0, devmax = 1)`, one thread) at the loosest `thresh` of 1e-7,
10^-7.5, … 1e-20 at which every column passes the judge; cv.glmnet at the loosest at which its fit on all rows and
every fold's fit pass (made again by the same glmnet call, since cv.glmnet does not return them). The judge:
`bench/octave/private/certify.m`, the relative duality gap ≤ 1e-6, on every column of every run of
`trelvic_path` and glmnet and on `trelvic_cv`'s fit on all rows (its fold fits by their own certificates). Times:
the call to its return, wall clock, each timed run right after an untimed call at the grid's first two values
(glmnet's in R, ours in Octave); {rounds} rounds, each timing every system once in an order that turns by one
each round; median (least–most). *workers*: the workers the default's solves ended with (the engine's choice,
at most the {cores} cores)."""

SMALL_QUIET = """The machine as other jobs left it: {runnable} threads runnable at the start of the run (of all the
machine's threads), load averages {load} then."""

SMALL_BUSY = """Beside a busy process per core: {processes} shell loops (`while :; do :; done`, each under `timeout`),
started 5 s before the busy runs and stopped after them ({running} of {processes} still running at their end); load
averages {start} at the start of the busy runs ({runnable_start} threads runnable at that instant), {end} at their
end ({runnable_end}); the same cases, the default and one worker alone, in rounds as above."""


def small_verdict(ok):
    return "met" if ok else "**not met**"


def small_cases(rows):
    seen = []
    for r in rows:
        if (r["task"], r["problem"], r["variant"]) not in seen:
            seen.append((r["task"], r["problem"], r["variant"]))
    return seen


def small_row(rows, case, system, threads):
    return next((r for r in rows if (r["task"], r["problem"], r["variant"]) == case and r["system"] == system
                 and r["threads"] == threads), None)


def small_systems(rows, case):
    """The default, one worker and the peer of a case (None where not run)."""
    ours = "trelvic_path" if case[0] == "path" else "trelvic_cv"
    peer = "glmnet" if case[0] == "path" else "cv.glmnet"
    return small_row(rows, case, ours, "default"), small_row(rows, case, ours, "1"), small_row(rows, case, peer, "1")


def small_problem(r):
    name = SMALL_NAMES.get(r["problem"])
    if name:
        return "%s, %s×%s" % (name, r["m"], r["n"])
    return "%s×%s, %d per row" % (r["m"], r["n"], int(r["nnz"]) // int(r["m"]))


def small_case_label(r):
    return "%s, %s, %s" % (small_problem(r), VARIANTS.get(r["variant"], r["variant"]), TASKS[r["task"]])


def small_time(r):
    if r is None:
        return "—"
    return "%s (%s–%s)" % (fmt(r["median_s"]), fmt(r["min_s"]), fmt(r["max_s"]))


def small_certified(*rs):
    """Every fit of every run of these systems passed the judge."""
    return all(r is not None and r["certified"] == r["fits"] for r in rs)


def certified_cell(*rs):
    missed = ["%s %s: %s of %s" % (r["system"], r["threads"], r["certified"], r["fits"]) for r in rs
              if r is not None and r["certified"] != r["fits"]]
    return "all" if not missed else "**" + "; ".join(missed) + "**"


def over(a, b):
    return float(a["median_s"]) / float(b["median_s"])


def small_quiet_table(rows):
    lines = ["| problem | x | task | default s [workers] | `'Threads', 1` s | glmnet s (thresh) | default / 1 | "
             "default / glmnet | 1 / glmnet | every fit certified |", "|---|---|---|---|---|---|---:|---:|---:|---|"]
    for case in small_cases(rows):
        default, one, peer = small_systems(rows, case)
        first = default or one
        lines.append("| %s | %s | %s | %s [%s] | %s | %s | %s | %s | %s | %s |" % (
            small_problem(first), VARIANTS.get(case[2], case[2]), TASKS[case[0]], small_time(default),
            default["workers_used"] if default else "—", small_time(one),
            "%s, %s" % (small_time(peer), peer["setting"]) if peer else "—",
            "%.2f" % over(default, one) if default and one else "—",
            "%.2f" % over(default, peer) if default and peer else "—",
            "%.2f" % over(one, peer) if one and peer else "—", certified_cell(default, one, peer)))
    return lines


def small_busy_table(rows):
    lines = ["| problem | x | task | default s [workers] | `'Threads', 1` s | default / 1 | every fit certified |",
             "|---|---|---|---|---|---:|---|"]
    for case in small_cases(rows):
        default, one, _ = small_systems(rows, case)
        first = default or one
        lines.append("| %s | %s | %s | %s [%s] | %s | %s | %s |" % (
            small_problem(first), VARIANTS.get(case[2], case[2]), TASKS[case[0]], small_time(default),
            default["workers_used"] if default else "—", small_time(one),
            "%.2f" % over(default, one) if default and one else "—", certified_cell(default, one)))
    return lines


def small_target_rows(quiet, busy):
    """(target, case, measured, verdict) for every row of the targets' table."""
    rows = []

    def against(target, case_rows, a, b, limit, what):
        if a is None or b is None:
            rows.append((target, small_case_label(a or b or case_rows), "not measured", "not measured"))
            return
        ratio = over(a, b)
        ok = ratio <= limit and small_certified(a, b)
        measured = "%.3f (%s s against %s s%s)" % (ratio, fmt(a["median_s"]), fmt(b["median_s"]), what)
        if not small_certified(a, b):
            measured += "; not every fit certified"
        rows.append((target, small_case_label(a), measured, small_verdict(ok)))

    for case in small_cases(quiet):
        default, one, _ = small_systems(quiet, case)
        against("default within %.2f× of one worker" % DEFAULT_OVER_ONE, default, default, one, DEFAULT_OVER_ONE,
                "")
    for case in small_cases(quiet):
        default, _, peer = small_systems(quiet, case)
        if case[0] == "path":
            against("default no slower than glmnet", default, default, peer, 1.0, ", thresh %s" % peer["setting"]
                    if peer else "")
    for case in small_cases(quiet):
        default, _, peer = small_systems(quiet, case)
        if case[0] == "cv" and case[1] == CV_PROBLEM:
            against("`trelvic_cv` on the default at most ½ of cv.glmnet", default, default, peer, CV_SHARE,
                    ", thresh %s" % peer["setting"] if peer else "")
    for case in small_cases(busy):
        default, one, _ = small_systems(busy, case)
        against("beside a busy process per core, default within %.2f× of one worker" % DEFAULT_OVER_ONE_BUSY,
                default, default, one, DEFAULT_OVER_ONE_BUSY, "")
    for case in small_cases(quiet):
        default, _, peer = small_systems(quiet, case)
        if case[0] == "path" and case[1] == "diabetes":
            against("diabetes path no slower than glmnet", default, default, peer, 1.0,
                    ", thresh %s" % peer["setting"] if peer else "")
    return rows


def small_targets_table(targets):
    lines = ["| target | case | measured: ratio of the medians | |", "|---|---|---|---|"]
    lines += ["| %s | %s | %s | %s |" % t for t in targets]
    met = sum(1 for t in targets if t[3] == "met")
    return lines + ["", "%d of %d met, each from this run alone." % (met, len(targets))]


def small_quiet_line(run):
    return paragraph(SMALL_QUIET, runnable=run.get("runnable_before", "?"), load=run.get("load_before", "?"))


def small_busy_line(run):
    return paragraph(SMALL_BUSY, processes=run.get("busy_processes", "?"), running=run.get("busy_running_at_end", "?"),
                     start=run.get("load_busy_start", "?"), end=run.get("load_busy_end", "?"),
                     runnable_start=run.get("runnable_busy_start", "?"), runnable_end=run.get("runnable_busy_end", "?"))


def small_report(quiet, busy, run):
    lines = heading("Small and medium problems: the default 'Threads', one worker and glmnet", run) + [
        paragraph(SMALL_METHOD, lambdas=run.get("num_lambda", "?"), folds=run.get("k_fold", "?"),
                  glmnet=run.get("glmnet", "?"), rounds=run.get("rounds", "?"), cores=run["cores"]), "",
        "## On the machine as it was", "", small_quiet_line(run), ""] + small_quiet_table(quiet) + [
        "", "## Beside a busy process per core", "", small_busy_line(run), ""] + small_busy_table(busy) + [
        "", "## Targets", ""] + small_targets_table(small_target_rows(quiet, busy))
    return lines


def median_cell(r):
    return "%s s" % fmt(r["median_s"]) if r else "—"


def small_summary_table(quiet, busy):
    """One line per case: the three systems' medians, and the two under load."""
    lines = ["| problem | x | task | default | `'Threads', 1` | glmnet | busy: default | busy: `'Threads', 1` |",
             "|---|---|---|---:|---:|---:|---:|---:|"]
    for case in small_cases(quiet):
        default, one, peer = small_systems(quiet, case)
        busy_default, busy_one, _ = small_systems(busy, case)
        first = default or one
        lines.append("| %s | %s | %s | %s |" % (small_problem(first), VARIANTS.get(case[2], case[2]), TASKS[case[0]],
                                                " | ".join(median_cell(r) for r in (default, one, peer, busy_default,
                                                                                    busy_one))))
    return lines


def small_block(quiet, busy, run):
    targets = small_target_rows(quiet, busy)
    lines = [SMALL_BLOCK[0], "", block_intro(run, "[`small.md`](../bench/results/small.md)"), ""]
    lines += ([run["note"], ""] if run.get("note") else [])
    lines += small_summary_table(quiet, busy) + ["", "Medians of %s rounds; busy: beside %s busy processes, load "
                                                  "averages %s at the start of those runs and %s at their end. "
                                                  "Targets:" % (run.get("rounds", "?"), run.get("busy_processes", "?"),
                                                                run.get("load_busy_start", "?"),
                                                                run.get("load_busy_end", "?")), ""]
    for target in dict.fromkeys(t[0] for t in targets):
        mine = [t for t in targets if t[0] == target]
        missed = ["%s (%s)" % (t[1], t[2].split(" ", 1)[0]) for t in mine if t[3] != "met"]
        lines.append("- %s: met on %d of %d%s." % (target, len(mine) - len(missed), len(mine),
                                                   "" if not missed else " (not met: %s)" % "; ".join(missed)))
    return lines + ["", SMALL_BLOCK[1]]


def small_part_report(data, out, run, performance):
    quiet, busy = read(data, "quiet.csv"), read(data, "busy.csv")
    write_md(os.path.join(out, "small.md"), small_report(quiet, busy, run))
    write_csv(os.path.join(out, "small.csv"), quiet + busy, list((quiet or busy)[0].keys()))
    if performance:
        rewrite_block(performance, small_block(quiet, busy, run))


# ---- the parts whose report is what their programs printed ----

TEXT_PARTS = {
    "glmnet": ("glmnet_agreement.md", "The Lasso functions beside glmnet: the same answers", [
        ("agreement.txt", "trelvic_path and glmnet, case by case (bench/octave/private/agreement_part.m)"),
        ("cv_agreement.txt", "trelvic_cv and cv.glmnet with glmnet's folds (bench/octave/private/cv_agreement_part.m)")]),
    "interrupt": ("interrupt_cost.md", "The interrupt check", [
        ("interrupt.txt", "An epoch of a solve without work (three barrier cycles), with the driver's check for a "
                          "pending signal (on the substitute host) and without it (`HOST_WITHOUT_SIGNALS`), in turn, "
                          "three rounds per worker count; each line a median of 9 solves of 5000 epochs, and the "
                          "check alone, ten million times in a row (bench/interrupt_cost.cpp)")]),
    "best_iterate": ("best_iterate_cost.md", "What keeping the best epoch's x costs a Kaczmarz solve", [
        ("best_iterate.txt", "kaczmarz_large and kaczmarz_wide of bench/problems.py, epochs with the keeping and "
                             "without, in turn, and one copy of x alone (bench/best_iterate_cost.cpp)")]),
    "profile": ("path_profile.md", "Where trelvic_path's time goes", [
        ("profile.txt", "sparse_l1_large of bench/problems.py, 30 lambdas down to lambda_max/100, two runs timed, "
                        "then two under the profiler (bench/octave/private/profile_part.m)")]),
}


def text_report(part, data, out, run):
    name, title, blocks = TEXT_PARTS[part]
    lines = heading(title, run)
    for file, caption in blocks:
        with open(os.path.join(data, file)) as f:
            lines += ["## " + caption, "", "```", f.read().rstrip("\n"), "```", ""]
    write_md(os.path.join(out, name), lines)


# ---- the parts' reports ----

def modules_rows(data, name):
    """The rows of one CSV file of every case's folder, in the cases' order."""
    folder = os.path.join(data, "cases")
    return [row for case in CASES if os.path.isdir(os.path.join(folder, case))
            for row in read(os.path.join(folder, case), name)]


def modules_report(data, out, run):
    scaling = modules_rows(data, "modules_scaling.csv")
    references = modules_rows(data, "reference.csv")
    peer_refs = modules_rows(data, "peers_reference.csv")
    curves = modules_rows(data, "modules_curves.csv") + modules_rows(data, "peers_curves.csv")
    rows = accuracy_rows(modules_rows(data, "modules_accuracy.csv"), modules_rows(data, "peers_accuracy.csv"))
    write_csv(os.path.join(out, "scaling.csv"), scaling, list(scaling[0].keys()))
    write_csv(os.path.join(out, "accuracy.csv"), rows,
              ["case", "module", "workers", "module_s", "module_epochs", "peer", "peer_threads", "peer_s",
               "peer_iterations", "peer_over_module"])
    plot_speedup(scaling, os.path.join(out, "speedup.png"))
    plot_convergence(curves, references, os.path.join(out, "convergence.png"))

    dependent_add = read(data, "dependent_add.csv")
    add_ns = float(dependent_add[0]["ns"]) if dependent_add else 0.0
    md = heading("The modules: phases, limits and time to accuracy", run)
    md += [limits_line(read(data, "stream.csv")), "", transfer_line(read(data, "line_transfer.csv")), ""]
    if add_ns:
        md += ["One step of a chain of dependent multiply-adds, s = s + a*x from the L1 cache: %.3f ns." % add_ns, ""]
    md += scaling_section(scaling) + [""] + targets_section(scaling, add_ns) + [""]
    md += accuracy_section(rows, peer_refs) + [""]
    md += dorvel_solve_section(read(data, "dorvel_solve.csv")) + [""]
    md += ["![speed-up](speedup.png)", "", "![convergence](convergence.png)"]
    write_md(os.path.join(out, "modules.md"), md)
    guidance = heading("Measurements behind the performance guidance", run)
    guidance += huge_pages_section(data) + [""] + dense_rows_line(data)
    write_md(os.path.join(out, "guidance.md"), guidance)


def functions_report(data, out, run, performance):
    sparse, qp = read(data, "sparse.csv"), read(data, "qp.csv")
    md = heading("The user-level functions against their peers", run) + functions_settings(run)
    md += sparse_section(sparse, run) + [""] + qp_section(qp)
    write_md(os.path.join(out, "functions.md"), md)
    if performance:
        rewrite_block(performance, functions_block(sparse, qp, run))


def cv_part_report(data, out, run, performance):
    rows, curves = read(data, "cv.csv"), read(data, "curves.csv")
    write_md(os.path.join(out, "cv.md"), cv_report(rows, curves, run))
    if performance:
        rewrite_block(performance, cv_block(rows, curves, run))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("part", choices=["modules", "functions", "cv", "small"] + sorted(TEXT_PARTS))
    parser.add_argument("--data", required=True, help="the part's data folder, with its run.txt")
    parser.add_argument("--out", required=True, help="where the report goes")
    parser.add_argument("--performance", help="docs/performance.md, whose figures block of the part to rewrite")
    args = parser.parse_args()
    run = read_run(args.data)
    if args.part == "modules":
        modules_report(args.data, args.out, run)
    elif args.part == "functions":
        functions_report(args.data, args.out, run, args.performance)
    elif args.part == "cv":
        cv_part_report(args.data, args.out, run, args.performance)
    elif args.part == "small":
        small_part_report(args.data, args.out, run, args.performance)
    else:
        text_report(args.part, args.data, args.out, run)


if __name__ == "__main__":
    main()
