function [opts, others, given] = parse_options(fname, opts, args, keepOthers)
%PARSE_OPTIONS  Options over their defaults: name-value pairs, names in any case, or one struct.
%   opts holds the defaults under the options' own names; an unknown name is
%   an error, unless keepOthers is true: then the unknown options come back
%   in others as name-value pairs, in the order given, for a function called
%   underneath to read. given: the options' own names of those given.
if numel(args) == 1 && isstruct(args{1})
  if numel(args{1}) ~= 1
    error('trelvic:option', '%s: an options struct must be a single struct', fname);
  end
  names = fieldnames(args{1});
  values = struct2cell(args{1});
else
  if mod(numel(args), 2) ~= 0
    error('trelvic:option', '%s: options must come as name-value pairs or one struct', fname);
  end
  names = args(1:2:end);
  values = args(2:2:end);
end
known = fieldnames(opts);
others = cell(1, 0);
given = cell(1, 0);
for k = 1:numel(names)
  name = names{k};
  if ~ischar(name) || size(name, 1) ~= 1
    error('trelvic:option', '%s: option names must be strings', fname);
  end
  hit = find(strcmpi(name, known));
  if isempty(hit) && nargin >= 4 && keepOthers
    others(end + 1:end + 2) = {name, values{k}};
    continue
  end
  if isempty(hit)
    error('trelvic:option', '%s: unknown option ''%s''', fname, name);
  end
  opts.(known{hit}) = values{k};
  given{end + 1} = known{hit};
end
end
