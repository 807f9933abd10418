## MATLAB has no printf: fprintf serves both.
function varargout = printf (varargin)
  varargout = octave_only_call ("printf", "fprintf", nargout, varargin);
endfunction
