/* The architecture part of an address space. */
#ifndef _ASM_X86_MMU_H
#define _ASM_X86_MMU_H

#include <tarel/atomic.h>
#include <tarel/compiler.h>
#include <tarel/types.h>

struct ldt_struct;
struct vdso_image;

typedef struct {
	/* Identity of the address space in the processors' TLB slots: unique
	 * and never reused, so a stale slot can never match a new space.
	 * 0 means "no address space". */
	u64 ctx_id;
	/* Raised by every flush request; a processor whose slot holds a
	 * smaller value has TLB entries older than the page tables. */
	atomic64_t tlb_gen;
	/* The local descriptor table, or NULL.  Read without locks by the
	 * address-space switch; written with release ordering. */
	struct ldt_struct *ldt;
	/* Mappings of performance-counter events user mode may read with
	 * RDPMC; non-zero lets the switch set CR4.PCE. */
	atomic_t perf_rdpmc_allowed;
	/* The user address of the vDSO text and which image it is (NULL
	 * when the program has none). */
	void __user *vdso;
	const struct vdso_image *vdso_image;
} mm_context_t;

/* The kernel's own address space holds identity 1; new ones count up from
 * there (last_mm_ctx_id). */
#define INIT_MM_CONTEXT(mm) .context = { .ctx_id = 1, .tlb_gen = ATOMIC64_INIT(0) }

#endif
