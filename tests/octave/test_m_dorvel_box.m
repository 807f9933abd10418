## m_dorvel_box called from Octave: the same results as on the substitute
## host, the errors as an Octave user sees them, m_dorvel's bits without
## bounds, and with several workers an x that stays in the box and reaches a
## solution inside it.

%!function [At, b, lower, upper] = small_problem (m, n, seed)
%!  rand ("state", seed);
%!  randn ("state", seed);
%!  A = sprandn (m, n, 0.3) + speye (m, n);
%!  At = A';
%!  b = A * randn (n, 1);
%!  lower = -0.5 * rand (n, 1);
%!  upper = 0.5 * rand (n, 1);
%!endfunction

%!function message = raised_by (nlhs, inputs)
%!  message = "";
%!  outputs = cell (1, nlhs);
%!  try
%!    evalc ("[outputs{:}] = m_dorvel_box (inputs{:});");
%!  catch err
%!    message = err.message;
%!  end_try_catch
%!endfunction

## One worker on a fresh module: every call of the sequence, those that raise
## included, gives the same bits, console text and error on both hosts.
%!test
%! [At, b, lower, upper] = small_problem (30, 12, 1);
%! N = rows (At);
%! calls = [call_of(2, 1, At, b, [], 1, 4, 0, lower, upper), ...
%!          call_of(2, 1, At, b, 0.5, 0.8, 3, 0, lower, []), ...
%!          call_of(2, 1, At, b, (1:N) / N, 1.2, 3, 0, [], upper'), ...
%!          call_of(2, 1, At, b, [], 1, 200, 1e-6 * sumsq (b), [lower; 7], zeros (0, N)), ...
%!          call_of(2, 1, At, b, [], 1, 3, 0, lower(1:end-1), upper), ...
%!          call_of(2, 1, At, b, [], 1, 3, 0, lower, upper, 0), ...
%!          call_of(2, 1, At, b, [], 1, 3, 0, -Inf (N, 1), Inf (N, 1)), ...
%!          call_of(3, 1, At, b, [], 1.9, 6, 0, lower, upper), ...
%!          call_of(3, 1, At, b, [], 1.9, 6, 0, [], [])];
%! r = assert_hosts_agree ("m_dorvel_box", calls);
%! assert ([r.raised], logical ([0 0 0 0 1 1 0 0 0]));
%! for k = find (! [r.raised])(1:3)
%!   assert (all (r(k).outputs{1} >= lower | isempty (calls(k).inputs{8})));
%! endfor

## Without bounds, or with infinite ones, a call is m_dorvel's to the bit.
%!test
%! [At, b] = small_problem (30, 12, 2);
%! N = rows (At);
%! clear m_dorvel
%! [x, r] = evalc_outputs (@m_dorvel, 1, At, b, [], 1, 5, 0);
%! for bounds = {{[], []}, {-Inf(N, 1), Inf(1, N)}, {[], Inf(N, 1)}}
%!   clear m_dorvel_box
%!   [xb, rb] = evalc_outputs (@m_dorvel_box, 1, At, b, [], 1, 5, 0, bounds{1}{:});
%!   assert (typecast (xb, "uint64"), typecast (x, "uint64"));
%!   assert (typecast (rb, "uint64"), typecast (r, "uint64"));
%! endfor

## What an Octave user sees for each refusal: the module's name before the
## text, no identifier.
%!test
%! [At, b, lower, upper] = small_problem (6, 4, 3);
%! ok = {1, At, b, [], 1, 3, 0, lower, upper};
%! with = @(k, v) [ok(1:k-1), {v}, ok(k+1:end)];
%! cases = {
%!   2, ok(1:7),             "MATLAB:dorvel_box: 9 inputs required."
%!   1, ok,                  "MATLAB:dorvel_box: 2 outputs required."
%!   4, ok,                  "MATLAB:dorvel_box: at most 3 outputs (x, residualHistory, bestX)."
%!   2, with(1, 0),          "MATLAB:dorvel_box: input 1 (nThread) must be at least 1."
%!   2, with(1, 7),          "MATLAB:error in computing."
%!   2, with(8, lower(1:3)), "MATLAB:dorvel_box: input 8 (lowerBound) must have at least 4 elements."
%!   2, with(8, 0),          "MATLAB:dorvel_box: input 8 (lowerBound) must have at least 4 elements."
%!   2, with(9, sparse (upper)), "MATLAB:dorvel_box: input 9 (upperBound) must be a real full double array."
%!   2, with(9, single (upper)), "MATLAB:dorvel_box: input 9 (upperBound) must be a real full double array."
%! };
%! for k = 1:rows (cases)
%!   assert (raised_by (cases{k, 1}, cases{k, 2}), ["m_dorvel_box: " cases{k, 3}]);
%! endfor

## Several workers: x stays in the box at every stage, and on a consistent
## system whose solution lies in the box (on a bound in places) the solve
## reaches it.
%!test
%! rand ("state", 5);
%! randn ("state", 5);
%! M = 4000;  N = 1000;
%! A = sprandn (M, N, 0.005) + speye (M, N);
%! truth = rand (N, 1);
%! truth(1:10:end) = 0;
%! b = A * truth;
%! lower = zeros (N, 1);
%! upper = max (truth, 0.5);
%! [x, r] = evalc_outputs (@m_dorvel_box, 4, A', b, [], 1, 3, -1, lower, upper);
%! assert (all (x >= lower & x <= upper));
%! [x, r] = evalc_outputs (@m_dorvel_box, 4, A', b, [], 1, 500, 1e-20 * sumsq (b), lower, upper);
%! assert (all (x >= lower & x <= upper));
%! assert (norm (x - truth) <= 1e-8 * norm (truth));
