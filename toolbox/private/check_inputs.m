function check_inputs(fname, given, names, usage)
%CHECK_INPUTS  Refuses a call without all of its leading inputs, naming those missing and the call form.
%   given: nargin of the caller; names: its required inputs in order; usage:
%   the call form to show, as its help writes it.
if given >= numel(names)
  return
end
missing = names(given + 1:end);
if numel(missing) == 1
  what = sprintf('%s is missing', missing{1});
else
  what = sprintf('%s and %s are missing', strjoin(missing(1:end - 1), ', '), missing{end});
end
error('trelvic:input', '%s: %s: call %s', fname, what, usage);
end
