/* The fake I/O port space of host builds: 64 KiB of little-endian bytes,
 * all zero at start, that port reads and writes reach (asm/io.h), with
 * hooks for tests that model a device (ports, registers, the TSC). */
#include <tarel/types.h>

extern "C" {
u8 tarel_host_ports[0x10000 + 3];

/* A test's own device model: ports it answers (true) bypass the bytes. */
bool (*tarel_host_port_read)(u16 port, int size, u32 *val);
bool (*tarel_host_port_write)(u16 port, u32 value, int size);
/* Register reads of a fake memory-mapped device, and a scripted TSC. */
bool (*tarel_host_mmio_readl)(const volatile void *addr, u32 *val);
u64 (*tarel_host_rdtsc)(void);

u32 tarel_host_inport(u16 port, int size)
{
	u32 v = 0;

	if (tarel_host_port_read && tarel_host_port_read(port, size, &v))
		return v;

	for (int i = 0; i < size; i++)
		v |= (u32)tarel_host_ports[port + i] << (8 * i);
	return v;
}

void tarel_host_outport(u16 port, u32 value, int size)
{
	if (tarel_host_port_write && tarel_host_port_write(port, value, size))
		return;
	for (int i = 0; i < size; i++)
		tarel_host_ports[port + i] = (u8)(value >> (8 * i));
}
}
