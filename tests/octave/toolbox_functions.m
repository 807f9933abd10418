## names = toolbox_functions (): the functions a user calls first, over the
## modules, and m_certify, the helper module they stop on.
function names = toolbox_functions ()
  names = {"trelvic_lasso", "trelvic_path", "trelvic_cv", "trelvic_plot", "trelvic_qp", "dorvel_solve", "m_certify"};
endfunction
