## assert_help_tests_pass (name): the test blocks at the end of module name's
## help file, the one beside the module, all pass, as `test name` runs them.
function assert_help_tests_pass (name)
  module = which (name);
  assert (file_in_loadpath ([name ".m"]), [module(1:end-numel(".mex")) ".m"]);
  passed = total = 0;
  evalc ("[passed, total] = test (name);");
  assert (total >= 2, "%s: %d test blocks in its help file", name, total);
  assert (passed == total, "%s: %d of %d test blocks of its help file pass", name, passed, total);
endfunction
