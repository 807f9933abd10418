## MATLAB has no sumsq: sum (abs (x) .^ 2) serves both.
function varargout = sumsq (varargin)
  varargout = octave_only_call ("sumsq", "sum (abs (x) .^ 2)", nargout, varargin);
endfunction
