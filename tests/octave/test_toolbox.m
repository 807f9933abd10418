## The toolbox folder as a user meets it: a call runs the module, help shows
## the help file beside it, and build_toolbox builds modules from source that
## give the same bits as the build's own.

%!function [name, args, nout] = module_calls ()
%!  rand ("state", 1);
%!  randn ("state", 1);
%!  A = sprandn (30, 12, 0.3) + speye (30, 12);
%!  b = A * randn (12, 1);
%!  Q = full (A' * A);
%!  name = {"m_sp_trelvic", "m_trelvic", "m_dorvel"};
%!  args = {{1, A, A', b, 0, 0.1, [], zeros(12, 1), [], 3, 0}, ...
%!          {1, Q, A' * b, 0, [], 0.1, -ones(12, 1), ones(12, 1), 3, -Inf}, ...
%!          {1, A', b, [], 1, 3, 0}};
%!  nout = [2, 2, 2];
%!endfunction

%!function out = call_fresh (name, args, nout)
%!  clear (name);
%!  out = cell (1, nout);
%!  evalc ("[out{:}] = feval (name, args{:});");
%!endfunction

%!test
%! [name, ~, ~] = module_calls ();
%! titles = {"M_SP_TRELVIC  Bounded L1-regularised sparse least squares",
%!           "M_TRELVIC  Bounded L1-regularised dense quadratic",
%!           "M_DORVEL  Sparse linear system"};
%! for k = 1:numel (name)
%!   [~, ~, ext] = fileparts (which (name{k}));
%!   assert (ext, ".mex");
%!   text = evalc (sprintf ("help %s", name{k}));
%!   assert (! isempty (strfind (text, titles{k})), "help %s shows no help text", name{k});
%!   assert (! isempty (strfind (text, sprintf ("] = %s(", name{k}))));
%! endfor

%!test
%! [name, args, nout] = module_calls ();
%! built = tempname ();
%! unwind_protect
%!   evalc ("build_toolbox (built)");
%!   for k = 1:numel (name)
%!     addpath (built);
%!     assert (fileparts (which (name{k})), built);
%!     fromScript = call_fresh (name{k}, args{k}, nout(k));
%!     rmpath (built);
%!     assert (! strcmp (fileparts (which (name{k})), built));
%!     fromBuild = call_fresh (name{k}, args{k}, nout(k));
%!     for j = 1:nout(k)
%!       assert (typecast (fromScript{j}(:), "uint64"), typecast (fromBuild{j}(:), "uint64"));
%!     endfor
%!   endfor
%! unwind_protect_cleanup
%!   if (any (strcmp (built, strsplit (path (), pathsep ()))))
%!     rmpath (built);
%!   endif
%!   for k = 1:numel (name)
%!     clear (name{k});
%!   endfor
%!   confirm_recursive_rmdir (false, "local");
%!   if (exist (built, "dir"))
%!     rmdir (built, "s");
%!   endif
%! end_unwind_protect
