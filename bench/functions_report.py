#!/usr/bin/env python3
"""Writes the section of benchmarks.md on the user-level functions from the
CSV files of one run of bench/functions.sh, in place of the section an
earlier run wrote (or at the end of the file)."""
import argparse
import csv
import os
import statistics

HEADING = "## The user-level functions against their peers"
PATH_TOL = 1e-6
OVERHEAD_TARGET = 1.25
VARIANTS = {"free": "x free (`Lasso`)", "nonneg": "x >= 0 (`'Lower', 0`; `positive=True`)"}


def read(data, name):
    with open(os.path.join(data, name)) as f:
        return list(csv.DictReader(f))


def read_machine(data):
    with open(os.path.join(data, "machine.txt")) as f:
        return dict(line.rstrip("\n").split("=", 1) for line in f if "=" in line)


def fmt(value, digits=3):
    v = float(value)
    return "%.0f" % v if abs(v) >= 10 ** digits else ("%." + str(digits) + "g") % v


def median_of(rows, key):
    return statistics.median(float(r[key]) for r in rows)


def speed_verdict(ours, peers):
    """Against the goal: faster than the peer at 8 workers."""
    parts = []
    for variant in VARIANTS:
        loop = next(p for p in peers if p["variant"] == variant and p["solver"].startswith("Lasso"))
        at8 = next((r for r in ours if r["variant"] == variant and r["workers"] == "8"), None)
        if at8 is not None:
            ratio = float(loop["time_s"]) / float(at8["time_s"])
            parts.append("%s: %s (%.2f×)" % (VARIANTS[variant], "faster" if ratio > 1 else "**slower**", ratio))
    return "At 8 workers, against the `Lasso` loop (goal: faster): " + "; ".join(parts) + "."


def profile_line(profile):
    r = profile[0]
    total, module, checks = float(r["time_s"]), float(r["module_s"]), float(r["checks_s"])
    return ("Where trelvic_path's time goes (one more run of the free path at %s workers, under Octave's "
            "profiler: %s s): the module's epochs on the working sets %.0f%%, the checks (`m_lasso_gap` and `m_check_pair`, on "
            "the working set and on the whole problem) %.0f%%, the rest %.0f%%: Octave code on one thread "
            "(the input checks, and for every working set its column subset of A, the transpose of that, the "
            "logical masks)." % (r["workers"], fmt(total), 100 * module / total, 100 * checks / total,
                         100 * (total - module - checks) / total))


def path_section(ours, peers, columns, profile, machine):
    m, n = machine["problems"].split(",")[0].split("x")
    lambdas = ours[0]["lambdas"]
    lines = ["### trelvic_path against scikit-learn", "",
             "A %s×%s, 10 Gaussian entries per row, b from a 5%%-sparse truth plus noise (the construction of "
             "the module benchmark's sparse problems, drawn by NumPy: functions_problems.py); %s values of lambda "
             "log-spaced from lambda_max down to lambda_max/100 (trelvic_path's own grid, `'NumLambda', %s, "
             "'LambdaMinRatio', 0.01`, handed to the peer), each column held to a relative duality gap "
             "(P - D)/P <= %g. The peer: scikit-learn's `Lasso(warm_start=True)` looped over the grid "
             "(alpha = lambda/M), which is what `lasso_path` does but with a tolerance per lambda: it stops when "
             "its gap is below tol·‖b‖², so tol_k = %g·P_k/‖b‖², with trelvic_path's own column (within the "
             "tolerance of the optimum) standing in for the optimum P_k; and `lasso_path` itself, which takes one "
             "tol, given the smallest tol_k. Both on one thread (they have no other). Times from the call to its "
             "return, the function's input checks and the transpose probe included (A' given as `'At'`); one run "
             "each. Ratio: peer time over trelvic_path's, above 1 trelvic_path is faster."
             % (m, n, lambdas, lambdas, PATH_TOL, PATH_TOL), "",
             "| path | workers | trelvic_path s (epochs) | `Lasso` loop s | loop / ours | `lasso_path` s | "
             "`lasso_path` / ours |", "|---|---:|---:|---:|---:|---:|---:|"]
    for variant in VARIANTS:
        loop = next(p for p in peers if p["variant"] == variant and p["solver"].startswith("Lasso"))
        plain = next(p for p in peers if p["variant"] == variant and p["solver"] == "lasso_path")
        for r in (r for r in ours if r["variant"] == variant):
            t = float(r["time_s"])
            lines.append("| %s | %s | %s (%s) | %s | %.2f | %s | %.2f |" % (
                VARIANTS[variant], r["workers"], fmt(t), r["epochs"], fmt(loop["time_s"]),
                float(loop["time_s"]) / t, fmt(plain["time_s"]), float(plain["time_s"]) / t))
    lines += ["", speed_verdict(ours, peers), "", profile_line(profile)]
    lines += ["", "Agreement, column by column (the `Lasso` loop against trelvic_path's one-worker run; every "
              "gap recomputed by the same NumPy code from each side's x: the dual at the scaled residual of "
              "trelvic_lasso's help):", "",
              "| path | columns certified: ours / loop / `lasso_path` | largest relgap: ours / loop / `lasso_path` | "
              "largest \\|P_loop − P_ours\\| / P_ours | columns whose supports differ | largest \\|x_loop − "
              "x_ours\\| |", "|---|---|---|---:|---:|---:|"]
    for variant in VARIANTS:
        cols = [c for c in columns if c["variant"] == variant]
        loop = next(p for p in peers if p["variant"] == variant and p["solver"].startswith("Lasso"))
        plain = next(p for p in peers if p["variant"] == variant and p["solver"] == "lasso_path")
        certified = sum(1 for c in cols if float(c["relgap_ours"]) <= PATH_TOL)
        lines.append("| %s | %d / %s / %s of %d | %.2g / %s / %s | %.2g | %d | %.2g |" % (
            VARIANTS[variant], certified, loop["certified"], plain["certified"], len(cols),
            max(float(c["relgap_ours"]) for c in cols), fmt(loop["max_relgap"], 2), fmt(plain["max_relgap"], 2),
            max(abs(float(c["primal_peer_minus_ours_rel"])) for c in cols),
            sum(1 for c in cols if int(c["support_differs"]) > 0),
            max(float(c["max_abs_x_diff"]) for c in cols)))
    lines += ["", "Per column (lambda as a fraction of lambda_max; df: non-zeros; relgap by the NumPy code):", "",
              "| path | k | lambda / lambda_max | df ours | df loop | supports differ at | relgap ours | "
              "relgap loop | (P_loop − P_ours) / P_ours |", "|---|---:|---:|---:|---:|---:|---:|---:|---:|"]
    for c in columns:
        lines.append("| %s | %s | %s | %s | %s | %s | %s | %s | %s |" % (
            c["variant"], c["k"], fmt(c["lambda_over_max"]), c["df_ours"], c["df_peer"], c["support_differs"],
            c["relgap_ours"], c["relgap_peer"], c["primal_peer_minus_ours_rel"]))
    return lines


