/* One decoded x86 instruction: its parts (legacy prefixes, REX, VEX or
 * EVEX, opcode, ModRM, SIB, displacement, immediates) and length.
 *
 * Each step decodes its part once and runs the steps before it first, so
 * any may be called first.  No step reports an error: a part whose "got"
 * flag stays clear could not be decoded (the buffer or the 15-byte limit
 * ended first).  Nothing is read past the caller's buffer. */
#ifndef _ASM_X86_INSN_H
#define _ASM_X86_INSN_H

#include <asm/inat.h>

struct insn_field {
	union {
		insn_value_t value;
		insn_byte_t bytes[4];
	};
	unsigned char got;    /* decoded, even if absent */
	unsigned char nbytes; /* bytes taken in the instruction */
};

struct insn {
	struct insn_field prefixes; /* bytes[3] is the last prefix */
	struct insn_field rex_prefix;
	struct insn_field vex_prefix; /* VEX or EVEX */
	struct insn_field opcode;
	struct insn_field modrm;
	struct insn_field sib;
	struct insn_field displacement;
	union {
		struct insn_field immediate;
		struct insn_field moffset1;   /* low 32 bits of a memory offset */
		struct insn_field immediate1; /* first of two immediates */
	};
	union {
		struct insn_field moffset2;   /* high 32 bits of a memory offset */
		struct insn_field immediate2; /* second immediate */
	};
	insn_attr_t attr;
	unsigned char opnd_bytes;
	unsigned char addr_bytes;
	unsigned char length;
	unsigned char x86_64;
	const insn_byte_t *kaddr;     /* first byte */
	const insn_byte_t *end_kaddr; /* one past the last readable byte */
	const insn_byte_t *next_byte; /* decoding position */
};

#define MAX_INSN_SIZE 15

#define X86_MODRM_MOD(modrm) (((modrm) & 0xc0) >> 6)
#define X86_MODRM_REG(modrm) (((modrm) & 0x38) >> 3)
#define X86_MODRM_RM(modrm) ((modrm) & 0x07)

#define X86_SIB_SCALE(sib) (((sib) & 0xc0) >> 6)
#define X86_SIB_INDEX(sib) (((sib) & 0x38) >> 3)
#define X86_SIB_BASE(sib) ((sib) & 0x07)

#define X86_REX_W(rex) ((rex) & 8)
#define X86_REX_R(rex) ((rex) & 4)
#define X86_REX_X(rex) ((rex) & 2)
#define X86_REX_B(rex) ((rex) & 1)

/* VEX bit fields */
#define X86_EVEX_M(vex) ((vex) & 0x03)	    /* EVEX byte 1 */
#define X86_VEX3_M(vex) ((vex) & 0x1f)	    /* VEX3 byte 1 */
#define X86_VEX2_M 1			    /* VEX2.M is always 1 */
#define X86_VEX_V(vex) (((vex) & 0x78) >> 3) /* VEX3 byte 2, VEX2 byte 1 */
#define X86_VEX_P(vex) ((vex) & 0x03)	    /* VEX3 byte 2, VEX2 byte 1 */
#define X86_VEX_M_MAX 0x1f		    /* VEX3.M maximum value */

extern "C" {
void insn_init(struct insn *insn, const void *kaddr, int buf_len, int x86_64);
void insn_get_prefixes(struct insn *insn);
void insn_get_opcode(struct insn *insn);
void insn_get_modrm(struct insn *insn);
void insn_get_sib(struct insn *insn);
void insn_get_displacement(struct insn *insn);
void insn_get_immediate(struct insn *insn);
void insn_get_length(struct insn *insn);
int insn_rip_relative(struct insn *insn);
}

static inline bool insn_is_avx(struct insn *insn)
{
	if (!insn->prefixes.got)
		insn_get_prefixes(insn);
	return insn->vex_prefix.value != 0;
}

static inline bool insn_is_evex(struct insn *insn)
{
	if (!insn->prefixes.got)
		insn_get_prefixes(insn);
	return insn->vex_prefix.nbytes == 4;
}

static inline insn_byte_t insn_vex_m_bits(struct insn *insn)
{
	if (insn->vex_prefix.nbytes == 2) /* 2-byte VEX */
		return X86_VEX2_M;
	if (insn->vex_prefix.nbytes == 3) /* 3-byte VEX */
		return X86_VEX3_M(insn->vex_prefix.bytes[1]);
	return X86_EVEX_M(insn->vex_prefix.bytes[1]); /* EVEX */
}

static inline insn_byte_t insn_vex_p_bits(struct insn *insn)
{
	if (insn->vex_prefix.nbytes == 2) /* 2-byte VEX */
		return X86_VEX_P(insn->vex_prefix.bytes[1]);
	return X86_VEX_P(insn->vex_prefix.bytes[2]);
}

/* The last legacy prefix's id (1-3), or 0. */
static inline int insn_last_prefix_id(struct insn *insn)
{
	if (insn_is_avx(insn))
		return insn_vex_p_bits(insn);
	if (insn->prefixes.bytes[3])
		return inat_get_last_prefix_id(insn->prefixes.bytes[3]);
	return 0;
}

static inline int insn_offset_rex_prefix(struct insn *insn)
{
	return insn->prefixes.nbytes;
}
static inline int insn_offset_vex_prefix(struct insn *insn)
{
	return insn_offset_rex_prefix(insn) + insn->rex_prefix.nbytes;
}
static inline int insn_offset_opcode(struct insn *insn)
{
	return insn_offset_vex_prefix(insn) + insn->vex_prefix.nbytes;
}
static inline int insn_offset_modrm(struct insn *insn)
{
	return insn_offset_opcode(insn) + insn->opcode.nbytes;
}
static inline int insn_offset_sib(struct insn *insn)
{
	return insn_offset_modrm(insn) + insn->modrm.nbytes;
}
static inline int insn_offset_displacement(struct insn *insn)
{
	return insn_offset_sib(insn) + insn->sib.nbytes;
}
static inline int insn_offset_immediate(struct insn *insn)
{
	return insn_offset_displacement(insn) + insn->displacement.nbytes;
}

#endif
