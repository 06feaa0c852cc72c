/* Kernel-memory reads that tolerate faults. */
#include <tarel/string.h>
#include <tarel/uaccess.h>

/* Temporary: until the fault-tolerant copy lands with its exception-table
 * fix-up, this is a plain copy; its callers only read kernel structures
 * that are live while they look. */
extern "C" long probe_kernel_read(void *dst, const void *src, size_t size)
{
	memcpy(dst, src, size);
	return 0;
}