def lasso_section(lasso, checks):
    workers = lasso[0]["workers"]
    ratios = [float(r["lasso_s"]) / float(r["bare_s"]) for r in lasso]
    ratio = statistics.median(ratios)
    check = median_of([c for c in checks if c["what"] == "check"], "time_s")
    one = median_of([c for c in checks if c["what"] == "bare_1"], "time_s")
    five = median_of([c for c in checks if c["what"] == "bare_5"], "time_s")
    epoch = (five - one) / 4
    lines = ["### trelvic_lasso's overhead", "",
             "The same A and b, lambda = 0.1·max|A'b|, %s workers, A' given as `'At'`: `trelvic_lasso` to a "
             "relative gap of 1e-6 from zero, then the bare module (`m_sp_trelvic`, console captured as the "
             "function captures it) from zero with minObj set to the objective the function ended at (plus 1e-14 of "
             "it: the function ends within rounding of the optimum, where the module's own evaluation of the "
             "objective, summed in another order, may stay a few units of rounding above), in alternating pairs "
             "(%d). *checks s*: the function's input checks, before its solve starts." % (
                 workers, len(lasso)), "",
             "| pair | trelvic_lasso s (epochs) | of which checks s | relgap | bare module s (epochs) | "
             "ours / bare |", "|---:|---:|---:|---:|---:|---:|"]
    for r, q in zip(lasso, ratios):
        lines.append("| %s | %s (%s) | %s | %s | %s (%s%s) | %.2f |" % (
            r["repeat"], fmt(r["lasso_s"]), r["lasso_epochs"], fmt(float(r["lasso_s"]) - float(r["lasso_solve_s"])),
            r["relgap"], fmt(r["bare_s"]), r["bare_epochs"], "" if r["bare_reached"] == "1" else ", not reached", q))
    lines += ["", "Median ratio %.2f against the target of at most %.2f×: %s." % (
        ratio, OVERHEAD_TARGET, "met" if ratio <= OVERHEAD_TARGET else "**missed**"), "",
        "One check (`m_lasso_gap` on the whole problem, %s threads) takes %s ms, against %s ms for one epoch of the "
        "bare module (the fifth-minus-first of runs of 5 and 1 epochs from zero; a 1-epoch call, set-up included, "
        "%s ms): a check costs %.2f of an epoch. Medians of %d." % (
            workers, fmt(1e3 * check), fmt(1e3 * epoch), fmt(1e3 * one), check / epoch,
            sum(1 for c in checks if c["what"] == "check"))]
    return lines


