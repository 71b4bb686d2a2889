#pragma once
// C interface of the generator-board Si5346 calculator: opaque instances and
// the register list for one wanted output frequency (MHz).

#ifdef __cplusplus
extern "C" {
#endif

// Longest list qxpll_Calculate ever writes: the caller's two arrays must hold
// this many values.
enum { QXPLL_MAX_PAIRS = 482 };

// A new calculator, or NULL when memory is exhausted.
void* qxpll_CreateInstance(void);
// Destroys a calculator; NULL, destroyed and never-created instances are ignored.
void qxpll_DestroyInstance(void* instance);
// Stores 156.25 into *inputA, *inputB and *outputB, computes the list for
// *outputA on the board (board id and type select the chip configuration),
// copies it into addresses and values, stores its length into *count and
// writes the four frequencies back as the calculation left them. When no list
// results (no plan for the output, a null pointer, an instance that was
// destroyed or never created, an internal failure) *count is 0 (if count is
// not NULL) and the arrays are untouched.
void qxpll_Calculate(void* instance, double* inputA, double* outputA, double* inputB, double* outputB,
                     unsigned short* addresses, unsigned short* values, int* count, int boardId, int boardType);

#ifdef __cplusplus
}
#endif
