function fid = open_csv(file, header)
%OPEN_CSV  A CSV file of the benchmarks opened for writing, its header line written.
fid = fopen(file, 'w');
fprintf(fid, '%s\n', header);
end