def qp_cell(rows, mine_s):
    """The peer's median time and iterations, and the ratio; where a run of
    it ended on its own before the residual was met, its time to that end,
    a lower bound on what it would need."""
    time_s = statistics.median(float(r["time_s"]) for r in rows)
    iterations = int(statistics.median(int(r["iterations"]) for r in rows))
    failed = [r for r in rows if r["reached"] != "1"]
    if not failed:
        return "%s (%d)" % (fmt(time_s), iterations), "%.2f" % (time_s / mine_s)
    return ("ended on its own before the residual in %d of %d runs (no lower objective in floating point), "
            "at %.1e at best, after %s s (%d)"
            % (len(failed), len(rows), min(float(r["residual"]) for r in failed), fmt(time_s), iterations),
            "> %.2f" % (time_s / mine_s))


def qp_section(ours, peers):
    lines = ["### trelvic_qp against L-BFGS-B and proximal gradient", "",
             "The dense benchmark's construction, Q = G'G/p + 0.1·I with G square Gaussian, c Gaussian, bounds "
             "[-1, 1], drawn by NumPy (functions_problems.py). Every solver from zero to the fixed-point residual "
             "of trelvic_qp's help, max|x − clamp(soft(x − g/diag(Q), Lambda/diag(Q)))| <= 1e-8·max(1, max|x|), "
             "g = Qx − c, evaluated at the solver's own iterate (the peers' by the same NumPy code, from the "
             "gradient they hold). Lambda = 0: SciPy's L-BFGS-B, its own stopping tests off, stopped by a "
             "callback; with ftol = 0 it still ends when an iteration no longer lowers the objective in floating "
             "point, which near the optimum changes by less than its rounding. Lambda = 0.01: accelerated "
             "proximal gradient in NumPy (step 1/L with L from Lanczos, counted in its time; gradient-based "
             "restart; one product with Q per iteration). The peers with "
             "OpenBLAS held to the same thread count (threadpoolctl). Times from the call to its return, median "
             "of the repeats; trelvic_qp's include its input checks (symmetry, finiteness). Ratio: peer over "
             "trelvic_qp, above 1 trelvic_qp is faster. *objective*: (F_peer − F_ours)/|F_ours|. *bare*: "
             "`m_trelvic` from zero for as many epochs as trelvic_qp ran, in one call, the same threads: "
             "what the function's checks and its calls of the module in runs of epochs cost.", "",
             "| p | Lambda | threads | trelvic_qp s (epochs) | bare s | peer | peer s (iterations) | peer / ours | "
             "objective |", "|---:|---:|---:|---:|---:|---|---:|---:|---:|"]
    keys = sorted({(int(r["p"]), float(r["lambda"]), int(r["workers"])) for r in ours})
    for p, lam, t in keys:
        mine = [r for r in ours if int(r["p"]) == p and float(r["lambda"]) == lam and int(r["workers"]) == t]
        theirs = [r for r in peers if int(r["p"]) == p and float(r["lambda"]) == lam and int(r["threads"]) == t]
        mine_s = median_of(mine, "time_s")
        cell, ratio = qp_cell(theirs, mine_s)
        objective = ""
        hit = [r for r in theirs if r["objective"]]
        if hit:
            objective = "%.1e" % ((float(hit[0]["objective"]) - float(mine[0]["objective"])) /
                                  abs(float(mine[0]["objective"])))
        lines.append("| %d | %g | %d | %s (%d) | %s | %s | %s | %s | %s |" % (
            p, lam, t, fmt(mine_s), int(statistics.median(int(r["epochs"]) for r in mine)),
            fmt(median_of(mine, "bare_s")), theirs[0]["solver"], cell, ratio, objective))
    return lines


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--data", default="bench/results/data/functions")
    parser.add_argument("--md", default="bench/results/benchmarks.md")
    args = parser.parse_args()
    machine = read_machine(args.data)
    section = [HEADING, "",
               "Made by `bench/functions.sh` (the last step of `make bench`; `make bench-functions` runs it "
               "alone) on %s, %s cores: one-minute load average %s before it, %s after it (its own threads "
               "included)." % (machine["date"], machine["cores"], machine["load_before"], machine["load_after"]), ""]
    section += path_section(read(args.data, "ours_path.csv"), read(args.data, "peers_path.csv"),
                            read(args.data, "path_columns.csv"), read(args.data, "ours_path_profile.csv"),
                            machine) + [""]
    section += lasso_section(read(args.data, "ours_lasso.csv"), read(args.data, "ours_check.csv")) + [""]
    section += qp_section(read(args.data, "ours_qp.csv"), read(args.data, "peers_qp.csv")) + [""]

    text = open(args.md).read() if os.path.exists(args.md) else ""
    if HEADING in text:
        text = text[:text.index(HEADING)]
    with open(args.md, "w") as f:
        f.write(text.rstrip("\n") + ("\n\n" if text else "") + "\n".join(section))


if __name__ == "__main__":
    main()
