%M_DORVEL_BOX  Sparse linear system by parallel randomised Kaczmarz iterations, x kept in a box.
%
%   [x, residualHistory] = m_dorvel_box(nThread, At, b, x0, stepsize, maxEpoch, minResidual, lowerBound, upperBound)
%   [x, residualHistory, bestX] = m_dorvel_box(...)
%
%   is m_dorvel with bounds lowerBound <= x <= upperBound: every element of
%   x that a step changes is clamped to its bounds right after the step, as
%   projection methods with a box do after every row. Clamping after each
%   row, not once per epoch, keeps the iterate in the box all the time and
%   reaches a better point on noisy problems (images that must not be
%   negative, for example). With no bound ([] for both) a call gives the
%   bits of m_dorvel. The starting point is taken as it is; the first step
%   that touches an element brings it into the box.
%
%   Inputs (real double; scalars are read as their first element)
%     nThread, At, b, x0, stepsize, maxEpoch, minResidual   as for m_dorvel.
%     lowerBound   [] (none) or N values, -Inf allowed.
%     upperBound   [] (none) or N values, Inf allowed. Where a lower bound
%                  exceeds its upper bound, the lower one wins.
%
%   Outputs (the first two must be asked for)
%     x                N-by-1 solution: x after the last epoch run.
%     residualHistory  nEpoch-by-1, norm(A*x - b)^2 after each epoch run.
%     bestX            N-by-1, x after the epoch of least residual: the
%                      epoch k of [~, k] = min(residualHistory). Kept, when
%                      asked for, by a copy of x at the end of each epoch
%                      that beats the best so far; x and residualHistory
%                      are the same as without it. dorvel_solve returns it.
%
%   Console output and stopping a solve: as for m_dorvel.
%
%   Errors (Octave shows them after "m_dorvel_box: ", with no identifier)
%     MATLAB:dorvel_box: 9 inputs required.    another number of inputs
%     MATLAB:dorvel_box: 2 outputs required.   fewer than 2 outputs
%     MATLAB:dorvel_box: at most 3 outputs (x, residualHistory, bestX).
%                                              more than 3
%     MATLAB:dorvel_box: input <k> (<name>) <what>.
%                                              a refused input, as for m_dorvel;
%                                              a bound that is not [] must have
%                                              at least N elements.
%     MATLAB:error in computing.               nothing solved, as for m_dorvel
%
%   Example: a non-negative solution of an overdetermined consistent system
%     A = sprand(4000, 1000, 0.01) + speye(4000, 1000);  truth = rand(1000, 1);
%     b = A*truth;
%     [x, r] = m_dorvel_box(4, A', b, [], 1, 200, 1e-12, zeros(1000, 1), []);
%     [min(x), norm(x - truth)]
%
%   See also m_dorvel, dorvel_solve.

%!test
%! % Orthogonal equations whose own solutions lie outside the box: each
%! % step lands on its hyperplane, then the clamp takes the element back.
%! At = sparse ([1, 3, 2], [1, 2, 3], [2, 4, 2]);
%! evalc ("[x, r] = m_dorvel_box (1, At, [6; -2; 1], [], 1, 3, -1, [0; 0; -1], [2; 0.25; 1]);");
%! assert (x, [2; 0.25; -0.5]);
%! assert (r, [4.25; 4.25; 4.25]);
%!test
%! % Three equations that contradict each other, stepsize 1.9: the residual
%! % goes up and down, and bestX has the least of the history.
%! At = sparse ([1, 2, 1, 2, 1], [1, 1, 2, 2, 3], [1, 1, 1, -1, 2]);
%! b = [1; 0; 3];
%! evalc ("[x, r, best] = m_dorvel_box (1, At, b, [], 1.9, 8, -1, [], []);");
%! assert (sumsq (At' * best - b), min (r), 1e-12 * max (r));
%! assert (sumsq (At' * x - b), r(end), 1e-12 * max (r));
%!error <MATLAB:dorvel_box: input 8 \(lowerBound\) must have at least 3 elements\.>
%! [x, r] = m_dorvel_box (1, speye (3), [1; 1; 1], [], 1, 5, 0, [0; 0], []);
