## assert_help_tests_pass (name): the test blocks at the end of name's help
## file, the one beside the module (or the function itself), all pass, as
## `test name` runs them.
function assert_help_tests_pass (name)
  folder = fileparts (which (name));
  assert (file_in_loadpath ([name ".m"]), fullfile (folder, [name ".m"]));
  passed = total = 0;
  evalc ("[passed, total] = test (name);");
  assert (total >= 2, "%s: %d test blocks in its help file", name, total);
  assert (passed == total, "%s: %d of %d test blocks of its help file pass", name, passed, total);
endfunction
