## The toolbox folder as a user meets it: a call runs the module, help shows
## the help file beside it, whose test blocks pass there, and build_toolbox
## builds modules from source that give the same bits as the build's own.

%!test
%! [name, ~, ~] = toolbox_calls ();
%! titles = {"M_SP_TRELVIC  Bounded L1-regularised sparse least squares",
%!           "M_TRELVIC  Bounded L1-regularised dense quadratic",
%!           "M_DORVEL  Sparse linear system",
%!           "M_DORVEL_BOX  Sparse linear system"};
%! for k = 1:numel (name)
%!   [~, ~, ext] = fileparts (which (name{k}));
%!   assert (ext, ".mex");
%!   text = evalc (sprintf ("help %s", name{k}));
%!   assert (! isempty (strfind (text, titles{k})), "help %s shows no help text", name{k});
%!   assert (! isempty (strfind (text, sprintf ("] = %s(", name{k}))));
%! endfor

%!test
%! [name, ~, ~] = toolbox_calls ();
%! name = [name, toolbox_functions()];
%! for k = 1:numel (name)
%!   assert_help_tests_pass (name{k});
%! endfor

## The functions over the modules: help shows the synopsis and the options.
%!test
%! for name = toolbox_functions ()
%!   text = evalc (sprintf ("help %s", name{1}));
%!   assert (! isempty (strfind (text, [upper(name{1}) "  "])), "help %s shows no title", name{1});
%!   assert (! isempty (strfind (text, sprintf ("= %s(", name{1}))), "help %s shows no call form", name{1});
%!   assert (! isempty (regexp (text, "See also [^\n]*\.")), "help %s has no See also line", name{1});
%! endfor
%! assert (! isempty (strfind (evalc ("help trelvic_lasso"), "'Tol'")));

%!test
%! [name, args, nout] = toolbox_calls ();
%! built = tempname ();
%! unwind_protect
%!   evalc ("build_toolbox (built)");
%!   for helper = {"m_lasso_gap", "m_qp_residual", "m_check_pair"}
%!     assert (exist (fullfile (built, [helper{1} "." mexext()]), "file") == 3, "build_toolbox built no %s", helper{1});
%!   endfor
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

%!function run_pasted (code)
%!  evalc (code);
%!endfunction

%!test
%! % Every example of every help file in the toolbox folder runs as it is
%! % written, pasted into a fresh workspace.
%! toolbox = fileparts (which ("m_sp_trelvic"));
%! files = dir (fullfile (toolbox, "*.m"));
%! shown = 0;
%! visible = get (0, "defaultfigurevisible");
%! set (0, "defaultfigurevisible", "off");
%! unwind_protect
%!   for k = 1:numel (files)
%!     [~, name] = fileparts (files(k).name);
%!     examples = help_examples (name);
%!     for e = 1:numel (examples)
%!       try
%!         run_pasted (examples{e});
%!       catch err
%!         error ("the example of %s fails: %s\n%s", name, err.message, examples{e});
%!       end_try_catch
%!       shown += 1;
%!     endfor
%!   endfor
%! unwind_protect_cleanup
%!   close all;
%!   set (0, "defaultfigurevisible", visible);
%! end_unwind_protect
%! assert (shown >= 3, "only %d examples found in the help files", shown);
