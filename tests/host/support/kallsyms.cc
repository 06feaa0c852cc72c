/* Host stand-ins for the symbol table, which the formatting engine's %pS
 * family calls.  A test process carries no kernel symbol table, so every
 * address prints as "0x..." as an address without a symbol does.  Weak,
 * so a test's own table wins. */
#include <tarel/compiler.h>
#include <tarel/sprintf.h>

extern "C" {
__weak int sprint_symbol(char *buffer, unsigned long address)
{
	return sprintf(buffer, "0x%lx", address);
}

__weak int sprint_symbol_no_offset(char *buffer, unsigned long address)
{
	return sprintf(buffer, "0x%lx", address);
}

__weak int sprint_backtrace(char *buffer, unsigned long address)
{
	return sprintf(buffer, "0x%lx", address);
}
}
