// The MEX operations the modules use, and nothing else.
//
// Built for a real host (MATLAB's mex defines MATLAB_MEX_FILE; the Octave
// build defines HOST_OCTAVE), this takes the host's own header. Otherwise it declares
// the operations itself, as the substitute host in host/substitute implements
// them: 64-bit dimensions and indices, the 64-bit forms imported under the
// symbol version v7.3.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(MATLAB_MEX_FILE) || defined(HOST_OCTAVE)

#include <mex.h>

#if defined(HOST_OCTAVE)
// Octave has no 32-bit creation form; its dimensions are 64-bit, so the
// narrowing the dense gateway relies on is done here.
inline mxArray* mxCreateDoubleMatrix_700(int m, int n, mxComplexity flag) {
    return mxCreateDoubleMatrix(static_cast<mwSize>(m), static_cast<mwSize>(n), flag);
}
#endif

#else  // the substitute host

typedef struct mxArray_tag mxArray;
typedef std::size_t mwSize;
typedef std::size_t mwIndex;
typedef enum { mxREAL = 0, mxCOMPLEX = 1 } mxComplexity;

#if defined(_WIN32)
#define MEX_ENTRY __declspec(dllexport)
#else
#define MEX_ENTRY __attribute__((visibility("default")))
#endif

extern "C" {
MEX_ENTRY void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

std::size_t mxGetM(const mxArray* a);
std::size_t mxGetN(const mxArray* a);
std::size_t mxGetNumberOfElements(const mxArray* a);
double* mxGetPr(const mxArray* a);
mwIndex* mxGetIr(const mxArray* a);
mwIndex* mxGetJc(const mxArray* a);
bool mxIsDouble(const mxArray* a);
bool mxIsSparse(const mxArray* a);
bool mxIsComplex(const mxArray* a);
mxArray* mxCreateDoubleMatrix(mwSize m, mwSize n, mxComplexity flag);
mxArray* mxCreateDoubleMatrix_700(int m, int n, mxComplexity flag);
void mxDestroyArray(mxArray* a);

int mexPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void mexErrMsgTxt(const char* message);
}

#endif
