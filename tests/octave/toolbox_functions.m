## names = toolbox_functions (): the functions a user calls first, over the
## modules, the helper modules of their certificates and checks, and the engines
## of the functions (m_lasso, m_lasso_folds, m_qp).
function names = toolbox_functions ()
  names = {"trelvic_lasso", "trelvic_path", "trelvic_cv", "trelvic_plot", "trelvic_qp", "dorvel_solve", "m_lasso_gap", "m_qp_residual", "m_check_pair", "m_lasso", "m_lasso_folds", "m_qp"};
endfunction
