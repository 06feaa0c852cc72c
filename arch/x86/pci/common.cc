/* PCI configuration access for the rest of the kernel.
 *
 * Temporary: the configuration access methods come with PCI; until then
 * no register can be reached this way and every access fails. */

#include <tarel/errno.h>
#include <tarel/types.h>

extern "C" int raw_pci_read(unsigned int domain, unsigned int bus, unsigned int devfn, int reg, int len,
			    u32 *val)
{
	return -EINVAL;
}

extern "C" int raw_pci_write(unsigned int domain, unsigned int bus, unsigned int devfn, int reg, int len,
			     u32 val)
{
	return -EINVAL;
}
