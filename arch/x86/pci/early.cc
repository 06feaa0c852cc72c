/* Boot-time PCI configuration access through configuration mechanism 1
 * (ports 0xcf8/0xcfc), usable before the PCI subsystem exists. */
#include <tarel/types.h>

#define PCI_CONF1_ADDRESS_PORT 0xcf8
#define PCI_CONF1_DATA_PORT 0xcfc

static inline void conf1_outl(u32 value, u16 port)
{
	__asm__ __volatile__("outl %0, %w1" : : "a"(value), "Nd"(port));
}

static inline u32 conf1_inl(u16 port)
{
	u32 value;

	__asm__ __volatile__("inl %w1, %0" : "=a"(value) : "Nd"(port));
	return value;
}

/* Enable bit, bus, device, function and the dword-aligned offset. */
static u32 conf1_address(u8 bus, u8 slot, u8 func, u8 offset)
{
	return 0x80000000u | ((u32)bus << 16) | ((u32)slot << 11) | ((u32)func << 8) |
	       (offset & 0xfcu);
}

extern "C" u32 read_pci_config(u8 bus, u8 slot, u8 func, u8 offset)
{
	conf1_outl(conf1_address(bus, slot, func, offset), PCI_CONF1_ADDRESS_PORT);
	return conf1_inl(PCI_CONF1_DATA_PORT);
}
