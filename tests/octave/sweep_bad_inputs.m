## Calls a module inside Octave with every input replaced in turn by values it
## must not be (other classes, Octave's single and function handles among
## them, complex, other storage and shapes, empty arrays, NaN, infinities,
## negative and huge values), then with wrong counts of inputs and outputs.
## Every call must end in an error that the module raised ("<module>:
## MATLAB:...") or that Octave raised itself when asked for an array too large
## to create, or in outputs of the promised shapes; a crash ends Octave and
## fails the suite. Returns a line for each call that did not end so, and the
## number of calls made.
function [unclean, tried] = sweep_bad_inputs (module, nlhs, inputs)
  unclean = {};
  tried = 0;
  for k = 1:numel (inputs)
    values = wrong_values (inputs{k});
    for j = 1:rows (values)
      args = inputs;
      args{k} = values{j, 2};
      r = call_in_octave (module, nlhs, args);
      tried++;
      if (! ended_cleanly (module, nlhs, r))
        unclean{end+1} = sprintf ("input %d as %s: %s", k, values{j, 1}, r.error);
      endif
    endfor
  endfor
  n = numel (inputs);
  for count = [0, n - 1, n + 1]
    args = [inputs, inputs](1:count);
    r = call_in_octave (module, nlhs, args);
    tried++;
    if (! ended_cleanly (module, nlhs, r))
      unclean{end+1} = sprintf ("%d inputs: %s", count, r.error);
    endif
  endfor
  for outputs = 0:3
    r = call_in_octave (module, outputs, inputs);
    tried++;
    if (! ended_cleanly (module, outputs, r))
      unclean{end+1} = sprintf ("%d outputs: %s", outputs, r.error);
    endif
  endfor
endfunction

function ok = ended_cleanly (module, nlhs, r)
  if (r.raised)
    ok = strncmp (r.error, [module ": MATLAB:"], numel (module) + 9) ...
         || ! isempty (strfind (r.error, "failed to allocate")) ...
         || ! isempty (strfind (r.error, "out of memory"));
    return;
  endif
  ok = numel (r.outputs) >= nlhs;
  for j = 1:min (nlhs, 2)
    ok = ok && columns (r.outputs{j}) == 1 && isa (r.outputs{j}, "double");
  endfor
  if (nlhs >= 2)
    ok = ok && rows (r.outputs{2}) >= 1;
  endif
endfunction

## Name and value of each wrong value for an input like `valid`.
function values = wrong_values (valid)
  [m, n] = size (valid);
  values = {"char", repmat("a", m, n);
            "logical", true(m, n);
            "int32", zeros(m, n, "int32");
            "single", zeros(m, n, "single");
            "cell", cell(m, n);
            "struct", struct();
            "function handle", @sin;
            "empty 0x0", [];
            "empty 0x1", zeros(0, 1);
            "empty 1x0", zeros(1, 0);
            "sparse 0x0", sparse(0, 0)};
  specials = {"NaN", NaN; "Inf", Inf; "-Inf", -Inf; "-1", -1; "-0", -0; "0", 0; "0.5", 0.5;
              "1e18", 1e18; "2^61", 2^61; "2^63", 2^63; "2^64", 2^64; "1e300", 1e300; "-1e300", -1e300};
  specials(:, 1) = strcat ("scalar ", specials(:, 1));
  values = [values; specials];
  if (issparse (valid))
    values = [values;
              {"complex", valid * 1i;
               "logical sparse", logical(valid);
               "stored NaN", spfun(@(v) NaN * v, valid);
               "stored Inf", spfun(@(v) Inf * abs (v), valid);
               "no stored entry", sparse(m, n);
               "transposed shape", sparse(ones(n, m + (m == n)));
               "one row more", sparse(ones(m + 1, n));
               "full storage", full(valid)}];
  else
    values = [values;
              {"complex", complex(valid, 1);
               "sparse storage", sparse(ones(m, n));
               "transposed", valid.';
               "larger", ones(m + 1, n + 2);
               "2x2", [3 1; 4 1]}];
    if (numel (valid) > 1)
      values = [values;
                {"one element short", valid(1:end-1)(:).';
                 "all NaN", NaN(m, n);
                 "all Inf", Inf(m, n);
                 "all -Inf", -Inf(m, n);
                 "all 1e300", 1e300 * ones(m, n)}];
    endif
  endif
endfunction
