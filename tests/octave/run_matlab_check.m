## status = run_matlab_check (suite, ...): the test blocks of each suite
## (tests/octave/test_<suite>.m) with the Octave-only functions shadowed by
## octave_only/, first on the path: a call of one from the code under check
## fails there, and is counted even where that code catches the error.
## Returns the process exit status: 0 when every block of every suite passed
## and no such call was made.
function status = run_matlab_check (varargin)
  here = fileparts (mfilename ("fullpath"));
  warning ("off", "Octave:shadowed-function");
  addpath (fullfile (here, "octave_only"));
  global octave_only_calls
  octave_only_calls = {};
  status = 0;
  for k = 1:numel (varargin)
    status = max (status, run_suite (fullfile (here, ["test_" varargin{k} ".m"])));
  endfor
  if (! isempty (octave_only_calls))
    printf ("Calls of Octave-only functions from the code under check:\n");
    printf ("  %s\n", unique (octave_only_calls){:});
    status = 1;
  endif
endfunction
