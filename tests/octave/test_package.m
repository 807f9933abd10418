## The Octave package as a user meets it, installed with pkg into folders of
## a scratch folder alone (PACKAGE_SCRATCH; HOME points there too): from the
## tarball (TRELVIC_PACKAGE), from the binary package that pkg build makes of
## it, and with a compiler that lacks C++20. The build's toolbox folder
## (TRELVIC_TOOLBOX) is on the path, beneath the package once it is loaded.

%!function folder = package_folder (name)
%!  folder = fullfile (getenv ("PACKAGE_SCRATCH"), name);
%!  [~] = mkdir (folder);
%!  pkg ("prefix", fullfile (folder, "share"), fullfile (folder, "lib"));
%!  pkg ("local_list", fullfile (folder, "octave_packages"));
%!endfunction

%!function files = files_under (folder)
%!  files = {};
%!  entries = dir (folder);
%!  for k = 1:numel (entries)
%!    entry = fullfile (folder, entries(k).name);
%!    if (! entries(k).isdir)
%!      files{end + 1} = entry;
%!    elseif (! any (strcmp (entries(k).name, {".", ".."})))
%!      files = [files, files_under(entry)];
%!    endif
%!  endfor
%!endfunction

%!function assert_nothing_left (folder)
%!  assert (isempty (pkg ("list", "trelvic")));
%!  left = [files_under(fullfile (folder, "share")), files_under(fullfile (folder, "lib"))];
%!  assert (isempty (left), "left behind: %s", strjoin (left, ", "));
%!  ## pkg ("local_list", list) itself creates an empty list.
%!  list = fullfile (folder, "octave_packages");
%!  if (exist (list, "file") && dir (list).bytes > 0)
%!    saved = load (list);
%!    assert (isempty (saved.local_packages));
%!  endif
%!endfunction

%!function remove_package ()
%!  if (! isempty (pkg ("list", "trelvic")))
%!    pkg ("unload", "trelvic");
%!    pkg ("uninstall", "-local", "trelvic");
%!  endif
%!endfunction

## Every module is the installed one, inside the folder, with its help file
## beside it: the title and call form, a "See also" line that names only
## what the package provides, and test blocks that pass.
%!function assert_installed (folder, name)
%!  desc = pkg ("describe", "-verbose", "trelvic"){1};
%!  provided = [cellfun(@(group) group.functions, desc.provides, "uniformoutput", false){:}];
%!  functions = toolbox_functions ();
%!  assert (sort (provided), sort ([name, functions]));
%!  for k = 1:numel (functions)
%!    [where, ~, ext] = fileparts (which (functions{k}));
%!    assert (strncmp (where, folder, numel (folder)), "%s is not the installed one", which (functions{k}));
%!    text = evalc (sprintf ("help %s", functions{k}));
%!    assert (! isempty (strfind (text, [upper(functions{k}) "  "])), "help %s shows no title", functions{k});
%!    assert_help_tests_pass (functions{k});
%!  endfor
%!  for k = 1:numel (name)
%!    [where, ~, ext] = fileparts (which (name{k}));
%!    assert (ext, ".mex");
%!    assert (strncmp (where, folder, numel (folder)), "%s is not the installed module", which (name{k}));
%!    text = evalc (sprintf ("help %s", name{k}));
%!    assert (! isempty (strfind (text, [upper(name{k}) "  "])), "help %s shows no title", name{k});
%!    assert (! isempty (strfind (text, sprintf ("] = %s(", name{k}))));
%!    seeAlso = regexp (text, "See also ([^\n]*)\\.", "tokens", "once");
%!    assert (numel (seeAlso) == 1, "help %s has no See also line", name{k});
%!    named = strtrim (strsplit (seeAlso{1}, ","));
%!    assert (all (ismember (named, provided)), "help %s names %s", name{k}, seeAlso{1});
%!    assert_help_tests_pass (name{k});
%!  endfor
%!endfunction

