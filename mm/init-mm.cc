/* The initial address space: the kernel's own, used by the boot task. */

#include <tarel/mm_types.h>

extern "C" struct mm_struct init_mm = {};
