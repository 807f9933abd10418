function v = finite_or_empty(v, none)
%FINITE_OR_EMPTY  A bound as the modules take it: [] when no entry differs from none (-Inf or Inf).
if all(v == none)
  v = [];
end
end
