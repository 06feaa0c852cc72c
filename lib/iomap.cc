/* Accessors that take an I/O cookie, which names either a port or a
 * mapped address: ports are cookies PIO_OFFSET + port, mapped addresses
 * start at PIO_RESERVED.  A cookie at or below PIO_OFFSET is a bad access,
 * reported (at most ten times in all) and answered with all ones. */
#include <asm/io.h>
#include <tarel/bug.h>
#include <tarel/export.h>
#include <tarel/printk.h>

#define PIO_OFFSET 0x10000UL
#define PIO_MASK 0x0ffffUL
#define PIO_RESERVED 0x40000UL

static void bad_io_access(unsigned long port, const char *access)
{
	static int count = 10;

	if (count) {
		count--;
		WARN(1, KERN_ERR "Bad IO access at port %#lx (%s)\n", port, access);
	}
}

extern "C" {

u32 ioread32be(const void *addr)
{
	unsigned long port = (unsigned long)addr;

	if (port >= PIO_RESERVED)
		return __builtin_bswap32(readl(addr));
	if (port > PIO_OFFSET)
		return __builtin_bswap32(inl((u16)(port & PIO_MASK)));
	bad_io_access(port, "return pio_read32be(port)");
	return 0xffffffffU;
}
EXPORT_SYMBOL(ioread32be);

void iowrite32be(u32 val, void *addr)
{
	unsigned long port = (unsigned long)addr;

	if (port >= PIO_RESERVED)
		writel(__builtin_bswap32(val), addr);
	else if (port > PIO_OFFSET)
		outl(__builtin_bswap32(val), (u16)(port & PIO_MASK));
	else
		bad_io_access(port, "pio_write32be(val,port)");
}
EXPORT_SYMBOL(iowrite32be);

} /* extern "C" */
