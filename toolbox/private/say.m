function say(level, atLeast, varargin)
%SAY  Prints a progress line when the Display level is at least atLeast.
if level >= atLeast
  fprintf(varargin{:});
end
end
