function k = next_chunk(checked, measure, target, checkWork, epochWork)
%NEXT_CHUNK  Epochs to run before the next check.
%   Enough that the check costs about a tenth of the epochs it follows (by
%   the work each does, not the time it took, so that a run with one worker
%   stays fixed by the module's random state), but
%   no more than the measure's recent rate of decrease says are needed to
%   reach target, and at most twice the last run, so that a solve runs at
%   most about twice the epochs it needs: checked holds the epoch counts at
%   the checks so far (0 for a check before any epoch) and measure what
%   each found.
last = checked(end);
if numel(checked) >= 2
  last = checked(end) - checked(end - 1);
end
byCost = max(1, min(2 * max(last, 1), ceil(checkWork / (0.1 * max(epochWork, 1)))));
k = byCost;
if numel(measure) >= 2 && measure(end) < measure(end - 1) && measure(end) > 0 && target > 0
  rate = log(measure(end - 1) / measure(end)) / (checked(end) - checked(end - 1));
  k = max(1, min(byCost, ceil(log(measure(end) / target) / rate)));
end
end
