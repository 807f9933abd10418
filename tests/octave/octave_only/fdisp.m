## MATLAB has no fdisp: disp or fprintf serves both.
function varargout = fdisp (varargin)
  varargout = octave_only_call ("fdisp", "disp or fprintf", nargout, varargin);
endfunction
