function varargout = problem_files(form, varargin)
%PROBLEM_FILES  The raw little-endian files of functions_problems.py and of the peers' answers, read and written.
%   prob = problem_files('sparse', prefix)     A (sparse), its transpose At and b
%   dims = problem_files('dims', prefix)       the fields of <prefix>.dims as numbers
%                                              (the first, the kind, NaN)
%   v = problem_files('read', file, type)      a column of doubles from a file of
%                                              'double' or 'int32' values
%   X = problem_files('columns', prefix, n)    the n-row sparse columns of
%                                              <prefix>.colptr, .rowind (0-based), .values
%   problem_files('write', file, v)            v as float64
%   The benchmarks of the functions share these, so that every system
%   reads and writes the same bytes.
switch form
  case 'sparse'
    varargout{1} = read_sparse(varargin{:});
  case 'dims'
    varargout{1} = read_dims(varargin{:});
  case 'read'
    varargout{1} = read_binary(varargin{:});
  case 'columns'
    varargout{1} = read_columns(varargin{:});
  case 'write'
    write_binary(varargin{:});
  otherwise
    error('problem_files: no form %s', form);
end
end

function prob = read_sparse(prefix)
dims = read_dims(prefix);
prob.A = read_columns(prefix, dims(2));
prob.At = prob.A';
prob.b = read_binary([prefix '.b'], 'double');
end

function dims = read_dims(prefix)
fid = fopen([prefix '.dims'], 'r');
line = fgetl(fid);
fclose(fid);
fields = strsplit(strtrim(line), ' ');
dims = str2double(fields);
end

function v = read_binary(file, type)
fid = fopen(file, 'r', 'ieee-le');
v = fread(fid, Inf, [type '=>double']);
fclose(fid);
end

function X = read_columns(prefix, n)
colptr = read_binary([prefix '.colptr'], 'int32');
rows = read_binary([prefix '.rowind'], 'int32') + 1;
K = numel(colptr) - 1;
cols = repelem((1:K)', diff(colptr));
X = sparse(rows, cols, read_binary([prefix '.values'], 'double'), n, K);
end

function write_binary(file, v)
fid = fopen(file, 'w', 'ieee-le');
fwrite(fid, v, 'double');
fclose(fid);
end
