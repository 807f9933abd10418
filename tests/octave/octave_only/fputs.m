## MATLAB has no fputs: fprintf serves both.
function varargout = fputs (varargin)
  varargout = octave_only_call ("fputs", "fprintf", nargout, varargin);
endfunction
