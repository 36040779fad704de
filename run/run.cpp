/*
 * Defines a run's entry points with bodies that do nothing.
 */
#include "run/run.h"

namespace brivox {

void RunPass(HWND, bool) {}

// Zero leaves the message to default dialog handling.
BOOL GENVERDLGPROC(HWND, UINT, WPARAM, LPARAM) { return 0; }

BOOL GENOPSDLGPROC(HWND, UINT, WPARAM, LPARAM) { return 0; }

}  // namespace brivox
