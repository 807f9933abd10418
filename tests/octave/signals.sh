#!/usr/bin/env bash
# Signals sent to GNU Octave while a module solves a problem that would run
# for hours (tests/octave/long_problem.m), as a user or the system sends them:
#   - SIGINT to an --eval run of each module, after its third epoch line:
#     Octave ends with status 1 within two more epochs.
#   - SIGTERM and SIGHUP: Octave saves its workspace to octave-workspace
#     (in the folder it runs in) and ends.
#   - SIGUSR1 and SIGCHLD, which Octave only takes note of, each sent while
#     Octave is stopped inside a solve: the solve runs to its end and gives
#     the same bits as the same solve without them.
#   - ten SIGINTs in one interactive Octave: each returns to the prompt with
#     the workspace intact, threads and memory stay where they were, and a
#     whole solve runs afterwards; the same, three times, for trelvic_cv's
#     fits side by side on threads of their own.
#   - Ctrl-C typed into Octave in a terminal (tmux) during each module.
#   - SIGINT to an --eval run of the functions over the modules.
# Each Octave runs in a scratch folder with a scratch HOME, under a shell of
# its own that writes Octave's pid into the folder, waits for it and then
# writes its exit status there. This script never waits for a pid: bash
# forgets the status of a child that has ended once one of its later children
# gets the same pid, and on a busy machine pids come round again quickly.
# Nor does it signal a pid once that shell has reaped its Octave, when the pid
# may be another process's. Every wait is for a line of output or for that
# status, with a deadline far above what it needs, so a loaded machine makes
# the test slower, not flaky. The epochs after a signal are those whose lines
# Octave writes after it was sent: the lines seen are counted just after
# kill, and a Ctrl-C typed into a terminal is echoed there as "^C" in order
# with Octave's output, so the epochs after it are those after the echo.
#
# Usage: signals.sh OCTAVE TOOLBOX_DIR TEST_DIR
set -uo pipefail

octave=$1
toolbox=$2
testdir=$3
options=(--no-gui --no-window-system --norc --no-history -q)
path_command="addpath('$toolbox', '$testdir');"
deadline_seconds=300

# Every allocation from 128 kB up gets its own mapping, returned when freed:
# memory freed inside Octave's heap (the problem's temporaries) would
# otherwise hide a leaked work block, which would land in it.
export GLIBC_TUNABLES=glibc.malloc.mmap_threshold=131072

scratch=$(mktemp -d)
export HOME=$scratch/home
mkdir -p "$HOME"
started=()  # the folders of the Octaves started here
cleanup() {
    local dir
    for dir in "${started[@]}"; do
        signal_octave KILL "$dir"
        await_end "$dir"
    done
    [ -S "$scratch/tmux/socket" ] && tmux -S "$scratch/tmux/socket" kill-server 2>/dev/null
    rm -rf "$scratch"
}
trap cleanup EXIT
# Ended by a signal (ctest's timeout among them), the script still cleans up.
trap 'exit 2' INT TERM HUP

passed=0
failed=0
check() {  # check DESCRIPTION COMMAND...
    local what=$1
    shift
    if "$@"; then
        passed=$((passed + 1))
        echo "ok: $what"
    else
        failed=$((failed + 1))
        echo "FAILED: $what"
    fi
}

# Whether the Octave of folder $1 has ended: its shell writes the status (in
# one write) once it has reaped it.
ended() { [ -s "$1/status" ]; }
runs() { ! ended "$1"; }

# Sends signal $1 to the Octave of folder $2 unless it has ended: until its
# shell has reaped it, and so before the status, its pid is its own.
signal_octave() {
    ended "$2" || kill "-$1" "$(<"$2/pid")" 2>/dev/null
}

# Waits for the Octave of folder $1 to end; false past the deadline.
await_end() {
    local end=$((SECONDS + deadline_seconds))
    until ended "$1"; do
        [ $SECONDS -ge $end ] && return 1
        sleep 0.05
    done
}

# The lines of file $1 holding $2; 0 while the file does not exist yet.
lines() {
    local count
    count=$(grep -c -- "$2" "$1" 2>/dev/null)
    echo "${count:-0}"
}

