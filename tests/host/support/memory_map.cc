/* Host stand-ins for what the memory-map units reach outside themselves
 * and that has no meaning in a test process: the zero page (setup.cc in
 * the image, filled by the boot loader), the page-table set-up and the
 * paravirtual banner behind the platform table, and the stack dump of a
 * warning path.  Weak: a test or a real unit wins. */
#include <asm/setup.h>
#include <tarel/compiler.h>

extern "C" {
__weak struct boot_params boot_params;

__weak void paging_init(void)
{
}

__weak void default_banner(void)
{
}

__weak void dump_stack(void)
{
}
}
