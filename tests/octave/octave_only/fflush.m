## MATLAB has no fflush: nothing: MATLAB's console needs no flush serves both.
function varargout = fflush (varargin)
  varargout = octave_only_call ("fflush", "nothing: MATLAB's console needs no flush", nargout, varargin);
endfunction
