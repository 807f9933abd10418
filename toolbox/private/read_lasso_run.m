function [prob, run, x] = read_lasso_run(fname, A, b, opts)
%READ_LASSO_RUN  The checked problem, the run's settings and the starting point of trelvic_lasso and trelvic_path.
prob = read_sparse_problem(fname, A, b, opts);
n = size(prob.A, 2);
x = read_start(fname, opts.X0, prob.lower, prob.upper);
run.fname = fname;
run.form = sparse_form_inputs();
run.nThread = read_threads(fname, opts.Threads, n, 'columns of A');
run.tol = read_scalar(fname, 'Tol', opts.Tol, 0, Inf, false);
run.maxEpochs = read_scalar(fname, 'MaxEpochs', opts.MaxEpochs, 1, 2^53, true);
run.level = read_display(fname, opts.Display);
end
