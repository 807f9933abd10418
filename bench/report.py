#!/usr/bin/env python3
"""Turns the CSV files of one benchmark run (trelvic_bench and peers.py) into
the committed results: benchmarks.md, scaling.csv, accuracy.csv,
speedup.png and convergence.png."""
import argparse
import csv
import os
import statistics

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

CASES = ["sparse_l1", "sparse_l1_nonneg", "dense_qp_2000", "dense_qp_4000", "kaczmarz"]
TITLES = {
    "sparse_l1": "sparse L1 LS, 20000x5000",
    "sparse_l1_nonneg": "sparse L1 LS, x >= 0",
    "dense_qp_2000": "dense QP, p = 2000",
    "dense_qp_4000": "dense QP, p = 4000",
    "kaczmarz": "Kaczmarz, 200000x20000",
}
MODULES = {"sparse_l1": "m_sp_trelvic", "sparse_l1_nonneg": "m_sp_trelvic", "dense_qp_2000": "m_trelvic",
           "dense_qp_4000": "m_trelvic", "kaczmarz": "m_dorvel"}
SPEEDUP_TARGET = {"sparse_l1": 5.0, "sparse_l1_nonneg": 5.0, "dense_qp_2000": 6.0, "dense_qp_4000": 6.0,
                  "kaczmarz": 6.0}
GAP_TARGET_PCT = 10.0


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
    return ("%." + str(digits) + "g") % float(value)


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


def scaling_section(scaling, triad):
    lines = ["## Per-epoch phases and speed-up", "",
             "Median over the epochs of %s, first epoch of each solve left out. *sweep*: begin line to second "
             "line; *share*: second line to done line; *gap*: done line to the next begin line (the workers' "
             "shuffle, then the first barrier). *all*: every load and store the loops make, cached or not; "
             "*matrix*: the matrix arrays alone; both per second, against the triad with as many threads." % "the runs",
             "",
             "| case | workers | epoch ms | speed-up | sweep ms | share ms | gap ms | gap % | all GB/s | "
             "matrix GB/s | triad GB/s | matrix / triad |",
             "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"]
    for case in CASES:
        for r in (r for r in scaling if r["case"] == case):
            lines.append("| %s | %s | %s | %.2f | %s | %s | %s | %.1f | %.1f | %.1f | %.1f | %.0f%% |" % (
                case, r["workers"], fmt(r["epoch_ms"]), float(r["speedup"]), fmt(r["sweep_ms"]),
                fmt(r["share_ms"]), fmt(r["gap_ms"]), float(r["gap_pct"]), float(r["all_GBps"]),
                float(r["matrix_GBps"]), float(r["triad_GBps"]),
                100.0 * float(r["matrix_GBps"]) / float(r["triad_GBps"])))
    return lines


def targets_section(scaling):
    lines = ["## Targets at 8 workers", "",
             "| case | speed-up | target | gap % of epoch | target |", "|---|---:|---:|---:|---:|"]
    for case in CASES:
        row = next((r for r in scaling if r["case"] == case and r["workers"] == "8"), None)
        if row is None:
            continue
        s, g = float(row["speedup"]), float(row["gap_pct"])
        lines.append("| %s | %.2f | >= %.0f %s | %.1f | < %.0f %s |" % (
            case, s, SPEEDUP_TARGET[case], "met" if s >= SPEEDUP_TARGET[case] else "**missed**", g,
            GAP_TARGET_PCT, "met" if g < GAP_TARGET_PCT else "**missed**"))
    return lines


def accuracy_rows(modules, peers):
    """One row per case: module times at 1 and 8 workers, the peer's time and
    the ratios peer / module (above 1: the module is faster)."""
    rows = []
    for case in CASES:
        m = {r["workers"]: r for r in modules if r["case"] == case}
        for p in (p for p in peers if p["case"] == case):
            row = {"case": case, "module": MODULES[case], "peer": p["solver"], "peer_threads": p["workers"],
                   "peer_s": p["time_s"], "peer_iterations": p["epochs"]}
            for w in ("1", "8"):
                mod = m.get(w)
                row["module_%s_s" % w] = mod["time_s"] if mod and mod["reached"] == "1" else ""
                row["module_%s_epochs" % w] = mod["epochs"] if mod else ""
                ok = mod and mod["reached"] == "1" and p["reached"] == "1"
                row["peer_over_module_%s" % w] = "%.3f" % (float(p["time_s"]) / float(mod["time_s"])) if ok else ""
            rows.append(row)
    return rows


