%M_CHECK_PAIR  Whether a sparse A and the At given with it are finite and transposes, on threads.
%
%   [finite, transposed] = m_check_pair(nThread, A, At)
%
%   checks a sparse A and the At given with it before a solve: finite is 1
%   when every stored value of both is finite, and transposed is 1 when At
%   has the sizes and the stored count of A' and passes a probe: v'*A*u
%   summed over the columns of A against u'*At*v summed over those of At,
%   for fixed u and v (hashes of the indices). Both are 1 or 0, as doubles.
%   Each sum reads its matrix once, on nThread threads: in Octave a sparse
%   product runs on one. trelvic_lasso, trelvic_path and dorvel_solve check
%   their A (and an At given to them) with it.
%
%   Errors (Octave shows them after "m_check_pair: ")
%     MATLAB:check_pair: 3 inputs and at most 2 outputs required: [finite,
%       transposed] = m_check_pair(nThread, A, At).
%     MATLAB:check_pair: input <k> (<name>) <what>.   as the modules' readers say
%
%   See also m_lasso_gap, m_qp_residual, dorvel_solve.

%!test
%! A = sparse ([1, 2, 0; 0, 0, 3]);
%! [finite, transposed] = m_check_pair (2, A, A');
%! assert ([finite, transposed], [1, 1]);
%! [finite, transposed] = m_check_pair (1, A * NaN, A);
%! assert ([finite, transposed], [0, 0]);
%!error <MATLAB:check_pair: 3 inputs and at most 2 outputs required>
%! m_check_pair (1, speye (2));
