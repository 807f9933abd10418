## [name, args, nout] = toolbox_calls (): one one-worker call of every module
## on a small problem whose result depends on the module's random sequence.
function [name, args, nout] = toolbox_calls ()
  rand ("state", 1);
  randn ("state", 1);
  A = sprandn (30, 12, 0.3) + speye (30, 12);
  b = A * randn (12, 1);
  Q = full (A' * A);
  name = {"m_sp_trelvic", "m_trelvic", "m_dorvel", "m_dorvel_box"};
  args = {{1, A, A', b, 0, 0.1, [], zeros(12, 1), [], 3, 0}, ...
          {1, Q, A' * b, 0, [], 0.1, -ones(12, 1), ones(12, 1), 3, -Inf}, ...
          {1, A', b, [], 1, 3, 0}, ...
          {1, A', b, [], 1, 3, 0, -0.5 * ones(12, 1), 0.5 * ones(12, 1)}};
  nout = [2, 2, 2, 2];
endfunction
