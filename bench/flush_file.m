function flush_file(fid)
%FLUSH_FILE  A benchmark's row on disk at once, so that a run stopped early keeps what it measured.
if exist('OCTAVE_VERSION', 'builtin')
  fflush(fid);
end
end
