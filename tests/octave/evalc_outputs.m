## varargout = evalc_outputs (fn, varargin): the outputs of fn (varargin{:}),
## with what it prints kept off the console.
function varargout = evalc_outputs (fn, varargin)
  varargout = cell (1, max (nargout, 1));
  evalc ("[varargout{:}] = fn (varargin{:});");
endfunction
