## Replays calls of a module on the substitute host, in a fresh load of its
## Linux build, through the substitute_replay program named by the
## environment variable SUBSTITUTE_REPLAY. calls(k).nlhs and calls(k).inputs
## (a cell of real double arrays, full or sparse) describe call k.
function replies = replay_on_substitute (module, calls)
  program = getenv ("SUBSTITUTE_REPLAY");
  if (isempty (program))
    error ("replay_on_substitute: SUBSTITUTE_REPLAY is not set");
  endif
  request = [tempname() ".req"];
  reply = [tempname() ".rep"];
  unwind_protect
    write_request (request, calls);
    [status, output] = system (sprintf ("'%s' '%s' '%s' '%s'", program, module, request, reply));
    if (status != 0)
      error ("replay_on_substitute: %s failed: %s", program, output);
    endif
    replies = read_reply (reply, numel (calls));
  unwind_protect_cleanup
    delete_if_present (request);
    delete_if_present (reply);
  end_unwind_protect
endfunction

function write_request (file, calls)
  fid = fopen (file, "w");
  fwrite (fid, numel (calls), "uint64");
  for k = 1:numel (calls)
    fwrite (fid, [calls(k).nlhs, numel(calls(k).inputs)], "uint64");
    for i = 1:numel (calls(k).inputs)
      write_array (fid, calls(k).inputs{i});
    endfor
  endfor
  fclose (fid);
endfunction

function write_array (fid, a)
  if (! isa (a, "double") || ! isreal (a))
    error ("replay_on_substitute: only real double inputs can be replayed");
  endif
  [m, n] = size (a);
  if (issparse (a))
    [rows, ~, values] = find (a);
    starts = [0, cumsum(full (sum (a != 0, 1)))];
    fwrite (fid, [1, m, n, nnz(a), starts, rows(:).' - 1], "uint64");
    fwrite (fid, values, "double");
  else
    fwrite (fid, [0, m, n], "uint64");
    fwrite (fid, a(:), "double");
  endif
endfunction

function replies = read_reply (file, nCalls)
  fid = fopen (file, "r");
  for k = 1:nCalls
    r.raised = read_count (fid) != 0;
    r.error = read_text (fid);
    r.console = read_text (fid);
    r.outputs = cell (1, read_count (fid));
    for j = 1:numel (r.outputs)
      m = read_count (fid);
      n = read_count (fid);
      r.outputs{j} = reshape (fread (fid, m * n, "double"), m, n);
    endfor
    replies(k) = r;
  endfor
  fclose (fid);
endfunction

function n = read_count (fid)
  n = fread (fid, 1, "uint64=>double");
endfunction

function s = read_text (fid)
  s = fread (fid, read_count (fid), "char=>char").';
  if (isempty (s))
    s = "";
  endif
endfunction

function delete_if_present (file)
  if (exist (file, "file"))
    delete (file);
  endif
endfunction
