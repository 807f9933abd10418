## m_sp_trelvic called from Octave: the same results as on the substitute
## host, the errors as an Octave user sees them, the output shapes, the random
## sequence across calls, and convergence with several workers.

%!function [A, b] = small_problem (m, n, seed)
%!  rand ("state", seed);
%!  randn ("state", seed);
%!  A = sprandn (m, n, 0.3) + speye (m, n);
%!  b = randn (m, 1);
%!endfunction

%!function message = raised_by (inputs)
%!  message = "";
%!  try
%!    evalc ("m_sp_trelvic (inputs{:});");
%!  catch err
%!    message = err.message;
%!  end_try_catch
%!endfunction

## One worker on a fresh module: every call of the sequence, those that raise
## included, gives the same bits, console text and error on both hosts.
%!test
%! [A, b] = small_problem (30, 12, 1);
%! N = columns (A);
%! F0 = 0.5 * sumsq (b);
%! calls = [call_of(2, 1, A, A', b, 0, 0, [], [], [], 4, 0), ...
%!          call_of(2, 1, A, A', b, 7, 0.2, 0.5, zeros(N, 1), ones(1, N), 3, 0), ...
%!          call_of(2, 1, A, A', b, 0, 0.05, (1:N) / N, zeros(0, N), zeros(N, 0), 3, 0), ...
%!          call_of(2, 1, A, A', b, 0, 0, ((1:N) / N)', -ones(N, 1), [], 50, 0.3 * F0), ...
%!          call_of(1, 1, A, A', b, 0, 0, [], [], [], 2, 0), ...
%!          call_of(1, 1, A, A', b, 0, 0, ones(2, 2), [], [], 2, 0), ...
%!          call_of(2, 1, A, A', b, 0, 0, [], [], [], 0, 0), ...
%!          call_of(2, N + 1, A, A', b, 0, 0, [], [], [], 2, 0), ...
%!          call_of(2, 1, A, A', b, 0, 0, [], [], [], 2), ...
%!          call_of(2, 1, A, A', b, 0, 0.1, [], zeros(N, 1), [], 3, 0)];
%! r = assert_hosts_agree ("m_sp_trelvic", calls);
%! assert ([r.raised], logical ([0 0 0 0 0 1 1 1 1 0]));

## Successive calls continue one random sequence; clearing the module
## restarts it, so the first solve comes back bit for bit.
%!test
%! [A, b] = small_problem (30, 12, 2);
%! args = {1, A, A', b, 0, 0, [], [], [], 2, 0};
%! clear m_sp_trelvic
%! first = evalc_outputs (@m_sp_trelvic, args{:});
%! second = evalc_outputs (@m_sp_trelvic, args{:});
%! assert (! isequal (first, second));
%! clear m_sp_trelvic
%! assert (typecast (evalc_outputs (@m_sp_trelvic, args{:}), "uint64"), typecast (first, "uint64"));
%! assert (typecast (evalc_outputs (@m_sp_trelvic, args{:}), "uint64"), typecast (second, "uint64"));

## What an Octave user sees for each refusal: the module's name before the
## text, no identifier, and nothing printed before an input check refuses.
%!test
%! [A, b] = small_problem (6, 4, 3);
%! ok = {1, A, A', b, 0, 0, [], [], [], 3, 0};
%! with = @(k, v) [ok(1:k-1), {v}, ok(k+1:end)];
%! cases = {
%!   ok(1:10),                 "MATLAB:trelvic: 11 inputs required."
%!   [ok, {0}],                "MATLAB:trelvic: 11 inputs required."
%!   with(7, ones(2, 2)),      "MATLAB:error in the initial value."
%!   with(7, zeros(0, 4)),     "MATLAB:error in the initial value."
%!   with(10, 0),              "MATLAB:error in computing."
%!   with(1, 5),               "MATLAB:error in computing."
%!   with(1, 0),               "MATLAB:sp_trelvic: input 1 (nThread) must be at least 1."
%!   with(10, NaN),            "MATLAB:sp_trelvic: input 10 (maxEpoch) must be a whole count: not NaN, not infinite, not negative, below 2^64."
%!   with(2, full(A)),         "MATLAB:sp_trelvic: input 2 (A) must be a real sparse double matrix."
%!   with(3, A),               "MATLAB:sp_trelvic: input 3 (At) must be N-by-M, the transpose of input 2 (A)."
%!   with(4, b(1:5)),          "MATLAB:sp_trelvic: input 4 (b) must have at least 6 elements."
%!   with(6, []),              "MATLAB:sp_trelvic: input 6 (lambda) must not be empty."
%!   with(7, single(0)),       "MATLAB:sp_trelvic: input 7 (x0) must be a real full double array."
%!   with(9, ones(3, 1)),      "MATLAB:sp_trelvic: input 9 (upperBound) must have at least 4 elements."
%! };
%! for k = 1:rows (cases)
%!   assert (raised_by (cases{k, 1}), ["m_sp_trelvic: " cases{k, 2}]);
%! endfor
%! try
%!   m_sp_trelvic (1, A);
%! catch err
%!   assert (err.identifier, "");
%!   assert (lasterr (), "m_sp_trelvic: MATLAB:trelvic: 11 inputs required.");
%! end_try_catch
%! printed = evalc ("try, m_sp_trelvic (ok{1:3}, b(1:5), ok{5:end}); catch, end");
%! assert (printed, "");
%! printed = evalc ("try, m_sp_trelvic (ok{1:9}, 0, 0); catch, end");
%! assert (regexp (printed, "\nfinish\n\nnEpoch=0\n$", "once") > 0);
%! printed = evalc ("try, m_sp_trelvic (5, ok{2:end}); catch, end");
%! assert (! isempty (strfind (printed, "nThread(5) should be no greater than p(4)")));

## Shapes: a column solution from any starting point, a history of the epochs
## run, a fractional worker count truncated.
%!test
%! [A, b] = small_problem (20, 8, 4);
%! N = columns (A);
%! [x, h] = evalc_outputs (@m_sp_trelvic, 1, A, A', b, 0, 0, ones(1, N), [], [], 5, 0);
%! assert (size (x), [N 1]);
%! assert (size (h), [5 1]);
%! minObj = h(2);
%! [x, h] = evalc_outputs (@m_sp_trelvic, 1, A, A', b, 0, 0, ones(1, N), [], [], 50, minObj);
%! assert (rows (h) < 50 && columns (h) == 1);
%! assert (h(end) <= minObj && all (h(1:end-1) > minObj));
%! printed = evalc ("x = m_sp_trelvic (2.9, A, A', b, 0, 0, [], [], [], 2, 0);");
%! assert (! isempty (strfind (printed, "\n2 threads are solving the problem ...\n")));
%! assert (size (x), [N 1]);

## Several workers on a non-negative sparse regression with a sparse truth:
## the answer of Octave's pqpnonneg on the same problem (x >= 0 turns the L1
## term into a linear one) is reached, and the truth's support is recovered.
%!test
%! rand ("state", 5);
%! randn ("state", 5);
%! M = 3000;  N = 1000;  lambda = 0.05;
%! A = sprandn (M, N, 0.01);
%! truth = zeros (N, 1);
%! support = randperm (N, 60);
%! truth(support) = 1 + rand (60, 1);
%! b = A * truth + 0.01 * randn (M, 1);
%! F = @(x) 0.5 * sumsq (A * x - b) + lambda * sum (abs (x));
%! [x, h] = evalc_outputs (@m_sp_trelvic, 4, A, A', b, 0, lambda, [], zeros(N, 1), [], 300, 0);
%! best = pqpnonneg (full (A' * A), lambda - A' * b);
%! assert (all (x >= 0));
%! assert (F (x) <= F (best) * (1 + 1e-9));
%! assert (norm (x - best) <= 1e-6 * norm (best));
%! assert (find (x > 0.5), sort (support(:)));
%! assert (h(end), F (x), 1e-9 * F (x));

## A maxEpoch far beyond what memory could hold a history of, with an early
## stop: the solve runs as with a small one, its history the epochs run.
%!test
%! [A, b] = small_problem (30, 12, 6);
%! optimum = 0.5 * sumsq (A * (A \ b) - b);
%! calls = [call_of(2, 1, A, A', b, 0, 0, [], [], [], 2^59, optimum + 1e-3 * sumsq (b)), ...
%!          call_of(2, 1, A, A', b, 0, 0.1, [], [], [], 2^59, Inf)];
%! r = assert_hosts_agree ("m_sp_trelvic", calls);
%! assert ([r.raised], [false false]);
