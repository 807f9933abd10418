function say(varargin)
%SAY  A benchmark's progress line (fprintf's arguments), shown at once.
fprintf(varargin{:});
if exist('OCTAVE_VERSION', 'builtin')
  fflush(stdout);
end
end
