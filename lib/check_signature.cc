/* Byte signatures in device memory (option ROMs, firmware tables). */
#include <tarel/export.h>
#include <tarel/compiler.h>
#include <tarel/types.h>

/* 1 when the first length bytes at io_addr equal signature (also for
 * length 0); the comparison stops at the first difference.  Each byte is
 * read once, as a device-memory read. */
extern "C" int check_signature(const volatile void __iomem *io_addr,
			       const unsigned char *signature, int length)
{
	const volatile u8 *p = static_cast<const volatile u8 *>(io_addr);

	while (length--) {
		if (*p != *signature)
			return 0;
		p++;
		signature++;
	}
	return 1;
}
EXPORT_SYMBOL(check_signature);
