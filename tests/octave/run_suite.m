## -*- texinfo -*-
## Runs the test blocks of one suite file and prints the closing count.
## Returns the process exit status: 0 when every block passed.
function status = run_suite (file)
  [passed, total] = test (file, "quiet", stdout);
  printf ("%d passed, %d failed\n", passed, total - passed);
  status = double (total == 0 || passed != total);
endfunction
