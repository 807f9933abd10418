function v = read_vector(fname, name, v, count, elements)
%READ_VECTOR  b or c as the solve takes it: real numeric, count elements, finite; a column of doubles.
%   elements: what count is, for the text of a wrong size ('M elements (M =
%   40, the rows of A)'). The class is refused before the size, so that a
%   logical or a char of the right size is not told it has the wrong one.
refuse_logical(fname, name, v, 'vector');
if ~isnumeric(v)
  error('trelvic:input', '%s: %s must be real numeric, not %s', fname, name, class(v));
end
if ~isreal(v) || numel(v) ~= count
  error('trelvic:input', '%s: %s must be real with %s', fname, name, elements);
end
check_finite(fname, name, v);
v = double(full(v(:)));
end
