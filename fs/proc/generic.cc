/* Proc inode numbers.
 *
 * Temporary: only the allocator of the dynamic numbers that namespaces
 * take, until the proc file system brings its entries. */
#include <tarel/idr.h>
#include <tarel/kernel.h>
#include <tarel/proc_ns.h>

/* Dynamic numbers start above every fixed one. */
static constexpr unsigned int PROC_DYNAMIC_FIRST = 0xF0000000U;
static DEFINE_IDA(proc_inum_ida);

extern "C" int proc_alloc_inum(unsigned int *inum)
{
	int i = ida_alloc_max(&proc_inum_ida, UINT_MAX - PROC_DYNAMIC_FIRST, GFP_KERNEL);

	if (i < 0)
		return i;
	*inum = PROC_DYNAMIC_FIRST + (unsigned int)i;
	return 0;
}

extern "C" void proc_free_inum(unsigned int inum)
{
	ida_free(&proc_inum_ida, inum - PROC_DYNAMIC_FIRST);
}
