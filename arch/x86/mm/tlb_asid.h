/* Choice of a processor's TLB slot for an address space it switches to.
 * Pure functions over one processor's tlb_state, so the rotation and the
 * generation rule can be checked without a machine. */
#ifndef _ARCH_X86_MM_TLB_ASID_H
#define _ARCH_X86_MM_TLB_ASID_H

#include <asm/tlbflush.h>

struct tlb_asid_choice {
	u16 asid;        /* the slot, 0 .. TLB_NR_DYN_ASIDS - 1 */
	bool need_flush; /* the slot's entries are absent or stale */
};

/* Forget every slot but the current one (after the kernel half of the
 * user tables changed under page-table isolation). */
static inline void tlb_clear_asid_other(struct tlb_state *ts)
{
	for (u16 asid = 0; asid < TLB_NR_DYN_ASIDS; asid++) {
		if (asid == ts->loaded_mm_asid)
			continue;
		ts->ctxs[asid].ctx_id = 0;
	}
	ts->invalidate_other = false;
}

/*
 * Without PCID there is one context: slot 0, always flushed.  With PCID a
 * slot that already holds the space is reused, and flushed only when the
 * space's generation moved past what this TLB caught up to.  Otherwise the
 * next slot of the rotation 1, 2, 3, 4, 5, 0 is taken, flushed.  A slot
 * identity of 0 never matches a space (identities start at 1).
 */
static inline struct tlb_asid_choice tlb_choose_asid(struct tlb_state *ts, bool has_pcid,
						     u64 next_ctx_id, u64 next_tlb_gen)
{
	struct tlb_asid_choice c = { 0, true };

	if (!has_pcid)
		return c;

	for (u16 asid = 0; asid < TLB_NR_DYN_ASIDS; asid++) {
		if (next_ctx_id == 0 || ts->ctxs[asid].ctx_id != next_ctx_id)
			continue;
		c.asid = asid;
		c.need_flush = ts->ctxs[asid].tlb_gen < next_tlb_gen;
		return c;
	}

	c.asid = ts->next_asid++;
	if (c.asid >= TLB_NR_DYN_ASIDS) {
		c.asid = 0;
		ts->next_asid = 1;
	}
	return c;
}

/* CR3 bit 63: keep the TLB entries of the PCID being loaded. */
#define CR3_NOFLUSH (1UL << 63)

/* Slot n runs with kernel PCID n + 1: PCID 0 is never an address space's,
 * so entries made before the first switch can never be taken for one. */
static inline u16 kern_pcid(u16 asid)
{
	return asid + 1;
}

/* CR3 for a top-level table at pgd_pa in a slot, the slot's entries
 * flushed by the load (without PCID there is no slot to name). */
static inline unsigned long tlb_build_cr3(unsigned long pgd_pa, u16 asid, bool has_pcid)
{
	return has_pcid ? pgd_pa | kern_pcid(asid) : pgd_pa;
}

/* The same with the slot's entries kept (PCID only). */
static inline unsigned long tlb_build_cr3_noflush(unsigned long pgd_pa, u16 asid)
{
	return pgd_pa | kern_pcid(asid) | CR3_NOFLUSH;
}

/* The branch-predictor barrier of the conditional mode: bit 0 of the
 * remembered space carries the request of the task that ran it. */
#define LAST_USER_MM_IBPB 0x1UL

static inline unsigned long tlb_mangle_ibpb_request(const struct mm_struct *mm, bool wants_ibpb)
{
	return (unsigned long)mm | (wants_ibpb ? LAST_USER_MM_IBPB : 0UL);
}

/* Whether switching to next_mm (as mangled above) from the last one needs
 * the barrier: the space changed and either task asked for it. */
static inline bool tlb_cond_ibpb_needed(unsigned long prev_mm, unsigned long next_mm)
{
	return next_mm != prev_mm && ((next_mm | prev_mm) & LAST_USER_MM_IBPB);
}

#endif
