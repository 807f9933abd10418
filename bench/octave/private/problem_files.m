function varargout = problem_files(form, varargin)
%PROBLEM_FILES  The files of bench/problems.py and of the peers' answers, read and written.
%   [A, b, header] = problem_files('sparse', prefix)  A (sparse) and b
%   [Q, c, header] = problem_files('dense', prefix)   Q and c of a dense QP
%   header = problem_files('header', prefix)          the key-value lines of
%                                                     <prefix>.txt, numbers where
%                                                     they are numbers
%   v = problem_files('read', file, type)             a column of doubles from a
%                                                     file of 'double' or 'int32'
%   X = problem_files('columns', prefix, n)           the n-row sparse columns of
%                                                     <prefix>.colptr, .rowind
%                                                     (0-based), .values
%   problem_files('write', file, v)                   v as float64
%   The arrays are raw little-endian: every runner reads and writes the
%   same bytes.
switch form
  case 'sparse'
    header = read_header(varargin{1});
    varargout = {read_columns(varargin{1}, header.rows), read_binary([varargin{1} '.b'], 'double'), header};
  case 'dense'
    header = read_header(varargin{1});
    Q = reshape(read_binary([varargin{1} '.Q'], 'double'), header.p, header.p);
    varargout = {Q, read_binary([varargin{1} '.c'], 'double'), header};
  case 'header'
    varargout{1} = read_header(varargin{:});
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

function header = read_header(prefix)
fid = fopen([prefix '.txt'], 'r');
if fid < 0
  error('problem_files: cannot read %s.txt (written by bench/problems.py)', prefix);
end
header = struct();
line = fgetl(fid);
while ischar(line)
  [key, value] = strtok(line, ' ');
  value = strtrim(value);
  number = str2double(value);
  if ~isnan(number) || strcmp(value, 'NaN')
    value = number;
  end
  header.(key) = value;
  line = fgetl(fid);
end
fclose(fid);
end

function v = read_binary(file, type)
fid = fopen(file, 'r', 'ieee-le');
if fid < 0
  error('problem_files: cannot read %s', file);
end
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
