/* Bases of the kernel's large virtual regions.  Without layout
 * randomisation they keep their defaults. */

#include <asm/page.h>

extern "C" {
unsigned long page_offset_base = __PAGE_OFFSET_BASE_L4;
}
