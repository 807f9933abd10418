## out = call_quietly (name, args, nout): the nout outputs of a call of module
## name, with what it prints kept off the console.
function out = call_quietly (name, args, nout)
  out = cell (1, nout);
  evalc ("[out{:}] = feval (name, args{:});");
endfunction
