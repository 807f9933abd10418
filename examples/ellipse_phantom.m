function image = ellipse_phantom(N)
% ELLIPSE_PHANTOM  An N-by-N head-like test image of ten ellipses, with values from 0 to 1.
%
%   image = ellipse_phantom(N)
%
% The ellipses of the modified Shepp-Logan head: a skull of value 1, a brain
% that brings the inside down to 0.2, two dark ventricles at 0, and small
% features 0.1 brighter. Each pixel takes the value at its centre, on the
% grid of parallel_beam (row 1 at the top, the image spanning [-1, 1] in
% both directions).

% value, half-axes (a, b), centre (x0, y0), rotation in degrees
ellipses = [
     1.0  0.69   0.92    0      0       0
    -0.8  0.6624 0.874   0     -0.0184  0
    -0.2  0.11   0.31    0.22   0     -18
    -0.2  0.16   0.41   -0.22   0      18
     0.1  0.21   0.25    0      0.35    0
     0.1  0.046  0.046   0      0.1     0
     0.1  0.046  0.046   0     -0.1     0
     0.1  0.046  0.023  -0.08  -0.605   0
     0.1  0.023  0.023   0     -0.606   0
     0.1  0.023  0.046   0.06  -0.605   0];
centres = ((1:N) - (N + 1) / 2) / (N / 2);
[x, y] = meshgrid(centres, -centres);
image = zeros(N);
for k = 1:size(ellipses, 1)
    e = num2cell(ellipses(k, :));
    [value, a, b, x0, y0, degrees] = e{:};
    phi = degrees * pi / 180;
    u = (x - x0) * cos(phi) + (y - y0) * sin(phi);
    v = -(x - x0) * sin(phi) + (y - y0) * cos(phi);
    inside = (u / a) .^ 2 + (v / b) .^ 2 <= 1;
    image(inside) = image(inside) + value;
end
% The sums of the values leave rounding just below 0 in the ventricles.
image = max(image, 0);
end