def accuracy_section(rows, references):
    lines = ["## Time to accuracy", "",
             "From a zero start to a relative objective gap of 1e-6 (L1 problems) or 1e-9 (QP) against the "
             "reference optimum of a long run, or to a relative squared residual of 1e-8 (system). Module times "
             "include the set-up of the solve (norms, threads, first shuffle). Ratio: peer time over module time; "
             "above 1 the module is faster.", "",
             "| case | module 1 worker s (epochs) | module 8 workers s (epochs) | peer | peer s (iterations) | "
             "peer / module 1 | peer / module 8 |",
             "|---|---:|---:|---|---:|---:|---:|"]
    for r in rows:
        lines.append("| %s | %s (%s) | %s (%s) | %s, %s thread(s) | %s (%s) | %s | %s |" % (
            r["case"], fmt(r["module_1_s"]) if r["module_1_s"] else "not reached", r["module_1_epochs"],
            fmt(r["module_8_s"]) if r["module_8_s"] else "not reached", r["module_8_epochs"], r["peer"],
            r["peer_threads"], fmt(r["peer_s"]) if r["peer_s"] else "not reached", r["peer_iterations"],
            r["peer_over_module_1"], r["peer_over_module_8"]))
    if references:
        lines += ["", "Reference optima (long runs of the module at 8 workers) against the peers' own long "
                  "runs: " + "; ".join("%s %s %s" % (r["case"], r["solver"], r["relative_difference"])
                                       for r in references) + " (relative difference)."]
    return lines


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
    fig, axes = plt.subplots(2, 3, figsize=(11, 6.5))
    for ax, case in zip(axes.flat, CASES):
        series = {}
        for r in (r for r in curves if r["case"] == case):
            label = MODULES[case] + ", %s worker(s)" % r["workers"] if r["solver"] == "module" else r["solver"]
            series.setdefault(label, []).append((float(r["time_s"]), max(float(r["accuracy"]), 1e-16)))
        for label, points in series.items():  # in the order of the run: growing effort
            ax.plot([t for t, _ in points], [a for _, a in points], marker=".", label=label)
        if case in tolerance:
            ax.axhline(tolerance[case], color="grey", linestyle=":")
        ax.set_xscale("log")
        ax.set_yscale("log")
        ax.set_title(TITLES[case], fontsize=9)
        ax.set_xlabel("seconds")
        ax.set_ylabel("relative squared residual" if case == "kaczmarz" else "relative objective gap")
        ax.grid(alpha=0.3)
        ax.legend(fontsize=7)
    axes.flat[-1].axis("off")
    fig.tight_layout()
    fig.savefig(path, dpi=80)
    plt.close(fig)


def write_csv(path, rows, header):
    with open(path, "w", newline="") as f:
        w = csv.DictWriter(f, fieldnames=header, extrasaction="ignore")
        w.writeheader()
        w.writerows(rows)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--data", default="bench/results/data")
    parser.add_argument("--out", default="bench/results")
    args = parser.parse_args()

    scaling = read(args.data, "modules_scaling.csv")
    triad = read(args.data, "stream.csv")
    transfers = read(args.data, "line_transfer.csv")
    references = read(args.data, "reference.csv")
    modules = read(args.data, "modules_accuracy.csv")
    peers = read(args.data, "peers_accuracy.csv")
    peer_refs = read(args.data, "peers_reference.csv")
    curves = read(args.data, "modules_curves.csv") + read(args.data, "peers_curves.csv")
    machine = read_machine(args.data)

    rows = accuracy_rows(modules, peers)
    write_csv(os.path.join(args.out, "scaling.csv"), scaling, list(scaling[0].keys()))
    write_csv(os.path.join(args.out, "accuracy.csv"), rows,
              ["case", "module", "module_1_s", "module_1_epochs", "module_8_s", "module_8_epochs", "peer",
               "peer_threads", "peer_s", "peer_iterations", "peer_over_module_1", "peer_over_module_8"])
    plot_speedup(scaling, os.path.join(args.out, "speedup.png"))
    plot_convergence(curves, references, os.path.join(args.out, "convergence.png"))

    md = ["# Benchmarks", "",
          "Made by `make bench` on %s: %s, %s cores, %s memory; one-minute load average %s before the run "
          "(%s after it, the run's own threads included); %s." % (
              machine.get("date", "?"), machine.get("model", "?"), machine.get("cores", "?"),
              machine.get("memory", "?"), machine.get("load_before", "?"), machine.get("load_after", "?"),
              machine.get("software", "")),
          "",
          "Memory bandwidth, triad a = b + s*c over arrays far larger than the last-level cache: " +
          ", ".join("%s threads %.1f GB/s" % (r["threads"], float(r["GBps"])) for r in triad) + ".", "",
          transfer_line(transfers), ""]
    md += scaling_section(scaling, triad) + [""] + targets_section(scaling) + [""]
    md += accuracy_section(rows, peer_refs) + [""]
    md += ["![speed-up](speedup.png)", "", "![convergence](convergence.png)", ""]
    with open(os.path.join(args.out, "benchmarks.md"), "w") as f:
        f.write("\n".join(md))


if __name__ == "__main__":
    main()
