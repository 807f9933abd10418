## m_dorvel called from Octave: the same results as on the substitute host,
## the errors as an Octave user sees them, the output shapes, the random
## sequence across calls, and convergence with several workers.

%!function [At, b] = small_problem (m, n, seed)
%!  rand ("state", seed);
%!  randn ("state", seed);
%!  A = sprandn (m, n, 0.3) + speye (m, n);
%!  At = A';
%!  b = A * randn (n, 1);
%!endfunction

%!function message = raised_by (nlhs, inputs)
%!  message = "";
%!  outputs = cell (1, nlhs);
%!  try
%!    evalc ("[outputs{:}] = m_dorvel (inputs{:});");
%!  catch err
%!    message = err.message;
%!  end_try_catch
%!endfunction

## One worker on a fresh module: every call of the sequence, those that raise
## included, gives the same bits, console text and error on both hosts. A
## starting point of another shape means zeros, silently.
%!test
%! [At, b] = small_problem (30, 12, 1);
%! N = rows (At);
%! calls = [call_of(2, 1, At, b, [], 1, 4, 0), ...
%!          call_of(2, 1, At, b, 0.5, 0.8, 3, 0), ...
%!          call_of(2, 1, At, b, (1:N) / N, 1.2, 3, 0), ...
%!          call_of(2, 1, At, b, ((1:N) / N)', 1, 200, 1e-6 * sumsq (b)), ...
%!          call_of(2, 1, At, b, ones(N + 1, 1), 1, 2, 0), ...
%!          call_of(2, 1, At, b, ones(N, 2), 1, 2, 0), ...
%!          call_of(1, 1, At, b, [], 1, 2, 0), ...
%!          call_of(2, 1, At, b, [], 1, 0, 0), ...
%!          call_of(2, rows (b) + 1, At, b, [], 1, 2, 0), ...
%!          call_of(2, 1, At, b, [], 1, 2), ...
%!          call_of(2, 1, At, b, [], 1, 3, 0)];
%! r = assert_hosts_agree ("m_dorvel", calls);
%! assert ([r.raised], logical ([0 0 0 0 0 0 1 1 1 1 0]));

## Successive calls continue one random sequence; clearing the module
## restarts it, so the first solve comes back bit for bit.
%!test
%! [At, b] = small_problem (30, 12, 2);
%! args = {1, At, b, [], 1, 2, 0};
%! clear m_dorvel
%! [first, ~] = evalc_outputs (@m_dorvel, args{:});
%! [second, ~] = evalc_outputs (@m_dorvel, args{:});
%! assert (! isequal (first, second));
%! clear m_dorvel
%! [again, ~] = evalc_outputs (@m_dorvel, args{:});
%! assert (typecast (again, "uint64"), typecast (first, "uint64"));
%! [again, ~] = evalc_outputs (@m_dorvel, args{:});
%! assert (typecast (again, "uint64"), typecast (second, "uint64"));

## What an Octave user sees for each refusal: the module's name before the
## text, no identifier, and nothing printed before an input check refuses.
%!test
%! [At, b] = small_problem (6, 4, 3);
%! ok = {1, At, b, [], 1, 3, 0};
%! with = @(k, v) [ok(1:k-1), {v}, ok(k+1:end)];
%! cases = {
%!   2, ok(1:6),               "MATLAB:dorvel: 7 inputs required."
%!   1, ok(1:6),               "MATLAB:dorvel: 7 inputs required."
%!   2, [ok, {0}],             "MATLAB:dorvel: 7 inputs required."
%!   1, ok,                    "MATLAB:dorvel: 2 outputs required."
%!   3, ok,                    "MATLAB:dorvel: 2 outputs required."
%!   2, with(6, 0),            "MATLAB:error in computing."
%!   2, with(1, 7),            "MATLAB:error in computing."
%!   2, with(1, 0),            "MATLAB:dorvel: input 1 (nThread) must be at least 1."
%!   2, with(6, Inf),          "MATLAB:dorvel: input 6 (maxEpoch) must be a whole count: not NaN, not infinite, not negative, below 2^64."
%!   2, with(2, full(At)),     "MATLAB:dorvel: input 2 (At) must be a real sparse double matrix."
%!   2, with(3, b(1:5)),       "MATLAB:dorvel: input 3 (b) must have at least 6 elements."
%!   2, with(4, "x"),          "MATLAB:dorvel: input 4 (x0) must be a real full double array."
%!   2, with(5, []),           "MATLAB:dorvel: input 5 (stepsize) must not be empty."
%!   2, with(7, int32(0)),     "MATLAB:dorvel: input 7 (minResidual) must be a real full double array."
%! };
%! for k = 1:rows (cases)
%!   assert (raised_by (cases{k, 1}, cases{k, 2}), ["m_dorvel: " cases{k, 3}]);
%! endfor
%! try
%!   x = m_dorvel (ok{:});
%! catch err
%!   assert (err.identifier, "");
%!   assert (lasterr (), "m_dorvel: MATLAB:dorvel: 2 outputs required.");
%! end_try_catch
%! printed = evalc ("try, [x, r] = m_dorvel (ok{1:2}, b(1:5), ok{4:end}); catch, end");
%! assert (printed, "");
%! printed = evalc ("try, [x, r] = m_dorvel (ok{1:5}, 0, 0); catch, end");
%! assert (regexp (printed, "^\nnThread=1, M=6, N=4, stepsize=1.000000, maxEpoch=0, minResidual=0.000000\n", "once"), 1);
%! assert (regexp (printed, "\nfinish\n$", "once") > 0);
%! printed = evalc ("try, [x, r] = m_dorvel (7, ok{2:end}); catch, end");
%! assert (! isempty (strfind (printed, "nThread(7) should be no greater than M(6)")));

## Shapes: a column solution from any starting point, a history of the epochs
## run, a fractional worker count truncated.
%!test
%! [At, b] = small_problem (20, 8, 4);
%! N = rows (At);
%! [x, r] = evalc_outputs (@m_dorvel, 1, At, b, ones(1, N), 1, 5, 0);
%! assert (size (x), [N 1]);
%! assert (size (r), [5 1]);
%! assert (r(end), sumsq (At' * x - b), 1e-12 * sumsq (b));
%! minResidual = r(2);
%! [x, r] = evalc_outputs (@m_dorvel, 1, At, b, ones(1, N), 1, 10.9, minResidual);
%! assert (rows (r) <= 10 && columns (r) == 1);
%! assert (r(end) <= minResidual || rows (r) == 10);
%! assert (all (r(1:end-1) > minResidual));
%! printed = evalc ("[x, r] = m_dorvel (2.9, At, b, [], 1, 2, 0);");
%! assert (! isempty (strfind (printed, "\n2 threads are solving the problem ...\n")));
%! assert (size (x), [N 1]);

## Several workers on an overdetermined consistent sparse system: the solution
## of Octave's backslash is reached.
%!test
%! rand ("state", 5);
%! randn ("state", 5);
%! M = 4000;  N = 1000;
%! A = sprandn (M, N, 0.005) + speye (M, N);
%! b = A * randn (N, 1);
%! best = A \ b;
%! [x, r] = evalc_outputs (@m_dorvel, 4, A', b, [], 1, 500, 1e-20 * sumsq (b));
%! assert (r(end) <= 1e-20 * sumsq (b) || rows (r) == 500);
%! assert (norm (x - best) <= 1e-8 * norm (best));
%! assert (r(end), sumsq (A * x - b), 1e-6 * sumsq (b) + 1e-12);

## A maxEpoch far beyond what memory could hold a history of, with an early
## stop: the solve runs as with a small one, its history the epochs run.
%!test
%! [At, b] = small_problem (30, 12, 6);
%! calls = [call_of(2, 1, At, b, [], 1, 2^59, 1e-3 * sumsq (b)), call_of(2, 1, At, b, [], 1, 2^59, Inf)];
%! r = assert_hosts_agree ("m_dorvel", calls);
%! assert ([r.raised], [false false]);
