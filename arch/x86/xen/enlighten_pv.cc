/* Paravirtualised Xen guest start. */

#include <tarel/compiler.h>

extern "C" {
/* The start-information page the hypervisor passes to startup_xen. */
void *xen_start_info;

/* Temporary: the paravirtual guest set-up comes with the hypervisor
 * support; until then such a guest stops here. */
__noreturn void xen_start_kernel(void)
{
	for (;;)
		__asm__ __volatile__("hlt");
}
}
