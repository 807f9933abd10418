## MATLAB has no puts: fprintf serves both.
function varargout = puts (varargin)
  varargout = octave_only_call ("puts", "fprintf", nargout, varargin);
endfunction
