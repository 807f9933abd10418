## c = call_of (nlhs, varargin): one call of a sequence that the Octave suites
## make in Octave and replay on the substitute host: its output count and inputs.
function c = call_of (nlhs, varargin)
  c = struct ("nlhs", nlhs, "inputs", {varargin});
endfunction
