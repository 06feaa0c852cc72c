/* The fake I/O port space of host builds: 64 KiB of little-endian bytes,
 * all zero at start, that port reads and writes reach (asm/io.h). */
#include <tarel/types.h>

extern "C" {
u8 tarel_host_ports[0x10000 + 3];

u32 tarel_host_inport(u16 port, int size)
{
	u32 v = 0;

	for (int i = 0; i < size; i++)
		v |= (u32)tarel_host_ports[port + i] << (8 * i);
	return v;
}

void tarel_host_outport(u16 port, u32 value, int size)
{
	for (int i = 0; i < size; i++)
		tarel_host_ports[port + i] = (u8)(value >> (8 * i));
}
}
