function write_numbers(file, values)
% WRITE_NUMBERS  values to a text file, one a line, every digit a double needs: what the R scripts of bench/ read.
fid = fopen(file, 'w');
fprintf(fid, '%.17g\n', values);
fclose(fid);
end
