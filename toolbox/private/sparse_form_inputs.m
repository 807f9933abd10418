function n = sparse_form_inputs()
%SPARSE_FORM_INPUTS  11 or 9: the call form of the m_sp_trelvic on the path, asked once.
%   A call with no inputs is refused before anything is read, with the count it wants.
persistent count
if isempty(count)
  try
    m_sp_trelvic();
  catch err
    count = 11;
    if ~isempty(strfind(err.message, '9 inputs required'))
      count = 9;
    end
  end
end
n = count;
end
