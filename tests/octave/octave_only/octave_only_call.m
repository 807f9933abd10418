## out = octave_only_call (name, instead, nout, args): the shadow of an
## Octave-only function. Called from the code under check (any file but
## Octave's own and the test suites'), it fails, naming the caller and what
## serves MATLAB too, and records the call in the global octave_only_calls,
## so that code catching the error cannot hide it; called from anywhere
## else, it is the builtin.
function out = octave_only_call (name, instead, nout, args)
  stack = dbstack ("-completenames");
  if (numel (stack) >= 3 && is_checked (stack(3).file))
    global octave_only_calls
    where = sprintf ("%s (%s, line %d)", name, stack(3).file, stack(3).line);
    octave_only_calls{end+1} = where;
    error ("octave_only:call", "MATLAB has no %s: use %s", where, instead);
  endif
  out = cell (1, nout);
  if (nout == 0)
    builtin (name, args{:});
  else
    [out{:}] = builtin (name, args{:});
  endif
endfunction

## Code the suites evaluate has no file; Octave's own functions and the test
## helpers of tests/octave are not checked. Only builtins here: Octave's
## fileparts and fullfile call the functions shadowed.
function checked = is_checked (file)
  persistent exempt
  if (isempty (exempt))
    tests = regexprep (mfilename ("fullpath"), '[\\/][^\\/]+[\\/][^\\/]+$', '');
    exempt = {[OCTAVE_HOME() filesep "share" filesep "octave" filesep], [tests filesep]};
  endif
  checked = ! isempty (file) && ! any (cellfun (@(folder) strncmp (file, folder, numel (folder)), exempt));
endfunction
