## -*- texinfo -*-
## @deftypefn {} {@var{args} =} long_problem (@var{module})
## The inputs of a call of @var{module} (one worker) that runs for hours:
## 100000 epochs and a threshold never reached. An epoch takes 15 to 80 ms on
## an idle machine; the work block of m_dorvel (6.4 MB) is large enough that
## one left behind by each call shows in the memory of the process.
## @end deftypefn
function args = long_problem (module)
  rand ("state", 1);
  randn ("state", 1);
  maxEpoch = 100000;
  switch (module)
    case "m_dorvel"
      M = 400000; N = 20000;
      A = sprandn (M, N, 10 / N) + speye (M, N);
      b = A * randn (N, 1);
      args = {1, A', b, [], 1, maxEpoch, -Inf};
    case "m_sp_trelvic"
      M = 160000; N = 40000;
      A = sprandn (M, N, 10 / N) + speye (M, N);
      b = A * randn (N, 1);
      args = {1, A, A', b, 0, 0.1, [], [], [], maxEpoch, -Inf};
    case "m_trelvic"
      p = 4000;
      G = randn (p);
      Q = G' * G / p + 0.1 * eye (p);
      c = randn (p, 1);
      args = {1, Q, c, 0, [], 0.01, [], [], maxEpoch, -Inf};
    otherwise
      error ("long_problem: no problem for %s", module);
  endswitch
endfunction
