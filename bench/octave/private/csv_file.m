function out = csv_file(file, header)
%CSV_FILE  A CSV file of the benchmarks, its header line written: out.row(format, ...) adds a row, on disk at once (a run stopped early keeps what it measured); out.close() closes it.
fid = fopen(file, 'w');
if fid < 0
  error('csv_file: cannot write %s', file);
end
fprintf(fid, '%s\n', header);
out.row = @(varargin) write_row(fid, varargin{:});
out.close = @() fclose(fid);
end

function write_row(fid, varargin)
fprintf(fid, varargin{:});
if exist('OCTAVE_VERSION', 'builtin')
  fflush(fid);
end
end
