/* Attributes of x86 opcodes, as the instruction decoder looks them up in
 * the tables generated from the opcode map (arch/x86/lib/x86-opcode-map.txt).
 *
 * The attribute word, from bit 0: prefix kind (4 bits), escape id (2),
 * group id (5), immediate size code (3), then one bit each for ModRM,
 * forced 64-bit operand size, a second one-byte immediate, a memory
 * offset, variants by last prefix, VEX-valid, VEX-only and EVEX-only. */
#ifndef _ASM_X86_INAT_H
#define _ASM_X86_INAT_H

#include <tarel/types.h>

typedef u32 insn_attr_t;
typedef s32 insn_value_t;
typedef u8 insn_byte_t;

/* Prefix kinds; 1-3 are also the last-prefix ids of the variant tables
 * and match the VEX pp field. */
#define INAT_PFX_OPNDSZ 1 /* 66 */
#define INAT_PFX_REPE 2	  /* F3 */
#define INAT_PFX_REPNE 3  /* F2 */
#define INAT_PFX_LOCK 4	  /* F0 */
#define INAT_PFX_CS 5
#define INAT_PFX_DS 6
#define INAT_PFX_ES 7
#define INAT_PFX_FS 8
#define INAT_PFX_GS 9
#define INAT_PFX_SS 10
#define INAT_PFX_ADDRSZ 11 /* 67 */
#define INAT_PFX_REX 12	   /* 40-4F */
#define INAT_PFX_VEX2 13   /* C5 */
#define INAT_PFX_VEX3 14   /* C4 */
#define INAT_PFX_EVEX 15   /* 62 */
#define INAT_LSTPFX_MAX 3

/* Immediate size codes. */
#define INAT_IMM_BYTE 1
#define INAT_IMM_WORD 2
#define INAT_IMM_DWORD 3
#define INAT_IMM_QWORD 4
#define INAT_IMM_PTR 5
#define INAT_IMM_VWORD32 6 /* word, or dword for 32- and 64-bit operands */
#define INAT_IMM_VWORD 7   /* word, dword or qword by operand size */

#define INAT_PFX_OFFS 0
#define INAT_PFX_BITS 4
#define INAT_PFX_MASK (((1U << INAT_PFX_BITS) - 1) << INAT_PFX_OFFS)
#define INAT_ESC_OFFS 4
#define INAT_ESC_BITS 2
#define INAT_ESC_MAX ((1 << INAT_ESC_BITS) - 1)
#define INAT_ESC_MASK (((1U << INAT_ESC_BITS) - 1) << INAT_ESC_OFFS)
#define INAT_GRP_OFFS 6
#define INAT_GRP_BITS 5
#define INAT_GRP_MAX ((1 << INAT_GRP_BITS) - 1)
#define INAT_GRP_MASK (((1U << INAT_GRP_BITS) - 1) << INAT_GRP_OFFS)
#define INAT_IMM_OFFS 11
#define INAT_IMM_BITS 3
#define INAT_IMM_MASK (((1U << INAT_IMM_BITS) - 1) << INAT_IMM_OFFS)
#define INAT_MODRM (1U << 14)
#define INAT_FORCE64 (1U << 15)
#define INAT_SCNDIMM (1U << 16)
#define INAT_MOFFSET (1U << 17)
#define INAT_VARIANT (1U << 18)
#define INAT_VEXOK (1U << 19)
#define INAT_VEXONLY (1U << 20)
#define INAT_EVEXONLY (1U << 21)

#define INAT_AVX_MAPS 32

extern "C" {
insn_attr_t inat_get_opcode_attribute(insn_byte_t opcode);
int inat_get_last_prefix_id(insn_byte_t last_pfx);
insn_attr_t inat_get_escape_attribute(insn_byte_t opcode, int lpfx_id, insn_attr_t esc_attr);
insn_attr_t inat_get_group_attribute(insn_byte_t modrm, int lpfx_id, insn_attr_t esc_attr);
insn_attr_t inat_get_avx_attribute(insn_byte_t opcode, insn_byte_t vex_m, insn_byte_t vex_pp);
}

static inline unsigned int inat_prefix_kind(insn_attr_t attr)
{
	return (attr & INAT_PFX_MASK) >> INAT_PFX_OFFS;
}
static inline bool inat_is_legacy_prefix(insn_attr_t attr)
{
	unsigned int k = inat_prefix_kind(attr);

	return k && k <= INAT_PFX_ADDRSZ;
}
static inline bool inat_is_address_size_prefix(insn_attr_t attr)
{
	return inat_prefix_kind(attr) == INAT_PFX_ADDRSZ;
}
static inline bool inat_is_operand_size_prefix(insn_attr_t attr)
{
	return inat_prefix_kind(attr) == INAT_PFX_OPNDSZ;
}
static inline bool inat_is_rex_prefix(insn_attr_t attr)
{
	return inat_prefix_kind(attr) == INAT_PFX_REX;
}
static inline int inat_last_prefix_id(insn_attr_t attr)
{
	unsigned int k = inat_prefix_kind(attr);

	return k > INAT_LSTPFX_MAX ? 0 : (int)k;
}
static inline bool inat_is_vex_prefix(insn_attr_t attr)
{
	unsigned int k = inat_prefix_kind(attr);

	return k == INAT_PFX_VEX2 || k == INAT_PFX_VEX3 || k == INAT_PFX_EVEX;
}
static inline bool inat_is_evex_prefix(insn_attr_t attr)
{
	return inat_prefix_kind(attr) == INAT_PFX_EVEX;
}
static inline bool inat_is_vex3_prefix(insn_attr_t attr)
{
	return inat_prefix_kind(attr) == INAT_PFX_VEX3;
}
static inline bool inat_is_escape(insn_attr_t attr)
{
	return attr & INAT_ESC_MASK;
}
static inline int inat_escape_id(insn_attr_t attr)
{
	return (attr & INAT_ESC_MASK) >> INAT_ESC_OFFS;
}
static inline bool inat_is_group(insn_attr_t attr)
{
	return attr & INAT_GRP_MASK;
}
static inline int inat_group_id(insn_attr_t attr)
{
	return (attr & INAT_GRP_MASK) >> INAT_GRP_OFFS;
}
static inline insn_attr_t inat_group_common_attribute(insn_attr_t attr)
{
	return attr & ~INAT_GRP_MASK;
}
static inline bool inat_has_immediate(insn_attr_t attr)
{
	return attr & INAT_IMM_MASK;
}
static inline int inat_immediate_size(insn_attr_t attr)
{
	return (attr & INAT_IMM_MASK) >> INAT_IMM_OFFS;
}
static inline bool inat_has_modrm(insn_attr_t attr)
{
	return attr & INAT_MODRM;
}
static inline bool inat_is_force64(insn_attr_t attr)
{
	return attr & INAT_FORCE64;
}
static inline bool inat_has_second_immediate(insn_attr_t attr)
{
	return attr & INAT_SCNDIMM;
}
static inline bool inat_has_moffset(insn_attr_t attr)
{
	return attr & INAT_MOFFSET;
}
static inline bool inat_has_variant(insn_attr_t attr)
{
	return attr & INAT_VARIANT;
}
static inline bool inat_accept_vex(insn_attr_t attr)
{
	return attr & INAT_VEXOK;
}
static inline bool inat_must_vex(insn_attr_t attr)
{
	return attr & (INAT_VEXONLY | INAT_EVEXONLY);
}
static inline bool inat_must_evex(insn_attr_t attr)
{
	return attr & INAT_EVEXONLY;
}

#endif
