## Every input of every module replaced in turn by values it must not be,
## inside Octave: each call ends in an error or in a well-formed result, and
## Octave lives through all of them (see sweep_bad_inputs). Each threshold is
## met after the first epoch: a maxEpoch of 1e18, which m_sp_trelvic and
## m_dorvel take, then ends there, as every call with valid data does. The
## same for the six functions over the modules, each called with an option
## or two after its data, so that option names and values are swept too:
## each call ends in the function's own refusal or in its outputs.

%!function check_sweep (module, nlhs, inputs, names)
%!  if (nargin < 4)
%!    names = {};
%!  endif
%!  [unclean, tried] = sweep_bad_inputs (module, nlhs, inputs, names);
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

%!test
%! randn ("state", 8);
%! A = sprandn (6, 4, 0.5) + speye (6, 4);
%! b = randn (6, 1);
%! check_sweep ("trelvic_lasso", 2, {A, b, 0.5, "Lower", 0}, {"A", "b", "lambda"});
%! check_sweep ("trelvic_path", 2, {A, b, "NumLambda", 3}, {"A", "b"});
%! check_sweep ("trelvic_cv", 2, {A, b, "KFold", 3, "NumLambda", 3}, {"A", "b"});
%! check_sweep ("dorvel_solve", 2, {A, b, "MaxEpochs", 5}, {"A", "b"});
%! R = randn (8, 4);
%! check_sweep ("trelvic_qp", 2, {R' * R + eye(4), randn(4, 1), "Lambda", 0.1}, {"Q", "c"});

## The plots into a figure that is never shown.
%!test
%! randn ("state", 9);
%! A = sprandn (6, 4, 0.5) + speye (6, 4);
%! [~, info] = trelvic_cv (A, randn (6, 1), "KFold", 3, "NumLambda", 3, "Display", "off");
%! warning ("off", "Octave:gnuplot-graphics", "local");
%! f = figure ("visible", "off");
%! unwind_protect
%!   check_sweep ("trelvic_plot", 1, {info, info.X}, {"info", "X"});
%!   check_sweep ("trelvic_plot", 1, {info.path, info.X}, {"info", "X"});
%!   check_sweep ("trelvic_plot", 1, {info}, {"info"});
%! unwind_protect_cleanup
%!   close (f);
%! end_unwind_protect
