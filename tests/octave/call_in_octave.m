## Calls a module once inside Octave and keeps what a user would see: the
## outputs, the console text, and the error message and identifier if it raised.
function r = call_in_octave (module, nlhs, inputs)
  outputs = cell (1, nlhs);
  err = [];
  console = evalc ("try, [outputs{1:nlhs}] = feval (module, inputs{:}); catch err, end");
  r.raised = ! isempty (err);
  r.error = "";
  r.identifier = "";
  if (r.raised)
    r.error = err.message;
    r.identifier = err.identifier;
    outputs = {};
  endif
  r.console = console;
  r.outputs = outputs;
endfunction
