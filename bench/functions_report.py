#!/usr/bin/env python3
"""Writes the section of benchmarks.md on the user-level functions from the
CSV files of one run of bench/functions.sh (in place of the section an
earlier run wrote, or at the end of the file), every ratio from that run,
each target said met or missed; with --performance, also the figures block
of docs/performance.md (between its two marker lines)."""
import argparse
import csv
import os
import statistics

HEADING = "## The user-level functions against their peers"
BEGIN, END = "<!-- functions figures: begin -->", "<!-- functions figures: end -->"
VARIANTS = (("free", "x free"), ("nonneg", "x ≥ 0"))
SPARSE_ORDER = ("tall", "wide", "large")
# The targets for the sparse functions: their time at most this share of
# glmnet's (1 worker: no slower; 8 workers: half, a quarter on the large one).
SPARSE_TARGETS = {1: {"tall": 1.0, "wide": 1.0, "large": 1.0}, 8: {"tall": 0.5, "wide": 0.5, "large": 0.25}}
QP_SPEEDUP_AT_8 = 1.5  # over FISTA at 8 threads, p >= 8000
BOXES = {"box": "[−1, 1]", "nonneg": "[0, ∞)"}


def read(data, name):
    path = os.path.join(data, name)
    if not os.path.exists(path):
        return []
    with open(path) as f:
        return list(csv.DictReader(f))


def read_machine(data):
    with open(os.path.join(data, "machine.txt")) as f:
        return dict(line.rstrip("\n").split("=", 1) for line in f if "=" in line)


def fmt(value, digits=3):
    v = float(value)
    return "%.0f" % v if abs(v) >= 10 ** digits else ("%." + str(digits) + "g") % v


def verdict(ok):
    return "met" if ok else "**missed**"


def find(rows, **keys):
    return next((r for r in rows if all(r[k] == v for k, v in keys.items())), None)


def certified(r):
    return r["certified"] == r["lambdas"]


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


def sparse_section(rows, machine):
    lambdas = machine["num_lambda"]
    lines = ["### trelvic_path and trelvic_lasso against glmnet and scikit-learn", "",
             "Problems (functions_problems.py): A with a fixed count of Gaussian entries per row, b from a 5%%-sparse "
             "truth plus noise of 0.1. The path: %s values of lambda log-spaced from lambda_max down to "
             "lambda_max/100 (tall, large) or lambda_max/20 (wide), the same grid for every system (`'Lambda'` for "
             "trelvic_path, lambda/M for the peers, whose loss is 1/M of ours); trelvic_lasso and glmnet also at "
             "lambda_max/20 alone. Every column of every system certified afterwards by the same code "
             "(bench/functions_certify.m: the relative duality gap of trelvic_lasso's help) to at most 1e-6. "
             "glmnet %s (R, `standardize = FALSE, intercept = FALSE`, `lower.limits = 0` for x ≥ 0, "
             "`glmnet.control(fdev = 0, devmax = 1)` so that it runs the whole grid) at the loosest `thresh` of "
             "1e-7, 10^-7.5, … 1e-20 that gets every column certified; scikit-learn %s `lasso_path` at the loosest "
             "tol of the same half-decade steps from tol·‖b‖² = 1e-6 times glmnet's last objective down. Both on one thread. Times: "
             "the call to its return (input checks included; A' given as `'At'`), best of the runs in brackets. "
             "Ratio: glmnet's time over ours, above 1 ours is faster."
             % (lambdas, machine.get("glmnet", "?"), machine.get("sklearn", "?")), "",
             "| problem | x | task | glmnet s (thresh) | `lasso_path` s (tol) | ours at 1 / 8 / 15 workers, s | "
             "glmnet / ours at 1 / 8 / 15 |", "|---|---|---|---:|---:|---|---|"]
    problems = [p for p in SPARSE_ORDER if any(r["problem"] == p for r in rows)]
    for problem in problems:
        first = find(rows, problem=problem)
        for variant, label in VARIANTS:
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
            for variant, label in VARIANTS:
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
    lines = ["### trelvic_qp against FISTA and scikit-learn's Gram coordinate descent", "",
             "Problems (functions_problems.py): family W, Q = G'G/p + 0.01·I with G square Gaussian; family F, a "
             "factor model Q = BB' + D with 20 factors, D scaled to a condition number of about 1e6; c Gaussian. "
             "Lambda 0 and 0.1·max|c|, boxes [−1, 1] and [0, Inf). Every system from zero to the relative "
             "fixed-point residual of trelvic_qp's help, max|x − clamp(soft(x − g/diag(Q), Lambda/diag(Q)))| / "
             "max(1, max|x|) ≤ 1e-8, g = Qx − c, each result checked afterwards by the same code "
             "(bench/functions_certify.m). FISTA: accelerated proximal gradient with gradient restart in NumPy "
             "(step 1/L, L from Lanczos, counted in its time; one product with Q an iteration), stopped on that "
             "residual, OpenBLAS at 1 and 8 threads. Gram CD: scikit-learn's `enet_coordinate_descent_gram` (what "
             "`Lasso(precompute=Gram, positive=True)` runs) on one thread, `positive=True`, at the loosest tol that "
             "gets there (its epoch count at Lambda 0, where its gap cannot close); it cannot take the box "
             "[−1, 1]. Times: best of the runs in brackets; setting in the cell. Ratio: peer time over ours, "
             "above 1 ours is faster.", "",
             "| Q | Lambda / max\\|c\\| | box | ours at 1 / 8 workers, s (epochs) | FISTA 1 / 8 threads, s | "
             "Gram CD s | FISTA1 / ours1 | Gram / ours1 | FISTA8 / ours8 |",
             "|---|---:|---|---|---|---:|---:|---:|---:|"]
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
        lines.append("| %s | %s | %s | %s | %s | %s | %s | %s | %s |" % (
            case[0], case[1], BOXES[case[2]],
            " / ".join("%s [%s]" % (time_cell(r), r["iterations"]) for _, r in sorted(mine.items())) or "not run",
            " / ".join("%s [%s]" % (time_cell(r), r["iterations"]) for _, r in sorted(fista.items())) or "—",
            "%s [%s], %s" % (time_cell(gram), gram["iterations"], gram["setting"]) if gram else "—",
            ratio(fista.get(1), mine.get(1)), ratio(gram, mine.get(1)), ratio(fista.get(8), mine.get(8))))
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


