function qp_bench(folder, lambda, lower, upper, threads)
% QP_BENCH  trelvic_qp on one problem of bench/qp/qp_bench.py, for each entry
% of threads (0 for the default), from the files the driver wrote in folder:
% Q and c as raw doubles. A run shorter than half a second is repeated, up
% to five times in all, and the least time kept. Writes x of each, as raw
% doubles, and one line each (threads, seconds, epochs, reason) to
% folder/ours.txt. A first call of a tiny problem loads the module, which
% the timings leave out.
p = numel(read_doubles(fullfile(folder, 'c.bin')));
Q = reshape(read_doubles(fullfile(folder, 'Q.bin')), p, p);
c = read_doubles(fullfile(folder, 'c.bin'));
trelvic_qp(2, 1, 'Display', 'off');
out = fopen(fullfile(folder, 'ours.txt'), 'w');
for k = 1:numel(threads)
    options = {'Lambda', lambda, 'Lower', lower, 'Upper', upper, 'Display', 'off'};
    if threads(k) > 0
        options = [options, {'Threads', threads(k)}];
    end
    seconds = Inf;
    spent = 0;
    count = 0;
    while count == 0 || (spent < 0.5 && count < 5)
        started = tic;
        [x, info] = trelvic_qp(Q, c, options{:});
        took = toc(started);
        seconds = min(seconds, took);
        spent = spent + took;
        count = count + 1;
    end
    write_doubles(fullfile(folder, sprintf('x_ours_%d.bin', threads(k))), x);
    fprintf(out, '%d %.6f %d %s\n', threads(k), seconds, info.epochs, info.reason);
end
fclose(out);
end

function v = read_doubles(file)
fid = fopen(file, 'r');
v = fread(fid, Inf, 'double');
fclose(fid);
end

function write_doubles(file, v)
fid = fopen(file, 'w');
fwrite(fid, v, 'double');
fclose(fid);
end
