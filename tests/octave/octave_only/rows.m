## MATLAB has no rows: size (A, 1) serves both.
function varargout = rows (varargin)
  varargout = octave_only_call ("rows", "size (A, 1)", nargout, varargin);
endfunction
