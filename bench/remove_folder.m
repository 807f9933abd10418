function remove_folder(folder)
% REMOVE_FOLDER  a scratch folder and all it holds, in Octave without its question.
if exist('OCTAVE_VERSION', 'builtin')
  confirm_recursive_rmdir(false);
end
rmdir(folder, 's');
end
