## names = toolbox_functions (): the functions a user calls first, over the
## modules, m_certify, the helper module they stop on, and m_qp, trelvic_qp's engine.
function names = toolbox_functions ()
  names = {"trelvic_lasso", "trelvic_path", "trelvic_qp", "dorvel_solve", "m_certify", "m_qp"};
endfunction
