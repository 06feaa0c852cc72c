/* The kernel's address space, which the boot task borrows; a unit of its
 * own, so that a test with its own init_mm takes precedence. */
#include <tarel/mm_types.h>

extern "C" struct mm_struct init_mm = {};
