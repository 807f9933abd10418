## MATLAB has no columns: size (A, 2) serves both.
function varargout = columns (varargin)
  varargout = octave_only_call ("columns", "size (A, 2)", nargout, varargin);
endfunction
