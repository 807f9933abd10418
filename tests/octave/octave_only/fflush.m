## MATLAB has no fflush: fprintf alone (MATLAB's console needs no flush) serves both.
function varargout = fflush (varargin)
  varargout = octave_only_call ("fflush", "fprintf alone (MATLAB's console needs no flush)", nargout, varargin);
endfunction
