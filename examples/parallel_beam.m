function A = parallel_beam(N, anglesDegrees, nRays)
% PARALLEL_BEAM  System matrix of 2-D parallel-beam tomography: exact ray-pixel intersection lengths.
%
%   A = parallel_beam(N, anglesDegrees, nRays)
%
% The image is N-by-N pixels of side 1 covering the square [-N/2, N/2]^2,
% centred on the origin; pixel (i, j) is row i from the top and column j
% from the left, and x(:) orders them as Octave does (column by column).
% For each angle theta, nRays parallel rays one pixel apart, centred on the
% origin, run along (-sin(theta), cos(theta)) at the offsets s along
% (cos(theta), sin(theta)). Row (k - 1)*nRays + r of A is ray r of angle k;
% its entries are the lengths of that ray inside each pixel it crosses, so
% that A*x(:) is the line integral of the image along every ray.
%
% Each ray is cut where it crosses the grid's vertical and horizontal lines
% (Siddon's method); each piece between two cuts lies in one pixel, found
% from the piece's midpoint. All rays of one angle are cut at once.

offsets = ((1:nRays) - (nRays + 1) / 2)';
rows = cell(numel(anglesDegrees), 1);
cols = rows;
lengths = rows;
for k = 1:numel(anglesDegrees)
    [ray, pixel, len] = one_angle(N, anglesDegrees(k) * pi / 180, offsets);
    rows{k} = (k - 1) * nRays + ray;
    cols{k} = pixel;
    lengths{k} = len;
end
A = sparse(vertcat(rows{:}), vertcat(cols{:}), vertcat(lengths{:}), numel(anglesDegrees) * nRays, N * N);
end

% The pieces of every ray of one angle: the ray, the pixel and the length
% of each piece inside the image.
function [ray, pixel, len] = one_angle(N, theta, s)
c = cos(theta);
n = sin(theta);
grid = -N / 2 + (0:N);
% The ray's parameter t where x(t) = s*c - t*n and y(t) = s*n + t*c cross
% the grid lines; a ray parallel to one family never crosses it.
if abs(n) > 1e-12
    tx = (s * c - grid) / n;
else
    tx = inf(numel(s), 0);
end
if abs(c) > 1e-12
    ty = (grid - s * n) / c;
else
    ty = inf(numel(s), 0);
end
t = sort([tx, ty], 2);
piece = diff(t, 1, 2);
middle = (t(:, 1:end - 1) + t(:, 2:end)) / 2;
x = s * c - middle * n;
y = s * n + middle * c;
col = floor(x + N / 2) + 1;
row = floor(N / 2 - y) + 1;
inside = piece > 1e-9 & col >= 1 & col <= N & row >= 1 & row <= N;
[ray, ~] = find(inside);
pixel = row(inside) + (col(inside) - 1) * N;
len = piece(inside);
end
