## code = help_examples (name): the examples of name's help text, each the
## lines under a heading that begins with "Example", as a user pastes them
## (the help's indent taken off); {} when it has none.
function code = help_examples (name)
  lines = strsplit (get_help_text (name), "\n");
  code = {};
  k = 1;
  while (k <= numel (lines))
    heading = regexp (lines{k}, '^(\s*)Example', "tokens", "once");
    k += 1;
    if (isempty (heading))
      continue;
    endif
    block = {};
    while (k <= numel (lines) && is_below (lines{k}, numel (heading{1})))
      block{end+1} = lines{k};
      k += 1;
    endwhile
    code{end+1} = strjoin (strip_indent (block), "\n");
  endwhile
endfunction

## A line of the block: blank, or indented deeper than its heading.
function below = is_below (line, headingIndent)
  below = isempty (strtrim (line)) || numel (regexp (line, '^\s*', "match", "once")) > headingIndent;
endfunction

function block = strip_indent (block)
  filled = block(! cellfun (@(l) isempty (strtrim (l)), block));
  indent = min (cellfun (@(l) numel (regexp (l, '^\s*', "match", "once")), filled));
  block = cellfun (@(l) l(min (indent, numel (l)) + 1:end), block, "UniformOutput", false);
endfunction