def header(machine):
    side = machine.get("side", "both")
    lines = [HEADING, "",
             "Made by `bench/functions.sh` (the last step of `make bench`; `make bench-functions` runs it alone) on "
             "%s, %s cores, in %s s: one-minute load average %s before it, %s after it (its own threads included). "
             "A system's runs of one case stop repeating once they have taken %s s; a peer run gives up after %s s; "
             "trelvic_qp stops at %s epochs." % (
                 machine["date"], machine["cores"], machine.get("elapsed_s", "?"), machine.get("load_before", "?"),
                 machine.get("load_after", "?"), machine["budget_s"], machine["limit_s"], machine["qp_max_epochs"]), ""]
    if machine.get("note"):
        lines += [machine["note"], ""]
    if side == "peers":
        lines += ["**The peers' side alone**: the functions were not run, so there are no ratios and no verdicts "
                  "here; the functions' figures and the targets come from a run of both sides.", ""]
    elif side == "ours":
        lines += ["**The functions' side alone**: no peer was run.", ""]
    return lines


def performance_block(sparse, qp, machine):
    """The figures of docs/performance.md: the target lines of this run."""
    lines = [BEGIN, "",
             "From the run of %s (`bench/functions.sh`, side: %s; tables in "
             "[`benchmarks.md`](../bench/results/benchmarks.md#the-user-level-functions-against-their-peers)):" % (
                 machine["date"], machine.get("side", "both")), ""]
    if machine.get("note"):
        lines += [machine["note"], ""]
    if machine.get("side") == "peers":
        lines += ["The peers' side alone, so no ratios and no verdicts; the peers' best times (s):", ""]
        lines += peer_lines(sparse, qp)
    else:
        problems = [p for p in SPARSE_ORDER if any(r["problem"] == p for r in sparse)]
        lines += [line for line in sparse_targets(sparse, problems) if line.startswith("- ")]
        lines += [line for line in qp_targets(qp, sorted({qp_case(r) for r in qp})) if line.startswith("- ")]
    return lines + ["", END]


def peer_lines(sparse, qp):
    lines = []
    for problem in [p for p in SPARSE_ORDER if any(r["problem"] == p for r in sparse)]:
        cells = []
        for variant, label in VARIANTS:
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


def replace_block(text, block):
    """The block in place of the one between its marker lines (its first and
    last lines) in text, or at its end."""
    begin, end = block[0], block[-1]
    if begin in text and end in text:
        return text[:text.index(begin)] + "\n".join(block) + text[text.index(end) + len(end):]
    return text.rstrip("\n") + "\n\n" + "\n".join(block) + "\n"


def rewrite_block(path, block):
    """The file at path with its block replaced (replace_block)."""
    with open(path) as f:
        text = f.read()
    with open(path, "w") as f:
        f.write(replace_block(text, block))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--data", default="bench/results/data/functions")
    parser.add_argument("--md", default="bench/results/benchmarks.md")
    parser.add_argument("--performance", help="docs/performance.md, whose figures block to rewrite")
    args = parser.parse_args()
    machine = read_machine(args.data)
    sparse, qp = read(args.data, "sparse.csv"), read(args.data, "qp.csv")
    section = header(machine) + sparse_section(sparse, machine) + [""] + qp_section(qp) + [""]
    text = open(args.md).read() if os.path.exists(args.md) else ""
    if HEADING in text:
        text = text[:text.index(HEADING)]
    with open(args.md, "w") as f:
        f.write(text.rstrip("\n") + ("\n\n" if text else "") + "\n".join(section))
    if args.performance:
        rewrite_block(args.performance, performance_block(sparse, qp, machine))


if __name__ == "__main__":
    main()
