## The .m code of toolbox/ and examples/ runs in MATLAB as well as Octave:
## no Octave-only syntax outside comments and strings (octave_only_syntax),
## and no call of an Octave-only function (the shadows of octave_only/, which
## run_matlab_check puts first on the path while the suites of the functions
## and the examples run). Both checks are tried here on fixtures first.

%!function folder = source_root ()
%!  folder = fileparts (fileparts (fileparts (which ("octave_only_syntax"))));
%!endfunction

%!function files = matlab_sources ()
%!  root = source_root ();
%!  files = [glob(fullfile (root, "toolbox", "*.m")); glob(fullfile (root, "toolbox", "private", "*.m"));
%!           glob(fullfile (root, "examples", "*.m"))];
%!endfunction

## hits = scan_text (text): octave_only_syntax over text written to a scratch file.
%!function hits = scan_text (text)
%!  file = [tempname() ".m"];
%!  fid = fopen (file, "w");
%!  fputs (fid, text);
%!  fclose (fid);
%!  unwind_protect
%!    hits = octave_only_syntax ({file});
%!  unwind_protect_cleanup
%!    delete (file);
%!  end_unwind_protect
%!  hits = regexprep (hits, '^.*?:(\d+): ', '$1: ');
%!endfunction

%!test
%! % Each line alone in a function file, and what the scan says of it: the
%! % line of lasso_solve.m that called rows first.
%! cases = {
%!   "sub.epochWork = nnz(sub.A)^2 / max(1, rows(sub.A));", "rows or columns"
%!   "n = columns (A);",                  "rows or columns"
%!   "printf('%d\\n', 3);",               "Octave's printing function"
%!   "fdisp(stdout, x);",                 "Octave's printing function"
%!   "puts('a');",                        "Octave's printing function"
%!   "s = sumsq(r);",                     "sumsq"
%!   "fflush(stdout);",                   "fflush"
%!   "if a != b, x = 1; end",             "'!='"
%!   "if !isempty(x), y = 1; end",        "'!' as not"
%!   "x = 1;  # a note",                  "a # comment"
%!   "fprintf(\"%d\\n\", 1);",            "a double-quoted string"
%!   "k++;",                              "'++' or '--'"
%!   "k += 2;",                           "an operator with ="
%!   "y = x ** 2;",                       "'**'"
%!   "endif",                             "an Octave end keyword"
%!   "end_try_catch",                     "an Octave end keyword"
%!   "unwind_protect",                    "unwind_protect"
%!   "until k > 3",                       "a do-until loop"
%!   "v = size(A)(1);",                   "indexing the result"
%!   };
%! for k = 1:rows (cases)
%!   hits = scan_text (sprintf ("function f ()\n%s\nend\n", cases{k, 1}));
%!   assert (numel (hits) == 1 && strncmp (hits{1}, ["2: " cases{k, 2}], 3 + numel (cases{k, 2})), ...
%!           "%s: %s", cases{k, 1}, strjoin (hits, "; "));
%! endfor

%!test
%! % What MATLAB reads as Octave does: transposes after names, brackets, dots
%! % and quotes; quotes, % and ! inside strings; comments and help text with
%! % Octave syntax; a variable named rows; cell contents indexed; %{ %} blocks.
%! text = strjoin ({
%!   "function f (A)"
%!   "% printf(\"x\") and rows(A) != 0 in a comment, # too"
%!   "%!test"
%!   "%! assert (rows (A) != 0);"
%!   "B = A'; C = A''; D = A.'; E = [A' A(1, :)'];  F = {A}'; G = 2';"
%!   "s = 'it''s 100%! # not a comment';"
%!   "fprintf('%d != %d\\n', 1, 2);  % ++ and += here are a comment"
%!   "rows = cell (2, 1);  rows{1} = 1;"
%!   "v = F{1}(2);  w = F{1}{1};"
%!   "if a ~= b && ~isempty(s), z = x ^ 2; end"
%!   "t = [1 -1] * -2;  u = a - -b;"
%!   "x = A(end)' + ...  rows(A) ++"
%!   "    1;"
%!   "%{"
%!   "printf(\"in a block comment\");"
%!   "%}"
%!   "end"}, "\n");
%! hits = scan_text (text);
%! assert (isempty (hits), strjoin (hits, "; "));

%!test
%! % A script may not define functions: Octave needs them before their use,
%! % MATLAB after all its statements. A function file may.
%! hits = scan_text ("x = 1;\nfunction y = g (x)\n  y = x;\nend\n");
%! assert (hits, {"2: a function in a script (Octave needs it before its use, MATLAB at the end)"});
%! assert (isempty (scan_text ("% help\nfunction f ()\ng ();\nend\nfunction g ()\nend\n")));

%!test
%! % The tree itself passes.
%! files = matlab_sources ();
%! assert (numel (files) >= 20);
%! hits = octave_only_syntax (files);
%! assert (isempty (hits), "Octave-only syntax:\n%s", strjoin (hits, "\n"));

%!test
%! % The code a user pastes: the examples of the help files in the toolbox
%! % folder and the README's.
%! readme = fileread (fullfile (source_root (), "README.md"));
%! code = cellfun (@(b) b{1}, regexp (readme, "```matlab\n(.*?)```", "tokens"), "UniformOutput", false);
%! files = dir (fullfile (fileparts (which ("m_sp_trelvic")), "*.m"));
%! for k = 1:numel (files)
%!   [~, name] = fileparts (files(k).name);
%!   code = [code, help_examples(name)];
%! endfor
%! assert (numel (code) >= 10);
%! hits = scan_text (strjoin (code, "\n"));
%! assert (isempty (hits), "Octave-only syntax in pasted code:\n%s", strjoin (hits, "\n"));

%!test
%! % The shadows: a call of rows from code under check fails, names the
%! % file and what to use, and is recorded; from a test, rows is the builtin.
%! global octave_only_calls
%! folder = tempname ();
%! mkdir (folder);
%! fid = fopen (fullfile (folder, "uses_rows.m"), "w");
%! fputs (fid, "function n = uses_rows (A)\nn = nnz(A)^2 / max(1, rows(A));\nend\n");
%! fclose (fid);
%! addpath (folder);
%! recorded = octave_only_calls;
%! unwind_protect
%!   assert (rows (ones (3, 2)), 3);
%!   try
%!     uses_rows (speye (3));
%!     error ("uses_rows ran: rows is not shadowed");
%!   catch err
%!     assert (err.identifier, "octave_only:call");
%!     assert (err.message, sprintf ("MATLAB has no rows (%s, line 2): use size (A, 1)", ...
%!                                   fullfile (folder, "uses_rows.m")));
%!   end_try_catch
%!   assert (numel (octave_only_calls), numel (recorded) + 1);
%! unwind_protect_cleanup
%!   octave_only_calls = recorded;
%!   rmpath (folder);
%!   confirm_recursive_rmdir (false, "local");
%!   rmdir (folder, "s");
%! end_unwind_protect
