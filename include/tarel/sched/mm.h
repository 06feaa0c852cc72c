/* A task's references on address spaces: mm_count pins the structure
 * (a kernel thread borrowing the previous task's space holds one),
 * mm_users the address space itself. */
#ifndef _TAREL_SCHED_MM_H
#define _TAREL_SCHED_MM_H

#include <tarel/atomic.h>
#include <tarel/mm_types.h>

extern "C" void __mmdrop(struct mm_struct *mm);

static inline void mmgrab(struct mm_struct *mm)
{
	atomic_inc(&mm->mm_count);
}

static inline void mmdrop(struct mm_struct *mm)
{
	if (unlikely(atomic_dec_and_test(&mm->mm_count)))
		__mmdrop(mm);
}

#endif
