/* Which kernel virtual addresses stand for memory the kernel manages. */
#include <asm/page.h>
#include <asm/processor.h>
#include <tarel/mmzone.h>

/*
 * True when x lies in the kernel-image mapping or the direct mapping and
 * its frame has a memory map.  An image address is valid only inside the
 * 1 GiB image window; a direct-map address only when the physical address
 * it stands for fits the processor's physical address width.
 */
extern "C" bool __virt_addr_valid(unsigned long x)
{
	unsigned long phys;

	if (x >= __START_KERNEL_map) {
		unsigned long offset = x - __START_KERNEL_map;

		if (offset >= KERNEL_IMAGE_SIZE)
			return false;
		phys = offset + phys_base;
	} else {
		if (x < PAGE_OFFSET)
			return false;
		phys = x - PAGE_OFFSET;
		if (phys >> boot_cpu_data.x86_phys_bits)
			return false;
	}

	if (phys >> MAX_PHYSMEM_BITS)
		return false;
	return pfn_valid(phys >> PAGE_SHIFT);
}
