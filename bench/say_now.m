function say_now(varargin)
%SAY_NOW  A benchmark's progress line (fprintf's arguments), shown at once.
fprintf(varargin{:});
if exist('OCTAVE_VERSION', 'builtin')
  fflush(stdout);
end
end
