function check_lambda(fname, run, lambda)
%CHECK_LAMBDA  The 9-input m_sp_trelvic has no L1 term: there lambda must be 0.
if run.form == 9 && any(lambda ~= 0)
  error('trelvic:input', ['%s: this m_sp_trelvic is the 9-input form, which has no L1 term: ' ...
                          'lambda must be 0 (build the 11-input form for lambda > 0)'], fname);
end
end
