function level = read_display(fname, display)
%READ_DISPLAY  'off' 0, 'final' 1, 'iter' 2.
levels = {'off', 'final', 'iter'};
level = [];
if ischar(display)
  level = find(strcmpi(display, levels)) - 1;
end
if isempty(level)
  error('trelvic:option', '%s: Display must be ''off'', ''final'' or ''iter''', fname);
end
end
