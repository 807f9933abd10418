## names = toolbox_functions (): the functions a user calls first, over the
## modules, and their helper modules m_certify and m_lasso.
function names = toolbox_functions ()
  names = {"trelvic_lasso", "trelvic_path", "trelvic_qp", "dorvel_solve", "m_certify", "m_lasso"};
endfunction
