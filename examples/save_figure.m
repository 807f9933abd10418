function save_figure(f, file)
% SAVE_FIGURE  Writes figure f to the PNG file, without a display, and closes it.
%
% Without a display Octave draws with gnuplot, whose cairo terminal renders
% the PNG itself; Octave's own png device would need Ghostscript. MATLAB's
% figures have no __graphics_toolkit__ property.
folder = fileparts(file);
if ~isempty(folder) && ~exist(folder, 'dir')
    mkdir(folder);
end
if exist('OCTAVE_VERSION', 'builtin') && strcmp(get(f, '__graphics_toolkit__'), 'gnuplot')
    print(f, '-dpngcairo', file);
else
    print(f, '-dpng', file);
end
close(f);
end
