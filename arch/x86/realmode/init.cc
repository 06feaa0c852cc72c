/* Low memory for the real-mode trampoline. */
#include <asm/page.h>
#include <asm/realmode.h>
#include <tarel/bug.h>
#include <tarel/init.h>
#include <tarel/kernel.h>
#include <tarel/memblock.h>
#include <tarel/printk.h>
#include <tarel/slab.h>

extern "C" {

struct real_mode_header *real_mode_header;

/* Temporary: the blob comes with SMP bring-up.  Until it is linked in, the
 * weak references are 0, the size is 0 and there is nothing to reserve. */
extern unsigned char real_mode_blob[] __attribute__((__weak__));
extern unsigned char real_mode_blob_end[] __attribute__((__weak__));

void set_real_mode_mem(phys_addr_t mem)
{
	real_mode_header = (struct real_mode_header *)__va(mem);
}

} /* extern "C" */

static size_t real_mode_size_needed(void)
{
	if (real_mode_header)
		return 0;
	return ALIGN((unsigned long)(real_mode_blob_end - real_mode_blob), PAGE_SIZE);
}

/* Finds and reserves the trampoline's pages below 1 MiB, where a processor
 * starting in real mode can execute.  Must run while start-up memory is
 * still handed out by memblock. */
extern "C" void __init reserve_real_mode(void)
{
	phys_addr_t mem;
	size_t size = real_mode_size_needed();

	if (!size)
		return;

	WARN_ON(slab_is_available());

	mem = memblock_find_in_range(0, 1 << 20, size, PAGE_SIZE);
	if (!mem) {
		pr_info("No sub-1M memory is available for the trampoline\n");
		return;
	}

	memblock_reserve(mem, size);
	set_real_mode_mem(mem);
}
