/* Host stand-in for where the image was loaded (head64.cc in the image).
 * Host addresses are all below the kernel-text mapping, so __pa never
 * takes the kernel-symbol path; phys_base only has to exist.  Tests that
 * hand out "physical" memory point page_offset_base at their fake memory
 * (0 makes a host address its own physical address). */
#include <tarel/compiler.h>

extern "C" {
__weak unsigned long phys_base;
}
