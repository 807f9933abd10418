#!/usr/bin/env python3
"""Writes bench/results/cv.md from the CSV files of one run of bench/cv.sh
(trelvic_cv against cv.glmnet), every ratio from that run and the target
said met or missed; with --performance, also the figures block of
docs/performance.md (between its two marker lines). A line note=... in the
run's machine.txt, written there by hand, is said in both."""
import argparse
import csv
import os

from functions_report import read_machine, rewrite_block

BEGIN, END = "<!-- cv figures: begin -->", "<!-- cv figures: end -->"
VARIANTS = {"free": "x free", "nonneg": "x ≥ 0"}
TARGET_WORKERS = 8
TARGET_SHARE = 0.5  # trelvic_cv at 8 workers, at most this share of cv.glmnet's time


def read(data, name):
    with open(os.path.join(data, name)) as f:
        return list(csv.DictReader(f))


def load_of(uptime):
    """The three load averages of an uptime line."""
    return uptime.rsplit("load average:", 1)[-1].strip() if uptime else "?"


def fmt(value):
    v = float(value)
    return "%.0f" % v if abs(v) >= 1000 else "%.3g" % v


def cases(rows):
    seen = []
    for r in rows:
        if (r["problem"], r["variant"]) not in seen:
            seen.append((r["problem"], r["variant"]))
    return seen


def system_rows(rows, case):
    return [r for r in rows if (r["problem"], r["variant"]) == case]


def certified(r):
    return r["certified"] == r["fits"]


def label(r):
    if r["system"] == "cv.glmnet":
        return "cv.glmnet, thresh %s" % r["setting"]
    return "trelvic_cv, %s worker%s" % (r["threads"], "" if r["threads"] == "1" else "s")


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
        ratios = ["%s worker%s %.2f" % (r["threads"], "" if r["threads"] == "1" else "s",
                                        float(r["median_s"]) / float(glm["median_s"])) for r in ours]
        at_target = next((r for r in ours if int(r["threads"]) == TARGET_WORKERS), None)
        every_fit = all(certified(r) for r in mine)
        if at_target is None:
            verdict = "not measured (no run at %d workers)" % TARGET_WORKERS
        else:
            ok = float(at_target["median_s"]) <= TARGET_SHARE * float(glm["median_s"]) and every_fit
            verdict = "met" if ok else "**missed**"
        lines.append("- %s, %s: trelvic_cv / cv.glmnet (medians) %s; at %d workers ≤ %g with every fit "
                     "certified: %s." % (case[0], VARIANTS.get(case[1], case[1]), ", ".join(ratios),
                                         TARGET_WORKERS, TARGET_SHARE, verdict))
    return lines


CURVE = """- {problem}, {x}, {lambdas} λ from {first} to {last} (ratio {ratio:.3g}), {folds} folds: mse within
{mse} of cv.glmnet's cvm and its standard error within {se} of cvsd (largest relative differences); λ_min at
index {index_min} (cv.glmnet {index_min_glmnet}), λ_1se at {index_1se} (cv.glmnet {index_1se_glmnet}); glmnet's
fold fits as made again for the judge predict their held-out rows within {apart} of cv.glmnet's own
predictions."""

HEADER = """Made by `bench/cv.sh` (a step of `make bench`) on {date}, {cores} cores ({model}), in {elapsed} s; GNU
Octave {octave}, R {R}, glmnet {glmnet}. Load averages (1, 5, 15 minutes) before the run: {before}; after it:
{after} (its own threads included)."""

METHOD = """The problem is the functions benchmark's (`bench/functions_problems.py`, A with a fixed count of Gaussian
entries per row, b from a 5%-sparse truth plus noise of 0.1): A {m}×{n}, {nnz} stored. The grid: {lambdas}
values of λ log-spaced from λ_max down to the value given below, on trelvic_cv's scale (½‖Ax − b‖² + λ‖x‖₁ on all
rows), given to cv.glmnet as λ/M; each fold of n rows then solves that at λ·n/M on both sides. The folds are
trelvic_cv's own for 10 folds, given to both (`'FoldId'`, glmnet's `foldid`). Both without intercept or
standardisation (`intercept = FALSE, standardize = FALSE` for glmnet, `glmnet.control(fdev = 0, devmax = 1)` so
that every fit runs the whole grid), cv.glmnet on one thread. Every fit certified to a relative duality gap ≤
1e-6: trelvic_cv's by their own certificates (`info.path.relgap`, `info.foldRelgap`), its fit on all rows judged
again by `bench/functions_certify.m` (the *judged* column); glmnet's fit on all rows and each fold's fit by that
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


def report(rows, curves, machine):
    first = rows[0]
    lines = ["# trelvic_cv against cv.glmnet", "",
             paragraph(HEADER, date=machine["date"], cores=machine["cores"], model=machine.get("model", "?"),
                       elapsed=machine.get("elapsed_s", "?"), octave=machine.get("octave", "?"),
                       R=machine.get("R", "?"), glmnet=machine.get("glmnet", "?"),
                       before=load_of(machine.get("uptime_before")), after=load_of(machine.get("uptime_after"))), "",
             *([machine["note"], ""] if machine.get("note") else []),
             paragraph(METHOD, m=first["m"], n=first["n"], nnz=first["nnz"], lambdas=machine.get("num_lambda", "?")),
             "", "| problem | x | system | s, median (range; runs) | fits certified | largest relative gap | judged |",
             "|---|---|---|---|---:|---:|---:|"]
    for case in cases(rows):
        for r in system_rows(rows, case):
            lines.append("| %s | %s | %s | %s | %s of %s | %s | %s |" % (
                case[0], VARIANTS.get(case[1], case[1]), label(r), times_cell(r), r["certified"], r["fits"],
                "%.4g" % float(r["max_relgap"]), "%.4g" % float(r["judged_relgap"])))
    return lines + ["", "Target:", ""] + ratio_lines(rows) + ["", "The two curves:", ""] + curve_lines(curves) + [""]


def performance_block(rows, curves, machine):
    return [BEGIN, "",
            "From the run of %s (`bench/cv.sh`; table in [`cv.md`](../bench/results/cv.md)), load "
            "averages %s before it and %s after it:" % (machine["date"], load_of(machine.get("uptime_before")),
                                                        load_of(machine.get("uptime_after"))), ""] + \
        ([machine["note"], ""] if machine.get("note") else []) + ratio_lines(rows) + curve_lines(curves) + ["", END]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--data", default="bench/results/data/cv")
    parser.add_argument("--md", default="bench/results/cv.md")
    parser.add_argument("--performance", help="docs/performance.md, whose figures block to rewrite")
    args = parser.parse_args()
    machine = read_machine(args.data)
    rows, curves = read(args.data, "cv.csv"), read(args.data, "curves.csv")
    with open(args.md, "w") as f:
        f.write("\n".join(report(rows, curves, machine)))
    if args.performance:
        rewrite_block(args.performance, performance_block(rows, curves, machine))


if __name__ == "__main__":
    main()
