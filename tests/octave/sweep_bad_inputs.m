## Calls a module or a function of the toolbox inside Octave with every
## input replaced in turn by values it must not be (other classes, Octave's
## single and function handles among them, complex, other storage and
## shapes, empty arrays, NaN, infinities, negative and huge values), then with
## wrong counts of inputs and outputs. Every call must end in an error that
## the module raised ("<module>: MATLAB:...") or that Octave raised itself
## when asked for an array too large to create, or in outputs of the promised
## shapes; a crash ends Octave and fails the suite. A function (an .m file
## over the modules) must end in its own refusal, "<function>: ..." with a
## trelvic: identifier (or Octave's refusal of too many inputs or outputs),
## or in its outputs: never in an error of Octave's that names neither, such
## as an undefined input or a field it lacks; a value of a class that no
## input takes (char, logical, cell, struct, a function handle, complex) must
## be refused with a text that names the input first (names: the names of the
## function's leading inputs; an option's value is named by its option). Its
## counts of inputs are every count below the one given, and one more. Returns a line for each call that did
## not end so, and the number of calls made.
function [unclean, tried] = sweep_bad_inputs (module, nlhs, inputs, names)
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
      elseif (is_function (module) && any (strcmp (values{j, 1}, wrong_classes ())) ...
              && ! refused_by_name (module, input_name (names, inputs, k), r))
        unclean{end+1} = sprintf ("input %d as %s, not refused by its name: %s", k, values{j, 1}, r.error);
      endif
    endfor
  endfor
  n = numel (inputs);
  counts = [0, n - 1, n + 1];
  if (is_function (module))
    counts = [0:n - 1, n + 1];
  endif
  for count = counts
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
  if (is_function (module))
    ok = ! r.raised && numel (r.outputs) >= nlhs;
    ok = ok || (strncmp (r.identifier, "trelvic:", 8) && strncmp (r.error, [module ": "], numel (module) + 2));
    ok = ok || (strcmp (r.identifier, "Octave:invalid-fun-call") ...
                && any (strcmp (r.error, {[module ": function called with too many inputs"], ...
                                          [module ": function called with too many outputs"]})));
    return;
  endif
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
    numeric = valid;
    if (! isnumeric (valid))
      numeric = ones (m, n);
    endif
    values = [values;
              {"complex", complex(numeric, 1);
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

## The wrong values that no input of a function takes: each must be refused
## in the input's name.
function labels = wrong_classes ()
  labels = {"char", "logical", "cell", "struct", "function handle", "complex", "logical sparse"};
endfunction

## The name of input k of a function: names{k} for its leading inputs, then
## the option's name for an option's value, "" for an option's name.
function name = input_name (names, inputs, k)
  name = "";
  if (k <= numel (names))
    name = names{k};
  elseif (mod (k - numel (names), 2) == 0)
    name = inputs{k - 1};
  endif
endfunction

## Refused by the function, its text naming the input first ("trelvic_cv:
## KFold ..."); any refusal of the function's own for an option's name.
function yes = refused_by_name (module, name, r)
  prefix = [module ": " name];
  yes = r.raised && strncmp (r.identifier, "trelvic:", 8) && strncmp (r.error, prefix, numel (prefix)) ...
        && (isempty (name) || any (r.error(numel (prefix) + 1) == " ("));
endfunction

## A function of the toolbox folder (an .m file), not a module.
function yes = is_function (name)
  yes = exist (name, "file") == 2;
endfunction
