function refuse_logical(fname, name, v, shape)
%REFUSE_LOGICAL  Refuses a logical array where numbers are meant, saying how to pass it (shape: 'matrix' or 'vector').
%   A logical is real and may have the right size, so a check of class and
%   size alone would refuse it with a text that fits it.
if islogical(v)
  error('trelvic:input', '%s: %s is logical; pass double(%s) for a %s of zeros and ones', fname, name, name, shape);
end
end
