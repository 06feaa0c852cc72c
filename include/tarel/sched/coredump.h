/* Whether a process's memory may be dumped or inspected: the low two
 * bits of its address space's flags. */
#ifndef _TAREL_SCHED_COREDUMP_H
#define _TAREL_SCHED_COREDUMP_H

#include <tarel/mm_types.h>

#define SUID_DUMP_DISABLE 0 /* no dump, no tracer access by others */
#define SUID_DUMP_USER 1    /* dumpable by its user */
#define SUID_DUMP_ROOT 2    /* dumpable by root only */

#define MMF_DUMPABLE_BITS 2
#define MMF_DUMPABLE_MASK ((1UL << MMF_DUMPABLE_BITS) - 1)
/* Transparent huge pages disabled for the address space. */
#define MMF_DISABLE_THP 24
/* Shared by several thread groups. */
#define MMF_MULTIPROCESS 27

extern "C" {
/* The system-wide mode given to a process that changed identity. */
extern int suid_dumpable;
/* Sets the mode (values above 2 are refused with a warning). */
void set_dumpable(struct mm_struct *mm, int value);
}

static inline int __get_dumpable(unsigned long mm_flags)
{
	return mm_flags & MMF_DUMPABLE_MASK;
}

static inline int get_dumpable(struct mm_struct *mm)
{
	return __get_dumpable(READ_ONCE(mm->flags));
}

#endif
