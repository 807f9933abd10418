function v = kkt_push(g, z, lower, upper)
%KKT_PUSH  How hard each coordinate, resting at z (the box point nearest 0), is pushed out of it.
%   With g = A'*(b - A*z), coordinate j at z_j is optimal for lambda exactly
%   when v_j <= lambda: g_j may not exceed lambda where x_j can rise above
%   z_j, nor fall below -lambda where it can fall; v_j is 0 where l_j = u_j.
v = zeros(size(g));
canRise = upper > z;
canFall = lower < z;
v(canRise) = max(v(canRise), g(canRise));
v(canFall) = max(v(canFall), -g(canFall));
end