%!test
%! folder = package_folder ("source");
%! unwind_protect
%!   evalc ('pkg ("install", "-local", getenv ("TRELVIC_PACKAGE"))');
%!   pkg ("load", "trelvic");
%!   [name, args, nout] = toolbox_calls ();
%!   assert_installed (folder, name);
%!   fromPackage = cell (size (name));
%!   for k = 1:numel (name)
%!     fromPackage{k} = call_fresh (name{k}, args{k}, nout(k));
%!     next = call_quietly (name{k}, args{k}, nout(k));
%!     assert (! isequal (next{1}, fromPackage{k}{1}), "%s: two calls in a row do not differ", name{k});
%!     again = call_fresh (name{k}, args{k}, nout(k));
%!     for j = 1:nout(k)
%!       assert (typecast (again{j}(:), "uint64"), typecast (fromPackage{k}{j}(:), "uint64"));
%!     endfor
%!   endfor
%!   pkg ("unload", "trelvic");
%!   for k = 1:numel (name)
%!     assert (fileparts (which (name{k})), getenv ("TRELVIC_TOOLBOX"));
%!     fromToolbox = call_fresh (name{k}, args{k}, nout(k));
%!     for j = 1:nout(k)
%!       assert (typecast (fromPackage{k}{j}(:), "uint64"), typecast (fromToolbox{j}(:), "uint64"));
%!     endfor
%!   endfor
%!   pkg ("uninstall", "-local", "trelvic");
%!   assert_nothing_left (folder);
%! unwind_protect_cleanup
%!   remove_package ();
%! end_unwind_protect

## pkg build compiles the modules and packs them with the rest, without the
## Makefile; installing that package compiles nothing.
%!test
%! folder = package_folder ("binary");
%! unwind_protect
%!   built = fullfile (folder, "built");
%!   [~] = mkdir (built);
%!   evalc ('pkg ("build", built, getenv ("TRELVIC_PACKAGE"))');
%!   binary = glob (fullfile (built, "trelvic-*.tar.gz"));
%!   assert (numel (binary), 1);
%!   evalc ('pkg ("install", "-local", binary{1})');
%!   pkg ("load", "trelvic");
%!   [name, ~, ~] = toolbox_calls ();
%!   assert_installed (folder, name);
%!   pkg ("unload", "trelvic");
%!   pkg ("uninstall", "-local", "trelvic");
%!   assert_nothing_left (folder);
%! unwind_protect_cleanup
%!   remove_package ();
%! end_unwind_protect

## A compiler that refuses -std=c++20, as one from before C++20 does: the
## install fails on one line that says what is needed and how to choose
## another compiler, before anything is compiled. A second Octave runs it,
## since make's own error goes to the console, past pkg.
%!test
%! folder = package_folder ("old_compiler");
%! compiler = fullfile (folder, "c++17");
%! fid = fopen (compiler, "w");
%! fputs (fid, ["#!/bin/sh\n", ...
%!              "for a; do case $a in -std=c++2*) echo \"c++17: unrecognized option '$a'\" >&2; exit 1;; esac; done\n", ...
%!              "exec g++ \"$@\"\n"]);
%! fclose (fid);
%! chmod = system (sprintf ("chmod +x '%s'", compiler));
%! assert (chmod, 0);
%! install = sprintf (["pkg ('prefix', '%s', '%s'); pkg ('local_list', '%s');", ...
%!                     " pkg ('install', '-local', '%s');"], ...
%!                    fullfile (folder, "share"), fullfile (folder, "lib"), ...
%!                    fullfile (folder, "octave_packages"), getenv ("TRELVIC_PACKAGE"));
%! [status, output] = system (sprintf ("CXX='%s' '%s' --no-gui --norc --no-history -q --eval \"%s\" 2>&1", ...
%!                                     compiler, getenv ("TRELVIC_OCTAVE"), install));
%! assert (status != 0);
%! lines = strsplit (strtrim (output), "\n");
%! needs = sprintf ("trelvic needs a C++20 compiler (GCC 10 or later), and %s is not one; CXX selects another", compiler);
%! assert (sum (! cellfun (@isempty, strfind (lines, needs))) == 1, "no line says what is needed:\n%s", output);
%! assert (isempty (strfind (output, "unrecognized option")), "the compiler's own errors are shown:\n%s", output);
%! assert (numel (lines) < 12, "%d lines for a missing compiler:\n%s", numel (lines), output);
%! assert_nothing_left (folder);
