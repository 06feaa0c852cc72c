/* Per-processor descriptor tables. */

#include <asm/desc.h>
#include <linux/percpu-defs.h>
#include <linux/sched.h>

/* The global descriptor table of each processor: flat 32- and 64-bit
 * kernel code and kernel data, and the user segments.  The task-state and
 * local-descriptor-table slots are filled when the processor is set up. */
#define GDT_ENTRY_INIT(flags, base, limit)                                       \
	{ (u16)(limit), (u16)(base), (u16)((base) >> 16) & 0xff, (flags) & 0xf,  \
	  ((flags) >> 4) & 1, ((flags) >> 5) & 3, ((flags) >> 7) & 1,          \
	  ((limit) >> 16) & 0xf, ((flags) >> 12) & 1, ((flags) >> 13) & 1,      \
	  ((flags) >> 14) & 1, ((flags) >> 15) & 1, (u16)((base) >> 24) & 0xff }

DEFINE_PER_CPU(struct gdt_page, gdt_page) = { {
	[0] = {},
	[GDT_ENTRY_KERNEL32_CS] = GDT_ENTRY_INIT(0xc09b, 0, 0xfffff),
	[GDT_ENTRY_KERNEL_CS] = GDT_ENTRY_INIT(0xa09b, 0, 0xfffff),
	[GDT_ENTRY_KERNEL_DS] = GDT_ENTRY_INIT(0xc093, 0, 0xfffff),
	[GDT_ENTRY_DEFAULT_USER32_CS] = GDT_ENTRY_INIT(0xc0fb, 0, 0xfffff),
	[GDT_ENTRY_DEFAULT_USER_DS] = GDT_ENTRY_INIT(0xc0f3, 0, 0xfffff),
	[GDT_ENTRY_DEFAULT_USER_CS] = GDT_ENTRY_INIT(0xa0fb, 0, 0xfffff),
} };

/* The task running on each processor and its preemption count.  The boot
 * processor runs the boot task from the first instruction. */
DEFINE_PER_CPU(struct task_struct *, current_task) = &init_task;
DEFINE_PER_CPU(int, __preempt_count);
