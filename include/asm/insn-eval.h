/* Operands of a decoded instruction, evaluated against the registers
 * saved at an exception: the linear address of the memory operand after
 * 16-, 32- or 64-bit addressing and segmentation, the register a ModRM
 * operand names, segment bases and the code segment's sizes. */
#ifndef _ASM_X86_INSN_EVAL_H
#define _ASM_X86_INSN_EVAL_H

#include <asm/insn.h>
#include <asm/ptrace.h>
#include <tarel/compiler.h>

/* Segment-register indexes. */
#define INAT_SEG_REG_IGNORE 0  /* no segment applies */
#define INAT_SEG_REG_DEFAULT 1 /* no override given */
#define INAT_SEG_REG_CS 2
#define INAT_SEG_REG_SS 3
#define INAT_SEG_REG_DS 4
#define INAT_SEG_REG_ES 5
#define INAT_SEG_REG_FS 6
#define INAT_SEG_REG_GS 7

/* Operand size in the low 4 bits, address size in the next 4, bytes. */
#define INSN_CODE_SEG_PARAMS(oper_sz, addr_sz) ((oper_sz) | ((addr_sz) << 4))
#define INSN_CODE_SEG_ADDR_SZ(params) (((params) >> 4) & 0xf)
#define INSN_CODE_SEG_OPND_SZ(params) ((params) & 0xf)

extern "C" {
/* The linear address of the memory operand; all ones on failure. */
void __user *insn_get_addr_ref(struct insn *insn, struct pt_regs *regs);
int insn_get_modrm_rm_off(struct insn *insn, struct pt_regs *regs);
unsigned long insn_get_seg_base(struct pt_regs *regs, int seg_reg_idx);
int insn_get_code_seg_params(struct pt_regs *regs);
}

#endif
