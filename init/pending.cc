/* Temporary weak stand-ins for services whose subsystems are being built
 * at the same time as start-up: the real definitions replace them at link
 * time.  This file goes away once they have all landed. */

#include <linux/compiler.h>
#include <linux/sprintf.h>

extern "C" {

/* Processor identification (x86 CPU features). */
__weak void early_cpu_init(void)
{
}

/* Flaw detection and mitigation selection (x86 CPU features). */
__weak void check_bugs(void)
{
}

/* The kernel symbol table: without it a symbol is shown as its address. */
__weak int sprint_symbol_no_offset(char *buffer, unsigned long address)
{
	return sprintf(buffer, "0x%lx", address);
}

}