# Waits until file $1 has at least $2 lines holding $3, while the command
# $4... says Octave runs; a failed check if they never come.
wait_lines() {
    local file=$1 count=$2 pattern=$3
    shift 3
    local end=$((SECONDS + deadline_seconds))
    while [ "$(lines "$file" "$pattern")" -lt "$count" ]; do
        if ! "$@" || [ $SECONDS -ge $end ]; then
            check "$count lines with '$pattern' in $file" false
            tail -n 20 "$file"
            return 1
        fi
        sleep 0.02
    done
}

# Waits for the Octave of folder $1 to end and sets `status`; kills it past
# the deadline.
wait_exit() {
    await_end "$1" || { signal_octave KILL "$1"; await_end "$1"; }
    status=$(cat "$1/status" 2>/dev/null)
}

# Starts Octave in folder $1, reading file $2, with output to $1/out and
# arguments $3..., under a shell that writes its pid and then its exit
# status into the folder; sets pid.
start_octave() {
    local dir=$1 input=$2
    shift 2
    mkdir -p "$dir"
    # Made here, not by the background shell, so that the first wait for a
    # line never finds it missing.
    : >"$dir/out"
    (
        cd "$dir" || exit 1
        "$octave" "${options[@]}" "$@" <"$input" >"$dir/out" 2>&1 &
        echo "$!" >"$dir/pid"
        wait "$!"
        echo "$?" >"$dir/status"
    ) &
    started+=("$dir")
    local end=$((SECONDS + deadline_seconds))
    until [ -s "$dir/pid" ] || [ $SECONDS -ge $end ]; do sleep 0.02; done
    pid=$(cat "$dir/pid" 2>/dev/null)
}

# The call of a module on its long problem, with the problem held inside
# the call so that the workspace holds only what the user defined.
long_call() { echo "keep = 42; [x, h] = feval('$1', long_problem('$1'){:}); disp('not reached');"; }

# Signal $1 to an --eval run of module $2 after its third epoch line.
stop_by_signal() {
    local signal=$1 module=$2 dir=$scratch/$1-$2
    start_octave "$dir" /dev/null --eval "$path_command $(long_call "$module")"
    wait_lines "$dir/out" 3 "done: " runs "$dir" || return 1
    local seen
    signal_octave "$signal" "$dir"
    seen=$(lines "$dir/out" "done: ")
    wait_exit "$dir"
    local final
    final=$(lines "$dir/out" "done: ")
    check "$module, SIG$signal: status 1 (was $status)" test "$status" -eq 1
    check "$module, SIG$signal: at most two more epochs ($seen epochs seen, $final run)" test "$final" -le $((seen + 2))
    check "$module, SIG$signal: the statement after the call does not run" test "$(lines "$dir/out" "not reached")" -eq 0
}

workspace_saved() {
    local dir=$scratch/$1-m_dorvel
    [ -f "$dir/octave-workspace" ] &&
        (cd "$dir" && "$octave" "${options[@]}" --eval "load('octave-workspace'); exit(!(keep == 42))")
}

for module in m_dorvel m_sp_trelvic m_trelvic; do stop_by_signal INT "$module"; done
for signal in TERM HUP; do
    stop_by_signal "$signal" m_dorvel
    check "SIG$signal saves octave-workspace, with the variables defined before" workspace_saved "$signal"
done

# SIGINT to an --eval run of a function over a module, after its third line
# of progress: status 1, and neither its final line nor the next statement.
function_call() {
    case $1 in
        trelvic_lasso) echo "args = long_problem('m_sp_trelvic'); [x, info] = trelvic_lasso(args{2}, args{4}, 0.1, 'At', args{3}, 'Tol', 0, 'MaxEpochs', 1e5, 'Threads', 1, 'Display', 'iter');" ;;
        trelvic_qp) echo "args = long_problem('m_trelvic'); [x, info] = trelvic_qp(args{2}, args{3}, 'Lambda', 0.01, 'Tol', 0, 'MaxEpochs', 1e5, 'Threads', 1, 'Display', 'iter');" ;;
    esac
}
stop_function_by_signal() {
    local name=$1 dir=$scratch/INT-$1
    start_octave "$dir" /dev/null --eval "$path_command $(function_call "$name") disp('not reached');"
    wait_lines "$dir/out" 3 "$name: epoch" runs "$dir" || return 1
    signal_octave INT "$dir"
    wait_exit "$dir"
    check "$name, SIGINT: status 1 (was $status)" test "$status" -eq 1
    check "$name, SIGINT: no final line, and the statement after the call does not run" \
        test "$(lines "$dir/out" " after \|not reached")" -eq 0
}
for name in trelvic_lasso trelvic_qp; do stop_function_by_signal "$name"; done

