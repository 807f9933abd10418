function note = uncertified_note(reasons)
%UNCERTIFIED_NOTE  ', k not certified (firstorder)' for the k fits of a cellstr of reasons that stopped on the first-order measure, '' for none.
%   Such a fit is not counted as converged: the measure bounds what single
%   coordinate steps would gain, not how far P(x) is above the optimum.
%   The note goes after the count of those that converged, so that a
%   summary line does not leave them to be taken for failures.
count = nnz(strcmp(reasons, 'firstorder'));
note = '';
if count > 0
  note = sprintf(', %d not certified (firstorder)', count);
end
end
