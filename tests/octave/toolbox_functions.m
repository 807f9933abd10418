## names = toolbox_functions (): the functions a user calls first, over the
## modules, the helper modules of their certificates and checks, and m_qp, trelvic_qp's engine.
function names = toolbox_functions ()
  names = {"trelvic_lasso", "trelvic_path", "trelvic_cv", "trelvic_plot", "trelvic_qp", "dorvel_solve", "m_lasso_gap", "m_qp_residual", "m_check_pair", "m_qp"};
endfunction
