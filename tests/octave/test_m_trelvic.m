## m_trelvic called from Octave: the same results as on the substitute host,
## the errors as an Octave user sees them, the output shapes, the random
## sequence across calls, and convergence with several workers.

%!function [Q, c] = small_problem (p, seed)
%!  randn ("state", seed);
%!  R = randn (2 * p, p);
%!  Q = R' * R;
%!  c = randn (p, 1);
%!endfunction

%!function message = raised_by (inputs)
%!  message = "";
%!  try
%!    evalc ("m_trelvic (inputs{:});");
%!  catch err
%!    message = err.message;
%!  end_try_catch
%!endfunction

## One worker on a fresh module: every call of the sequence, those that raise
## included, gives the same bits, console text and error on both hosts.
%!test
%! [Q, c] = small_problem (10, 1);
%! p = columns (Q);
%! calls = [call_of(2, 1, Q, c, 0, [], 0, [], [], 4, -Inf), ...
%!          call_of(2, 1, Q, c, 2.5, 0.5, 0.3, -ones(p, 1), ones(1, p), 3, -Inf), ...
%!          call_of(2, 1, Q, c, 0, (1:p) / p, 0.1, zeros(0, 1), zeros(1, 0), 3, -Inf), ...
%!          call_of(2, 1, Q, c, -1, ((1:p) / p)', 0, zeros(p, 1), [], 50, -2), ...
%!          call_of(1, 1, Q, c, 0, [], 0, [], [], 2, -Inf), ...
%!          call_of(1, 1, Q, c, 0, zeros(0, 1), 0, [], [], 2, -Inf), ...
%!          call_of(2, 1, Q, c, 0, [], 0, [], [], 0, -Inf), ...
%!          call_of(2, p + 1, Q, c, 0, [], 0, [], [], 2, -Inf), ...
%!          call_of(2, 1, Q, c, 0, [], 0, [], [], 2), ...
%!          call_of(2, 1, Q, c, 0, [], 0.2, [], ones(p, 1), 3, -Inf)];
%! r = assert_hosts_agree ("m_trelvic", calls);
%! assert ([r.raised], logical ([0 0 0 0 0 1 1 1 1 0]));

## Successive calls continue one random sequence; clearing the module
## restarts it, so the first solve comes back bit for bit.
%!test
%! [Q, c] = small_problem (10, 2);
%! args = {1, Q, c, 0, [], 0, [], [], 2, -Inf};
%! clear m_trelvic
%! first = evalc_outputs (@m_trelvic, args{:});
%! second = evalc_outputs (@m_trelvic, args{:});
%! assert (! isequal (first, second));
%! clear m_trelvic
%! assert (typecast (evalc_outputs (@m_trelvic, args{:}), "uint64"), typecast (first, "uint64"));
%! assert (typecast (evalc_outputs (@m_trelvic, args{:}), "uint64"), typecast (second, "uint64"));

## What an Octave user sees for each refusal: the module's name before the
## text, no identifier, and nothing printed before an input check refuses.
%!test
%! [Q, c] = small_problem (4, 3);
%! ok = {1, Q, c, 0, [], 0, [], [], 3, -Inf};
%! with = @(k, v) [ok(1:k-1), {v}, ok(k+1:end)];
%! cases = {
%!   ok(1:9),                  "MATLAB:trelvic: 10 inputs required."
%!   [ok, {0}],                "MATLAB:trelvic: 10 inputs required."
%!   with(5, ones(2, 2)),      "MATLAB:error in the initial value."
%!   with(5, zeros(1, 0)),     "MATLAB:error in the initial value."
%!   with(9, 0),               "MATLAB:error in computing."
%!   with(1, 5),               "MATLAB:error in computing."
%!   with(1, 0),               "MATLAB:trelvic: input 1 (nThread) must be at least 1."
%!   with(1, -1),              "MATLAB:trelvic: input 1 (nThread) must be a whole count: not NaN, not infinite, not negative, below 2^64."
%!   with(2, Q(:, 1:3)),       "MATLAB:trelvic: input 2 (Q) must be square."
%!   with(2, sparse(Q)),       "MATLAB:trelvic: input 2 (Q) must be a real full double array."
%!   with(3, c(1:3)),          "MATLAB:trelvic: input 3 (c) must have at least 4 elements."
%!   with(4, []),              "MATLAB:trelvic: input 4 (objConst) must not be empty."
%!   with(6, 1i),              "MATLAB:trelvic: input 6 (lambda) must be a real full double array."
%!   with(8, ones(1, 3)),      "MATLAB:trelvic: input 8 (upperBound) must have at least 4 elements."
%!   with(9, 2^31),            "MATLAB:trelvic: input 9 (maxEpoch) must be below 2^31."
%! };
%! for k = 1:rows (cases)
%!   assert (raised_by (cases{k, 1}), ["m_trelvic: " cases{k, 2}]);
%! endfor
%! try
%!   m_trelvic (1, Q);
%! catch err
%!   assert (err.identifier, "");
%!   assert (lasterr (), "m_trelvic: MATLAB:trelvic: 10 inputs required.");
%! end_try_catch
%! printed = evalc ("try, m_trelvic (ok{1:2}, c(1:3), ok{4:end}); catch, end");
%! assert (printed, "");
%! printed = evalc ("try, m_trelvic (ok{1:8}, 0, -Inf); catch, end");
%! assert (regexp (printed, "\nfinish\n$", "once") > 0);
%! printed = evalc ("try, m_trelvic (5, ok{2:end}); catch, end");
%! assert (! isempty (strfind (printed, "nThread(5) should be no greater than p(4)")));

## Shapes: a column solution from any starting point, a history of the epochs
## run, the constant in every value, a fractional worker count truncated.
%!test
%! [Q, c] = small_problem (8, 4);
%! p = columns (Q);
%! [x, h] = evalc_outputs (@m_trelvic, 1, Q, c, 0, zeros(1, p), 0, [], [], 5, -Inf);
%! assert (size (x), [p 1]);
%! assert (size (h), [5 1]);
%! assert (h(end), 0.5 * x' * Q * x - c' * x, 1e-12 * abs (h(end)));
%! minObj = h(2);
%! [x, h] = evalc_outputs (@m_trelvic, 1, Q, c, 100, zeros(1, p), 0, [], [], 50, minObj + 100);
%! assert (rows (h) < 50 && columns (h) == 1);
%! assert (h(end) <= minObj + 100 && all (h(1:end-1) > minObj + 100));
%! printed = evalc ("x = m_trelvic (2.9, Q, c, 0, [], 0, [], [], 2, -Inf);");
%! assert (! isempty (strfind (printed, "\n2 threads are solving the problem ...\n")));
%! assert (isempty (strfind (printed, "nEpoch")));
%! assert (size (x), [p 1]);

## Several workers on a box-constrained quadratic programme, many of whose
## bounds are active: Octave's qp answer on the same problem is reached.
%!test
%! randn ("state", 5);
%! p = 200;
%! R = randn (2 * p, p);
%! Q = R' * R;
%! c = p * randn (p, 1);
%! lower = -ones (p, 1);
%! upper = ones (p, 1);
%! F = @(x) 0.5 * x' * Q * x - c' * x;
%! [x, h] = evalc_outputs (@m_trelvic, 4, Q, c, 0, [], 0, lower, upper, 300, -Inf);
%! best = qp (zeros (p, 1), Q, -c, [], [], lower, upper);
%! assert (nnz (abs (best) == 1) > p / 10);
%! assert (all (x >= lower & x <= upper));
%! assert (F (x) <= F (best) + 1e-9 * abs (F (best)));
%! assert (norm (x - best) <= 1e-4 * norm (best));
%! assert (h(end), F (x), 1e-9 * abs (F (x)));

## The largest maxEpoch taken (a history of 16 GiB), with an early stop: the
## solve runs as with a small one, its history the epochs run.
%!test
%! [Q, c] = small_problem (10, 6);
%! optimum = -0.5 * c' * (Q \ c);
%! calls = [call_of(2, 1, Q, c, 0, [], 0, [], [], 2^31 - 1, optimum + 1e-6 * abs (optimum)), ...
%!          call_of(2, 1, Q, c, 0, [], 0, [], [], 2^31 - 1, Inf)];
%! r = assert_hosts_agree ("m_trelvic", calls);
%! assert ([r.raised], [false false]);
