## Octave shows a MEX module's help only from the .m file of the same name in
## the module's own folder, and pkg puts the modules in the architecture
## folder, apart from inst/. So each help file joins its module there; left
## in inst/, which comes first on the path, it would also hide the module.
function post_install (desc)
  modules = dir (fullfile (desc.archprefix, "*", "*.mex"));
  if (isempty (modules))
    error ("trelvic: no module was installed under %s", desc.archprefix);
  endif
  for k = 1:numel (modules)
    [~, name] = fileparts (modules(k).name);
    [status, msg] = movefile (fullfile (desc.dir, [name ".m"]), modules(k).folder);
    if (! status)
      error ("trelvic: could not move the help file of %s: %s", name, msg);
    endif
  endfor
endfunction
