function file = figure_path(name)
% FIGURE_PATH  Where an example's figure is kept: docs/img/<name>.png in the repository.
file = fullfile(fileparts(fileparts(mfilename('fullpath'))), 'docs', 'img', [name '.png']);
end
