/* The ORC unwind data: for every range of kernel code, how to find the
 * caller's stack pointer and frame pointer, and whether the frame is an
 * ordinary call frame or a saved register frame.  The build produces it
 * (scripts/orc_gen.py) from the compiler's call-frame information and the
 * hints of the entry assembly; the layout is shared with that script and
 * with every module's tables. */
#ifndef _ASM_X86_ORC_TYPES_H
#define _ASM_X86_ORC_TYPES_H

/* Register codes of sp_reg and bp_reg. */
#define ORC_REG_UNDEFINED 0
#define ORC_REG_PREV_SP 1
#define ORC_REG_DX 2
#define ORC_REG_DI 3
#define ORC_REG_BP 4
#define ORC_REG_SP 5
#define ORC_REG_R10 6
#define ORC_REG_R13 7
#define ORC_REG_BP_INDIRECT 8
#define ORC_REG_SP_INDIRECT 9
#define ORC_REG_MAX 15

/* Frame types. */
#define ORC_TYPE_CALL 0		/* return address at sp - 8 */
#define ORC_TYPE_REGS 1		/* a full struct pt_regs at sp */
#define ORC_TYPE_REGS_IRET 2	/* only the five hardware words at sp */
#define UNWIND_HINT_TYPE_SAVE 3
#define UNWIND_HINT_TYPE_RESTORE 4

#ifndef __ASSEMBLY__
#include <tarel/types.h>

/* One entry, 6 bytes, covering the code from its address up to the next
 * entry's.  sp_reg undefined marks the outermost frame when end is set
 * and a hole (no data) when it is clear. */
struct orc_entry {
	s16 sp_offset;
	s16 bp_offset;
	unsigned sp_reg : 4;
	unsigned bp_reg : 4;
	unsigned type : 2;
	unsigned end : 1;
} __attribute__((__packed__));
static_assert(sizeof(struct orc_entry) == 6, "ORC entries are 6 bytes");

/* One hint of the entry assembly, read by the build only (its section is
 * not loaded): the state from ip onwards. */
struct unwind_hint {
	u64 ip;
	s16 sp_offset;
	u8 sp_reg;
	u8 type;
	u8 end;
	u8 pad[3];
};
static_assert(sizeof(struct unwind_hint) == 16, "unwind hints are 16 bytes");
#endif

#endif
