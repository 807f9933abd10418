## hits = octave_only_syntax (files): every use, outside comments and
## strings, of Octave syntax that MATLAB refuses or reads otherwise, and of
## a call of an Octave-only function, in the .m files named by the cellstr
## files; each hit "file:line: what". Help text and its %! test blocks are
## comments, and so not looked at.
function hits = octave_only_syntax (files)
  hits = {};
  for f = 1:numel (files)
    lines = strsplit (fileread (files{f}), "\n", "collapsedelimiters", false);
    code = code_lines (lines);
    for k = 1:numel (lines)
      for what = line_hits (code{k})
        hits{end+1} = sprintf ("%s:%d: %s", files{f}, k, what{1});
      endfor
    endfor
    for k = script_functions (code)
      hits{end+1} = sprintf ("%s:%d: %s", files{f}, k, ...
                             "a function in a script (Octave needs it before its use, MATLAB at the end)");
    endfor
  endfor
endfunction

## Each line with its comments cut off and the text of its strings taken out
## (a string becomes '' or ""); the lines of a %{ ... %} block are empty.
function code = code_lines (lines)
  code = cell (size (lines));
  inBlock = false;
  for k = 1:numel (lines)
    line = lines{k};
    if (regexp (line, '^\s*[%#]\{\s*$', "once"))
      inBlock = true;
    endif
    if (inBlock)
      inBlock = isempty (regexp (line, '^\s*[%#]\}\s*$', "once"));
      code{k} = "";
    else
      code{k} = code_of (line);
    endif
  endfor
endfunction

## A quote starts a string unless it follows a name, a number, a closing
## bracket, a dot or another quote, where it is the transpose. A comment
## starts at % or # outside a string (# is kept, to be reported), and at ...
function out = code_of (line)
  out = "";
  k = 1;
  while (k <= numel (line))
    ch = line(k);
    if (ch == "%" || (ch == "." && strncmp (line(k:end), "...", 3)))
      return;
    elseif (ch == "#")
      out = [out "#"];
      return;
    elseif (ch == "\"" || (ch == "'" && ! follows_value (out)))
      out = [out ch ch];
      k = string_end (line, k);
    else
      out = [out ch];
    endif
    k += 1;
  endwhile
endfunction

function value = follows_value (before)
  value = ! isempty (before) && any (before(end) == ["a":"z", "A":"Z", "0":"9", "_)]}.'"]);
endfunction

## The index of the quote that closes the string opened at k (a doubled
## quote stands for itself; Octave's "..." also takes \" ); the line's end
## when it is not closed.
function k = string_end (line, k)
  quote = line(k);
  k += 1;
  while (k <= numel (line))
    if (quote == "\"" && line(k) == "\\")
      k += 1;
    elseif (line(k) == quote)
      if (k == numel (line) || line(k + 1) != quote)
        return;
      endif
      k += 1;
    endif
    k += 1;
  endwhile
endfunction

## What a line of code holds that MATLAB does not take, each with what serves both.
function what = line_hits (code)
  rules = {
    '!=',                          "'!=' (use ~=)"
    '!(?!=)',                      "'!' as not (use ~)"
    '#',                           "a # comment (use %)"
    '""',                          "a double-quoted string (use '...' and fprintf's escapes)"
    '\+\+|--',                     "'++' or '--' (use x = x + 1)"
    '[-+*/^|&]=',                  "an operator with = such as '+=' (use x = x + ...)"
    '\*\*',                        "'**' (use ^)"
    '\<(endif|endfor|endwhile|endfunction|endswitch|end_try_catch|end_unwind_protect)\>', ...
                                   "an Octave end keyword (use end)"
    '\<unwind_protect(_cleanup)?\>', "unwind_protect (use onCleanup or try/catch)"
    '^\s*(do|until)\>',            "a do-until loop (use while)"
    '[)\]][({]',                   "indexing the result of a call or a bracket, f(x)(k) (assign it first)"
    '\<(printf|puts|fputs|fdisp)\s*\(', "Octave's printing function (use fprintf or disp)"
    '\<(rows|columns)\s*\(',       "rows or columns (use size (A, 1) or size (A, 2))"
    '\<sumsq\s*\(',                "sumsq (use sum (abs (x) .^ 2))"
    '\<fflush\s*\(',               "fflush (MATLAB has none; fprintf to the console needs none)"};
  what = {};
  for r = 1:rows (rules)
    if (regexp (code, rules{r, 1}, "once"))
      what{end+1} = rules{r, 2};
    endif
  endfor
endfunction

## The lines of a script (a file whose first statement is not a function)
## that define a function.
function k = script_functions (code)
  statements = find (! cellfun (@(c) isempty (strtrim (c)), code));
  k = [];
  if (! isempty (statements) && isempty (regexp (code{statements(1)}, '^\s*function\>', "once")))
    k = statements(! cellfun (@isempty, regexp (code(statements), '^\s*function\>', "once")));
  endif
endfunction
