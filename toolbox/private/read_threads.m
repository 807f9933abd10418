function nThread = read_threads(fname, threads, count, what)
%READ_THREADS  Threads: [] for the machine's cores (at most count), else a whole number from 1 to count.
if isempty(threads)
  nThread = max(1, min(machine_cores(), count));
else
  nThread = read_scalar(fname, sprintf('Threads (at most the %s)', what), threads, 1, max(count, 1), true);
end
end

function n = machine_cores()
if exist('OCTAVE_VERSION', 'builtin')
  n = nproc();
else
  n = feature('numcores');
end
end
