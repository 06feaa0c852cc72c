/* The initial address space: the kernel's own, used by the boot task. */

#include <tarel/mm_types.h>
#include <tarel/spinlock_types.h>
#include <tarel/user_namespace.h>
#include <asm/pgtable.h>

extern "C" struct mm_struct init_mm = {
	.pgd = init_top_pgt,
	.mm_users = ATOMIC_INIT(2),
	.mm_count = ATOMIC_INIT(1),
	INIT_MM_CONTEXT(init_mm),
	.page_table_lock = __SPIN_LOCK_UNLOCKED(init_mm.page_table_lock),
	.user_ns = &init_user_ns,
};