# Whether every thread of process $1 is stopped.
all_stopped() {
    local task state
    for task in /proc/"$1"/task/*; do
        state=$(sed 's/.*) //' "$task/stat" 2>/dev/null | cut -d' ' -f1)
        [ -z "$state" ] || [ "$state" = T ] || [ "$state" = t ] || return 1
    done
}

# Signal $1 to the Octave of folder $2 while it is stopped (SIGSTOP), with
# fewer than $3 epoch lines written: stopped, it writes no more, so fewer
# lines than its solves write mean that it is inside one. The signal stays
# pending until Octave goes on (SIGCONT), inside the solve.
signal_inside_solve() {
    local signal=$1 dir=$2 below=$3 written
    signal_octave STOP "$dir"
    local end=$((SECONDS + deadline_seconds))
    until ! runs "$dir" || all_stopped "$pid" || [ $SECONDS -ge $end ]; do sleep 0.02; done
    written=$(lines "$dir/out" "done: ")
    check "SIG$signal sent inside the solve (Octave stopped at $written of $below epoch lines)" \
        test "$written" -lt "$below"
    signal_octave "$signal" "$dir"
    signal_octave CONT "$dir"
}

# SIGUSR1 after the third epoch line of the second of two identical solves,
# SIGCHLD after the sixth: both solves give the same bits.
noted_signals() {
    local dir=$scratch/noted epochs=40
    start_octave "$dir" /dev/null --eval "$path_command
        args = long_problem('m_dorvel'); args{end - 1} = $epochs;
        [x0, h0] = m_dorvel(args{:});
        clear m_dorvel; disp('second solve');
        [x1, h1] = m_dorvel(args{:});
        bits = @(v) typecast(v(:), 'uint64');
        same = numel(h1) == $epochs && isequal(bits(x0), bits(x1)) && isequal(bits(h0), bits(h1));
        printf('same bits: %d\n', same); exit(!same);"
    wait_lines "$dir/out" 1 "second solve" runs "$dir" || return 1
    wait_lines "$dir/out" $((epochs + 3)) "done: " runs "$dir" && signal_inside_solve USR1 "$dir" $((2 * epochs))
    wait_lines "$dir/out" $((epochs + 6)) "done: " runs "$dir" && signal_inside_solve CHLD "$dir" $((2 * epochs))
    wait_exit "$dir"
    check "SIGUSR1, SIGCHLD: the solve runs to its end, status 0 (was $status)" test "$status" -eq 0
    check "SIGUSR1, SIGCHLD: the same bits as without them" test "$(lines "$dir/out" "same bits: 1")" -eq 1
    check "SIGUSR1 was taken note of during the solve" test "$(lines "$dir/out" "ignoring signal")" -ge 1
}
noted_signals

# The threads of process $1, read again until they are down to $2 or the
# deadline has passed: a joined worker can be listed for a moment while its
# exit ends, longer on a loaded machine.
threads_once_settled() {
    local threads end=$((SECONDS + deadline_seconds))
    while threads=$(ls "/proc/$1/task" | wc -l) && [ "$threads" -gt "$2" ] && [ $SECONDS -lt $end ]; do
        sleep 0.1
    done
    echo "$threads"
}

# Ten interrupts in one interactive Octave, which reads its commands from a
# pipe; each is sent after three epoch lines of a call.
ten_interrupts() {
    local dir=$scratch/ten out=$scratch/ten/out
    mkdir -p "$dir"
    mkfifo "$dir/commands"
    # Opened for reading and writing, so that neither end waits for the other.
    local commands
    exec {commands}<>"$dir/commands"
    start_octave "$dir" "$dir/commands" -i
    send() { printf '%s\n' "$1" >&"$commands"; }

    send "$path_command more off; keep = 42; args = long_problem('m_dorvel'); disp('ready-0');"
    wait_lines "$out" 1 "ready-0" runs "$dir" || return 1
    local threads0 memory0 threads memory memory1 seen done_lines
    threads0=$(ls "/proc/$pid/task" | wc -l)
    memory0=$(awk '/^VmRSS/ {print $2}' "/proc/$pid/status")
    for i in $(seq 1 10); do
        done_lines=$(lines "$out" "done: ")
        send "[x, h] = m_dorvel(args{:});"
        wait_lines "$out" $((done_lines + 3)) "done: " runs "$dir" || return 1
        signal_octave INT "$dir"
        seen=$(lines "$out" "done: ")
        send "printf('back-%d keep=%d\n', $i, keep);"
        wait_lines "$out" 1 "back-$i keep=42" runs "$dir" || return 1
        threads=$(threads_once_settled "$pid" "$threads0")
        memory=$(awk '/^VmRSS/ {print $2}' "/proc/$pid/status")
        [ "$i" -eq 1 ] && memory1=$memory
        echo "interrupt $i: $(($(lines "$out" "done: ") - done_lines)) epochs, $threads threads, $memory kB resident"
        check "interrupt $i: at most two more epochs" test "$(lines "$out" "done: ")" -le $((seen + 2))
        check "interrupt $i: threads as before the first call ($threads0)" test "$threads" -eq "$threads0"
    done
    # A work block left behind would add 6.4 MB a call, x and the history 1 MB.
    check "memory after ten interrupts within 4 MB of after the first ($memory1 kB then, $memory kB now; $memory0 kB before)" \
        test $((memory - memory1)) -lt 4096
    send "[x, h] = m_dorvel(args{1:5}, 3, -Inf); printf('whole-%d\n', numel(h));"
    wait_lines "$out" 1 "whole-3" runs "$dir" || return 1
    send "exit(0)"
    exec {commands}>&-
    wait_exit "$dir"
    check "after ten interrupts a whole solve runs and Octave exits with 0 (was $status)" test "$status" -eq 0
}
ten_interrupts

# Waits until the Octave of folder $1 has at least $2 threads; a failed
# check if it never has.
wait_threads() {
    local end=$((SECONDS + deadline_seconds))
    while [ "$(ls "/proc/$(<"$1/pid")/task" 2>/dev/null | wc -l)" -lt "$2" ]; do
        if ! runs "$1" || [ $SECONDS -ge $end ]; then
            check "the Octave of $1 reaches $2 threads" false
            return 1
        fi
        sleep 0.02
    done
}

# SIGINT to an interactive Octave while trelvic_cv's fits run side by side,
# each on a thread of its own (fits that would run for hours, 'Tol' 0), sent
# once those threads are seen: back at the prompt with the workspace intact
# and the threads as before, three times; then a whole trelvic_cv runs.
folds_side_by_side() {
    local dir=$scratch/folds out=$scratch/folds/out
    mkdir -p "$dir"
    mkfifo "$dir/commands"
    local commands
    exec {commands}<>"$dir/commands"
    start_octave "$dir" "$dir/commands" -i
    send() { printf '%s\n' "$1" >&"$commands"; }

    send "$path_command more off; keep = 42; rand('state', 1); randn('state', 1);
          A = sprandn(4000, 800, 0.01) + speye(4000, 800); b = randn(4000, 1); disp('ready-0');"
    wait_lines "$out" 1 "ready-0" runs "$dir" || return 1
    local threads0 threads i
    threads0=$(ls "/proc/$pid/task" | wc -l)
    for i in 1 2 3; do
        send "[x, info] = trelvic_cv(A, b, 'Tol', 0, 'MaxEpochs', 1e6, 'Threads', 4, 'NumLambda', 20); disp('not reached');"
        wait_threads "$dir" $((threads0 + 4)) || return 1
        signal_octave INT "$dir"
        send "printf('back-%d keep=%d\n', $i, keep);"
        wait_lines "$out" 1 "back-$i keep=42" runs "$dir" || return 1
        threads=$(threads_once_settled "$pid" "$threads0")
        check "trelvic_cv, fits side by side, interrupt $i: back at the prompt, threads as before ($threads0; $threads)" \
            test "$threads" -eq "$threads0"
    done
    check "trelvic_cv, fits side by side: no interrupted call returned" test "$(lines "$out" "not reached")" -eq 0
    send "[x, info] = trelvic_cv(A, b, 'Threads', 4, 'NumLambda', 5, 'Display', 'off'); printf('whole-%d\n', numel(info.lambda));"
    wait_lines "$out" 1 "whole-5" runs "$dir" || return 1
    send "exit(0)"
    exec {commands}>&-
    wait_exit "$dir"
    check "trelvic_cv after three interrupts runs whole and Octave exits with 0 (was $status)" test "$status" -eq 0
}
folds_side_by_side

# The epochs begun after the last "^C" in file $1, the terminal's echo of a
# Ctrl-C: the terminal sends SIGINT as it echoes it, in order with what Octave
# writes, so this counts what ran after the signal however late the pane's
# output reached the file.
epochs_after_last_ctrl_c() {
    local text
    text=$(cat "$1")
    grep -o "done: " <<<"${text##*"^C"}" | wc -l
}

# Ctrl-C typed into an interactive Octave in a terminal (a tmux pane, on a
# server of its own), during a call of each module: Octave is back at its
# prompt within two epochs, with the workspace intact, and the module then
# solves to its end.
ctrl_c_in_a_terminal() {
    local dir=$scratch/tmux out=$scratch/tmux/out
    mkdir -p "$dir"
    : >"$out"
    tmux_() { tmux -S "$dir/socket" "$@"; }
    # The session ends when the pane's Octave does.
    pane_runs() { tmux_ has-session -t octave 2>/dev/null; }
    tmux_ new-session -d -s octave -x 200 -y 50 "cd '$dir' && exec '$octave' ${options[*]}"
    tmux_ pipe-pane -t octave -o "cat >>'$out'"
    type_line() { tmux_ send-keys -t octave -l "$1" && tmux_ send-keys -t octave Enter; }

    type_line "$path_command more off; keep = 42; disp('ready-0');"
    wait_lines "$out" 1 "ready-0" pane_runs || return 1
    local module after done_lines typed=0
    for module in m_dorvel m_sp_trelvic m_trelvic; do
        done_lines=$(lines "$out" "done: ")
        type_line "args = long_problem('$module'); [x, h] = feval('$module', args{:});"
        wait_lines "$out" $((done_lines + 3)) "done: " pane_runs || return 1
        tmux_ send-keys -t octave C-c
        typed=$((typed + 1))
        type_line "printf('back-%s keep=%d\n', '$module', keep);"
        wait_lines "$out" 1 "back-$module keep=42" pane_runs || return 1
        after=$(epochs_after_last_ctrl_c "$out")
        check "Ctrl-C in a terminal, $module: echoed as ^C ($(grep -o '\^C' "$out" | wc -l) of $typed)" \
            test "$(grep -o '\^C' "$out" | wc -l)" -eq "$typed"
        check "Ctrl-C in a terminal, $module: back at the prompt within two epochs ($after after the ^C), workspace intact" \
            test "$after" -le 2
        type_line "args{end - 1} = 3; [x, h] = feval('$module', args{:}); printf('whole-%s-%d\n', '$module', numel(h));"
        wait_lines "$out" 1 "whole-$module-3" pane_runs || return 1
        check "Ctrl-C in a terminal, $module: the next call solves to its end" true
    done
    type_line "exit(0)"
    local end=$((SECONDS + deadline_seconds))
    while pane_runs && [ $SECONDS -lt $end ]; do sleep 0.05; done
    check "Ctrl-C in a terminal: Octave exits when asked" test "$(pane_runs && echo running)" = ""
    tmux_ kill-server 2>/dev/null
}
ctrl_c_in_a_terminal

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ] && [ "$passed" -gt 0 ]
