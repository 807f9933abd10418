## out = call_fresh (name, args, nout): the nout outputs of a call of module
## name on a fresh module, that is at the start of its random sequence.
function out = call_fresh (name, args, nout)
  clear (name);
  out = call_quietly (name, args, nout);
endfunction
