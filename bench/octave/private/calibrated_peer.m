function [r, setting] = calibrated_peer(key, make, ladder, certify, out, opts)
%CALIBRATED_PEER  A peer run at the loosest setting of its ladder whose result passes the benchmark's judge.
%   [r, setting] = calibrated_peer(key, make, ladder, certify, out, opts)
%   ladder: the settings, loosest first; make(setting, repeats, out): the
%   command that runs the peer, which writes <out>.times (a time a line)
%   and <out>.info (its epochs, whether it got there; more fields are
%   allowed); certify(out): the judge of what it wrote, a struct whose ok
%   says whether it passes. opts: limit (seconds), repeats, budget
%   (seconds), and optionally start, the place in the ladder where the
%   first search of a key begins (default 1, the loosest).
%
%   Found by single runs: from the setting that passed on the case before
%   with the same key (or from start), galloping away from it until a pass
%   and a failure bracket the answer, then bisecting; a failed run that
%   took longer than opts.limit ends the search. Then its repeats at that
%   setting, the run that found it the first of them. Without a pass,
%   setting is the last one tried and r its run (r.stats.ok false).
persistent passedAt
if isempty(passedAt)
  passedAt = containers.Map();
end
k = 1;
if passedAt.isKey(key)
  k = passedAt(key);
elseif isfield(opts, 'start')
  k = opts.start;
end
failed = 0;
passed = numel(ladder) + 1;
step = 1;
best = [];
while passed - failed > 1
  tried = ladder(k);
  r = run_peer(make(tried, 1, out), out);
  r.stats = certify(out);
  if r.stats.ok
    passed = k;
    best = r;
  elseif r.times(1) > opts.limit
    break
  else
    failed = k;
  end
  if passed > numel(ladder)
    k = min(numel(ladder), k + step);
  elseif failed == 0
    k = max(1, k - step);
  else
    k = floor((failed + passed) / 2);
  end
  step = 2 * step;
end
if isempty(best)
  setting = tried;
  return
end
setting = ladder(passed);
passedAt(key) = passed;
r = best;
if opts.repeats > 1 && sum(r.times) < opts.budget
  more = run_peer(make(setting, opts.repeats - 1, out), out);
  r.times = [r.times; more.times];
  r.stats = certify(out);
end
end

function r = run_peer(command, out)
status = system(sprintf('%s >>%s 2>&1', command, [fileparts(out) '/peers.log']));
if status ~= 0
  error('calibrated_peer: a peer failed (%s): see peers.log', command);
end
r.times = load([out '.times']);
info = load([out '.info']);
r.epochs = info(1);
r.reached = info(2);
end
