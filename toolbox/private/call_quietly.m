function varargout = call_quietly(module, varargin)
%CALL_QUIETLY  Calls a module with its console text captured, not shown.
varargout = cell(1, max(nargout, 1));
evalc('[varargout{:}] = feval(module, varargin{:});');
end
