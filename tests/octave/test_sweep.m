## Every input of every module replaced in turn by values it must not be,
## inside Octave: each call ends in an error or in a well-formed result, and
## Octave lives through all of them (see sweep_bad_inputs). Each threshold is
## met after the first epoch: a maxEpoch of 1e18, which m_sp_trelvic and
## m_dorvel take, then ends there, as every call with valid data does.

%!function check_sweep (module, nlhs, inputs)
%!  [unclean, tried] = sweep_bad_inputs (module, nlhs, inputs);
%!  printf ("%s: %d bad calls tried in Octave\n", module, tried);
%!  assert (isempty (unclean), "calls that did not end cleanly:\n%s", strjoin (unclean, "\n"));
%!endfunction

%!test
%! randn ("state", 3);
%! A = sprandn (6, 4, 0.5) + speye (6, 4);
%! check_sweep ("m_sp_trelvic", 2, {2, A, A', randn(6, 1), 0, 0.1, 0.5 * ones(4, 1), ...
%!                                   -ones(4, 1), ones(4, 1), 3, 1e300});

%!test
%! randn ("state", 4);
%! R = randn (8, 4);
%! check_sweep ("m_trelvic", 2, {2, R' * R, randn(4, 1), 0.5, 0.5 * ones(4, 1), 0.1, ...
%!                                -ones(4, 1), ones(4, 1), 3, 1e300});

%!test
%! randn ("state", 5);
%! At = (sprandn (6, 4, 0.5) + speye (6, 4))';
%! check_sweep ("m_dorvel", 2, {2, At, randn(6, 1), 0.5 * ones(4, 1), 1, 3, 1e300});

%!test
%! randn ("state", 6);
%! At = (sprandn (6, 4, 0.5) + speye (6, 4))';
%! check_sweep ("m_dorvel_box", 2, {2, At, randn(6, 1), 0.5 * ones(4, 1), 1, 3, 1e300, -ones(4, 1), ones(4, 1)});

%!test
%! randn ("state", 7);
%! R = randn (8, 4);
%! check_sweep ("m_qp", 5, {2, R' * R + eye(4), randn(4, 1), 0.5 * ones(4, 1), 0.1, -ones(4, 1), ones(4, 1), ...
%!                          0, 1e-8, 3, 0});
