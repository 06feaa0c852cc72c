/* Unwind hints for assembly code, which has no call-frame information:
 * each hint states the frame layout from its place onwards, until the next
 * hint or the next function the compiler described.  Put a hint after
 * every instruction that changes the layout.  The build turns them into
 * ORC entries; the section that holds them is not loaded. */
#ifndef _ASM_X86_UNWIND_HINTS_H
#define _ASM_X86_UNWIND_HINTS_H

#include <asm/orc_types.h>

#ifdef __ASSEMBLY__

.macro UNWIND_HINT sp_reg=ORC_REG_SP sp_offset=0 type=ORC_TYPE_CALL end=0
.Lunwind_hint_ip_\@:
	.pushsection .unwind_hints, "", @progbits
	.quad .Lunwind_hint_ip_\@
	.short \sp_offset
	.byte \sp_reg
	.byte \type
	.byte \end
	.byte 0, 0, 0
	.popsection
.endm

/* The outermost frame: unwinding ends here. */
.macro UNWIND_HINT_EMPTY
	UNWIND_HINT sp_reg=ORC_REG_UNDEFINED end=1
.endm

/* A full struct pt_regs at the stack pointer (plus offset). */
.macro UNWIND_HINT_REGS base=ORC_REG_SP offset=0
	UNWIND_HINT sp_reg=\base sp_offset=\offset type=ORC_TYPE_REGS
.endm

/* Only the hardware frame (ip, cs, flags, sp, ss) at the stack pointer
 * (plus offset, e.g. 8 when an error code sits below it). */
.macro UNWIND_HINT_IRET_REGS base=ORC_REG_SP offset=0
	UNWIND_HINT sp_reg=\base sp_offset=\offset type=ORC_TYPE_REGS_IRET
.endm

/* An ordinary function: the return address at the stack pointer. */
.macro UNWIND_HINT_FUNC sp_offset=8
	UNWIND_HINT sp_offset=\sp_offset
.endm

#endif /* __ASSEMBLY__ */

#endif
