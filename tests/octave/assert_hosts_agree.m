## Makes the same calls on a fresh load of a module in Octave and on the
## substitute host, and asserts that both hosts give the same outputs to the
## bit, the same console text and the same errors. Octave shows an error as
## the module's name, ": " and the text given to mexErrMsgTxt, with no
## identifier. Returns the Octave results, one per call.
function results = assert_hosts_agree (module, calls)
  clear (module);
  for k = 1:numel (calls)
    results(k) = call_in_octave (module, calls(k).nlhs, calls(k).inputs);
  endfor
  replies = replay_on_substitute (module, calls);
  for k = 1:numel (calls)
    compare_call (sprintf ("%s, call %d", module, k), module, results(k), replies(k), calls(k).nlhs);
  endfor
endfunction

function compare_call (where, module, octave, substitute, nlhs)
  check (octave.raised == substitute.raised, "%s: raised in Octave %d, on the substitute host %d",
         where, octave.raised, substitute.raised);
  check (strcmp (octave.console, substitute.console),
         "%s: console differs\n--- Octave:\n%s\n--- substitute host:\n%s", where, octave.console,
         substitute.console);
  if (octave.raised)
    expected = [module ": " substitute.error];
    check (strcmp (octave.error, expected), "%s: error '%s', expected '%s'", where, octave.error, expected);
    check (isempty (octave.identifier), "%s: error identifier '%s'", where, octave.identifier);
    return;
  endif
  for j = 1:nlhs
    a = octave.outputs{j};
    b = substitute.outputs{j};
    check (isequal (size (a), size (b)), "%s: output %d is %s in Octave, %s on the substitute host",
           where, j, mat2str (size (a)), mat2str (size (b)));
    check (isequal (bits (a), bits (b)), "%s: output %d differs in %d of %d elements", where, j,
           nnz (bits (a) != bits (b)), numel (a));
  endfor
endfunction

function b = bits (x)
  b = typecast (x(:), "uint64");
endfunction

function check (condition, varargin)
  if (! condition)
    error (varargin{:});
  endif
endfunction
