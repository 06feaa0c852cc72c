/* Operand evaluation for decoded instructions: effective addresses in the
 * three addressing sizes, segment selection (overrides, defaults, 64-bit
 * rules), segment bases and limits from the descriptor tables, and the
 * code segment's operand and address sizes.
 *
 * Runs in the exception context of the task whose registers it is given.
 * Every failure makes an address all ones and an integer -EINVAL; -EDOM
 * means "no register" where that is a legitimate encoding. */
#include <asm/desc.h>
#include <asm/insn-eval.h>
#include <asm/msr-index.h>
#include <asm/msr.h>
#include <asm/segment.h>
#include <tarel/bug.h>
#include <tarel/errno.h>
#include <tarel/kernel.h>
#include <tarel/printk.h>
#include <tarel/ratelimit.h>
#include <tarel/stddef.h>

/* Selector fields: requested privilege level and table indicator (local
 * descriptor table when set). */
#define SEGMENT_RPL_MASK 0x3
#define SEGMENT_TI_MASK 0x4

enum reg_type {
	REG_TYPE_RM = 0,
	REG_TYPE_INDEX,
	REG_TYPE_BASE,
};

#ifdef TAREL_HOSTED
/* Host test programs supply the descriptor table and the selectors in the
 * data segment registers. */
extern "C" void tarel_host_store_gdt(struct desc_ptr *dtr);
extern "C" unsigned short tarel_host_segment_selector(int seg_reg_idx);
#endif

static void store_gdt_ptr(struct desc_ptr *dtr)
{
#ifdef TAREL_HOSTED
	tarel_host_store_gdt(dtr);
#else
	native_store_gdt(dtr);
#endif
}

/* The selector in a data segment register (DS, ES, FS, GS) now. */
static unsigned short current_selector(int seg_reg_idx)
{
#ifdef TAREL_HOSTED
	return tarel_host_segment_selector(seg_reg_idx);
#else
	unsigned short sel = 0;

	switch (seg_reg_idx) {
	case INAT_SEG_REG_DS:
		__asm__ __volatile__("mov %%ds, %0" : "=r"(sel));
		break;
	case INAT_SEG_REG_ES:
		__asm__ __volatile__("mov %%es, %0" : "=r"(sel));
		break;
	case INAT_SEG_REG_FS:
		__asm__ __volatile__("mov %%fs, %0" : "=r"(sel));
		break;
	case INAT_SEG_REG_GS:
		__asm__ __volatile__("mov %%gs, %0" : "=r"(sel));
		break;
	}
	return sel;
#endif
}

static bool user_64bit_mode(struct pt_regs *regs)
{
	return regs->cs == __USER_CS;
}

/* MOVS, CMPS, STOS, LODS, SCAS, INS and OUTS: one opcode byte. */
static bool is_string_insn(struct insn *insn)
{
	insn_get_opcode(insn);
	if (insn->opcode.nbytes != 1)
		return false;
	switch (insn->opcode.bytes[0]) {
	case 0x6c ... 0x6f:
	case 0xa4 ... 0xa7:
	case 0xaa ... 0xaf:
		return true;
	default:
		return false;
	}
}

/* The one segment override among the prefixes, DEFAULT for none. */
static int get_seg_reg_override_idx(struct insn *insn)
{
	int idx = INAT_SEG_REG_DEFAULT, num_overrides = 0;

	insn_get_prefixes(insn);
	for (int i = 0; i < 4 && insn->prefixes.bytes[i]; i++) {
		switch (insn->prefixes.bytes[i]) {
		case 0x2e:
			idx = INAT_SEG_REG_CS;
			break;
		case 0x36:
			idx = INAT_SEG_REG_SS;
			break;
		case 0x3e:
			idx = INAT_SEG_REG_DS;
			break;
		case 0x26:
			idx = INAT_SEG_REG_ES;
			break;
		case 0x64:
			idx = INAT_SEG_REG_FS;
			break;
		case 0x65:
			idx = INAT_SEG_REG_GS;
			break;
		default:
			continue;
		}
		num_overrides++;
	}
	return num_overrides > 1 ? -EINVAL : idx;
}

/* The segment a register's use implies when nothing overrides it. */
static int resolve_default_seg(struct insn *insn, struct pt_regs *regs, int off)
{
	if (user_64bit_mode(regs))
		return INAT_SEG_REG_IGNORE;

	switch (off) {
	case offsetof(struct pt_regs, ax):
	case offsetof(struct pt_regs, cx):
	case offsetof(struct pt_regs, dx):
		/* Not addressing registers in 16-bit addressing. */
		if (insn->addr_bytes == 2)
			return -EINVAL;
		return INAT_SEG_REG_DS;
	case -EDOM:
	case offsetof(struct pt_regs, bx):
	case offsetof(struct pt_regs, si):
		return INAT_SEG_REG_DS;
	case offsetof(struct pt_regs, di):
		return is_string_insn(insn) ? INAT_SEG_REG_ES : INAT_SEG_REG_DS;
	case offsetof(struct pt_regs, bp):
	case offsetof(struct pt_regs, sp):
		return INAT_SEG_REG_SS;
	case offsetof(struct pt_regs, ip):
		return INAT_SEG_REG_CS;
	default:
		return -EINVAL;
	}
}

static int resolve_seg_reg(struct insn *insn, struct pt_regs *regs, int regoff)
{
	/* The instruction pointer ignores overrides. */
	if (regoff == (int)offsetof(struct pt_regs, ip))
		return user_64bit_mode(regs) ? INAT_SEG_REG_IGNORE : INAT_SEG_REG_CS;
	if (!insn)
		return -EINVAL;
	/* A string instruction's destination is always ES:DI. */
	if (regoff == (int)offsetof(struct pt_regs, di) && is_string_insn(insn))
		return resolve_default_seg(insn, regs, regoff);

	int idx = get_seg_reg_override_idx(insn);
	if (idx < 0)
		return idx;
	if (idx == INAT_SEG_REG_DEFAULT)
		return resolve_default_seg(insn, regs, regoff);
	/* Only FS and GS still have bases in 64-bit mode. */
	if (user_64bit_mode(regs) && idx != INAT_SEG_REG_FS && idx != INAT_SEG_REG_GS)
		return INAT_SEG_REG_IGNORE;
	return idx;
}

static short get_segment_selector(struct pt_regs *regs, int seg_reg_idx)
{
	switch (seg_reg_idx) {
	case INAT_SEG_REG_IGNORE:
		return 0;
	case INAT_SEG_REG_CS:
		return (unsigned short)(regs->cs & 0xffff);
	case INAT_SEG_REG_SS:
		return (unsigned short)(regs->ss & 0xffff);
	case INAT_SEG_REG_DS:
	case INAT_SEG_REG_ES:
	case INAT_SEG_REG_FS:
	case INAT_SEG_REG_GS:
		return current_selector(seg_reg_idx);
	default:
		return -EINVAL;
	}
}

/* The descriptor a selector names.  Temporary: local descriptor tables
 * come with per-process address spaces; until then a selector of the
 * local table names nothing. */
static bool get_desc(struct desc_struct *out, unsigned short sel)
{
	struct desc_ptr gdt_desc = {};

	if (sel & SEGMENT_TI_MASK)
		return false;

	store_gdt_ptr(&gdt_desc);
	unsigned long desc_base = sel & ~(SEGMENT_RPL_MASK | SEGMENT_TI_MASK);
	if (desc_base > gdt_desc.size)
		return false;
	__builtin_memcpy(out, (const void *)(gdt_desc.address + desc_base), sizeof(*out));
	return true;
}

static unsigned long get_desc_base(const struct desc_struct *desc)
{
	return (unsigned long)desc->base0 | ((unsigned long)desc->base1 << 16) |
	       ((unsigned long)desc->base2 << 24);
}

static unsigned long get_desc_limit(const struct desc_struct *desc)
{
	return desc->limit0 | ((unsigned long)desc->limit1 << 16);
}

extern "C" unsigned long insn_get_seg_base(struct pt_regs *regs, int seg_reg_idx)
{
	struct desc_struct desc;
	short sel = get_segment_selector(regs, seg_reg_idx);

	if (sel < 0)
		return -1L;

	if (user_64bit_mode(regs)) {
		/* FS and GS keep their bases in registers: GS's is the
		 * inactive one while the kernel runs. */
		unsigned long base = 0;

		if (seg_reg_idx == INAT_SEG_REG_FS)
			rdmsrl(MSR_FS_BASE, base);
		else if (seg_reg_idx == INAT_SEG_REG_GS)
			rdmsrl(MSR_KERNEL_GS_BASE, base);
		return base;
	}

	if (!sel)
		return -1L;
	if (!get_desc(&desc, sel))
		return -1L;
	return get_desc_base(&desc);
}

/* The segment's limit in bytes; 0 on failure. */
static unsigned long get_seg_limit(struct pt_regs *regs, int seg_reg_idx)
{
	struct desc_struct desc;
	short sel = get_segment_selector(regs, seg_reg_idx);

	if (sel < 0)
		return 0;
	if (user_64bit_mode(regs))
		return -1L;
	if (!sel)
		return 0;
	if (!get_desc(&desc, sel))
		return 0;

	unsigned long limit = get_desc_limit(&desc);
	if (desc.g)
		limit = (limit << 12) + 0xfff;
	return limit;
}

extern "C" int insn_get_code_seg_params(struct pt_regs *regs)
{
	struct desc_struct desc;
	short sel = get_segment_selector(regs, INAT_SEG_REG_CS);

	if (sel < 0)
		return sel;
	if (!get_desc(&desc, sel))
		return -EINVAL;
	/* A code segment has bit 3 of its type set. */
	if (!(desc.type & 8))
		return -EINVAL;

	switch ((desc.l << 1) | desc.d) {
	case 0: /* 16-bit operands and addresses */
		return INSN_CODE_SEG_PARAMS(2, 2);
	case 1: /* 32-bit */
		return INSN_CODE_SEG_PARAMS(4, 4);
	case 2: /* 64-bit: 32-bit operands by default */
		return INSN_CODE_SEG_PARAMS(4, 8);
	default: /* L and D together are reserved */
		return -EINVAL;
	}
}

static int get_seg_base_limit(struct insn *insn, struct pt_regs *regs, int regoff,
			      unsigned long *base, unsigned long *limit)
{
	int seg_reg_idx = resolve_seg_reg(insn, regs, regoff);

	if (seg_reg_idx < 0)
		return seg_reg_idx;
	*base = insn_get_seg_base(regs, seg_reg_idx);
	if (*base == -1UL)
		return -EINVAL;
	if (!limit)
		return 0;
	*limit = get_seg_limit(regs, seg_reg_idx);
	if (!*limit)
		return -EINVAL;
	return 0;
}

static int get_reg_offset(struct insn *insn, struct pt_regs *regs, enum reg_type type)
{
	static const int regoff[] = {
		offsetof(struct pt_regs, ax),  offsetof(struct pt_regs, cx),
		offsetof(struct pt_regs, dx),  offsetof(struct pt_regs, bx),
		offsetof(struct pt_regs, sp),  offsetof(struct pt_regs, bp),
		offsetof(struct pt_regs, si),  offsetof(struct pt_regs, di),
		offsetof(struct pt_regs, r8),  offsetof(struct pt_regs, r9),
		offsetof(struct pt_regs, r10), offsetof(struct pt_regs, r11),
		offsetof(struct pt_regs, r12), offsetof(struct pt_regs, r13),
		offsetof(struct pt_regs, r14), offsetof(struct pt_regs, r15),
	};
	int nr_registers = ARRAY_SIZE(regoff), regno;
	insn_byte_t modrm = (insn_byte_t)insn->modrm.value, sib = (insn_byte_t)insn->sib.value;
	insn_byte_t rex = (insn_byte_t)insn->rex_prefix.value;

	/* A 32-bit instruction names no 64-bit-only register. */
	if (!insn->x86_64)
		nr_registers -= 8;

	switch (type) {
	case REG_TYPE_RM:
		regno = X86_MODRM_RM(modrm);
		/* mod 00 with r/m 101: a displacement (or RIP) only. */
		if (!X86_MODRM_MOD(modrm) && regno == 5)
			return -EDOM;
		if (X86_REX_B(rex))
			regno += 8;
		break;
	case REG_TYPE_INDEX:
		regno = X86_SIB_INDEX(sib);
		if (X86_REX_X(rex))
			regno += 8;
		/* Index 100 without REX.X: no index. */
		if (X86_MODRM_MOD(modrm) != 3 && regno == 4)
			return -EDOM;
		break;
	case REG_TYPE_BASE:
		regno = X86_SIB_BASE(sib);
		if (!X86_MODRM_MOD(modrm) && regno == 5)
			return -EDOM;
		if (X86_REX_B(rex))
			regno += 8;
		break;
	default:
		if (printk_ratelimit())
			pr_err("insn: invalid register type: %d\n", type);
		return -EINVAL;
	}

	if (regno >= nr_registers) {
		WARN_ONCE(1, "decoded an instruction with an invalid register");
		return -EINVAL;
	}
	return regoff[regno];
}

/* The two registers of a 16-bit address; -EDOM where there is none. */
static int get_reg_offset_16(struct insn *insn, struct pt_regs *regs, int *offs1, int *offs2)
{
	static const int regoff1[] = {
		offsetof(struct pt_regs, bx), offsetof(struct pt_regs, bx), offsetof(struct pt_regs, bp),
		offsetof(struct pt_regs, bp), offsetof(struct pt_regs, si), offsetof(struct pt_regs, di),
		offsetof(struct pt_regs, bp), offsetof(struct pt_regs, bx),
	};
	static const int regoff2[] = {
		offsetof(struct pt_regs, si), offsetof(struct pt_regs, di), offsetof(struct pt_regs, si),
		offsetof(struct pt_regs, di), -EDOM, -EDOM, -EDOM, -EDOM,
	};
	insn_byte_t modrm = (insn_byte_t)insn->modrm.value;

	if (!insn)
		return -EINVAL;
	/* Register operand: the r/m register alone. */
	if (X86_MODRM_MOD(modrm) == 3) {
		*offs1 = get_reg_offset(insn, regs, REG_TYPE_RM);
		*offs2 = -EDOM;
		return 0;
	}
	*offs1 = regoff1[X86_MODRM_RM(modrm)];
	*offs2 = regoff2[X86_MODRM_RM(modrm)];
	/* mod 00, r/m 110: a 16-bit displacement alone. */
	if (!X86_MODRM_MOD(modrm) && X86_MODRM_RM(modrm) == 6)
		*offs1 = -EDOM;
	return 0;
}

/* A saved register by field offset; 0 past the last field. */
static unsigned long regs_get_register(struct pt_regs *regs, int offset)
{
	if (offset < 0 || offset > (int)offsetof(struct pt_regs, ss))
		return 0;
	return *(unsigned long *)((char *)regs + offset);
}

extern "C" int insn_get_modrm_rm_off(struct insn *insn, struct pt_regs *regs)
{
	return get_reg_offset(insn, regs, REG_TYPE_RM);
}

/* Register operand (mod 11): the r/m register cut to the address size. */
static int get_eff_addr_reg(struct insn *insn, struct pt_regs *regs, int *regoff, long *eff_addr)
{
	insn_get_modrm(insn);
	if (!insn->modrm.nbytes || X86_MODRM_MOD(insn->modrm.value) != 3)
		return -EINVAL;

	*regoff = get_reg_offset(insn, regs, REG_TYPE_RM);
	if (*regoff < 0)
		return -EINVAL;
	*eff_addr = regs_get_register(regs, *regoff);
	if (insn->addr_bytes == 2)
		*eff_addr &= 0xffff;
	else if (insn->addr_bytes == 4)
		*eff_addr &= 0xffffffff;
	return 0;
}

static int get_eff_addr_modrm(struct insn *insn, struct pt_regs *regs, int *regoff, long *eff_addr)
{
	long tmp;

	if (insn->addr_bytes != 8 && insn->addr_bytes != 4)
		return -EINVAL;
	insn_get_modrm(insn);
	if (!insn->modrm.nbytes || X86_MODRM_MOD(insn->modrm.value) > 2)
		return -EINVAL;

	*regoff = get_reg_offset(insn, regs, REG_TYPE_RM);
	if (*regoff == -EDOM) {
		/* RIP-relative in 64-bit user mode, else displacement only. */
		tmp = user_64bit_mode(regs) ? regs->ip + insn->length : 0;
	} else if (*regoff < 0) {
		return -EINVAL;
	} else {
		tmp = regs_get_register(regs, *regoff);
	}

	if (insn->addr_bytes == 4)
		*eff_addr = (u32)((u32)tmp + (u32)insn->displacement.value);
	else
		*eff_addr = (long)((unsigned long)tmp + (unsigned long)(long)insn->displacement.value);
	return 0;
}

static int get_eff_addr_modrm_16(struct insn *insn, struct pt_regs *regs, int *regoff,
				 short *eff_addr)
{
	int addr_offset1, addr_offset2;
	unsigned short addr1 = 0, addr2 = 0, displacement;

	if (insn->addr_bytes != 2)
		return -EINVAL;
	insn_get_modrm(insn);
	if (!insn->modrm.nbytes || X86_MODRM_MOD(insn->modrm.value) > 2)
		return -EINVAL;
	if (get_reg_offset_16(insn, regs, &addr_offset1, &addr_offset2) < 0)
		return -EINVAL;

	if (addr_offset1 != -EDOM)
		addr1 = (unsigned short)regs_get_register(regs, addr_offset1);
	if (addr_offset2 != -EDOM)
		addr2 = (unsigned short)regs_get_register(regs, addr_offset2);
	displacement = (unsigned short)(insn->displacement.value & 0xffff);
	*eff_addr = (short)(unsigned short)(addr1 + addr2 + displacement);
	/* The first register (or none) chooses the segment. */
	*regoff = addr_offset1;
	return 0;
}

static int get_eff_addr_sib(struct insn *insn, struct pt_regs *regs, int *base_offset,
			    long *eff_addr)
{
	long base, indx;
	int indx_offset;

	if (insn->addr_bytes != 8 && insn->addr_bytes != 4)
		return -EINVAL;
	insn_get_modrm(insn);
	if (!insn->modrm.nbytes || X86_MODRM_MOD(insn->modrm.value) > 2)
		return -EINVAL;
	insn_get_sib(insn);
	if (!insn->sib.nbytes)
		return -EINVAL;

	*base_offset = get_reg_offset(insn, regs, REG_TYPE_BASE);
	indx_offset = get_reg_offset(insn, regs, REG_TYPE_INDEX);
	if ((*base_offset < 0 && *base_offset != -EDOM) || (indx_offset < 0 && indx_offset != -EDOM))
		return -EINVAL;
	base = *base_offset == -EDOM ? 0 : regs_get_register(regs, *base_offset);
	indx = indx_offset == -EDOM ? 0 : regs_get_register(regs, indx_offset);

	unsigned long scaled = (unsigned long)indx << X86_SIB_SCALE(insn->sib.value);
	if (insn->addr_bytes == 4)
		*eff_addr = (u32)((u32)base + (u32)scaled + (u32)insn->displacement.value);
	else
		*eff_addr = (long)((unsigned long)base + scaled + (unsigned long)(long)insn->displacement.value);
	return 0;
}

static void __user *get_addr_ref_16(struct insn *insn, struct pt_regs *regs)
{
	unsigned long linear_addr = -1L, seg_base, seg_limit;
	int ret, regoff;
	short eff_addr;
	long tmp;

	insn_get_modrm(insn);
	insn_get_displacement(insn);
	if (insn->addr_bytes != 2)
		goto out;

	if (X86_MODRM_MOD(insn->modrm.value) == 3) {
		ret = get_eff_addr_reg(insn, regs, &regoff, &tmp);
		if (ret)
			goto out;
		eff_addr = (short)tmp;
	} else {
		ret = get_eff_addr_modrm_16(insn, regs, &regoff, &eff_addr);
		if (ret)
			goto out;
	}

	ret = get_seg_base_limit(insn, regs, regoff, &seg_base, &seg_limit);
	if (ret)
		goto out;
	if ((unsigned long)(eff_addr & 0xffff) > seg_limit)
		goto out;
	linear_addr = (unsigned long)(eff_addr & 0xffff) + seg_base;
out:
	return (void __user *)linear_addr;
}

static void __user *get_addr_ref_32(struct insn *insn, struct pt_regs *regs)
{
	unsigned long linear_addr = -1L, seg_base, seg_limit;
	int eff_addr, regoff;
	long tmp;
	int ret;

	if (insn->addr_bytes != 4)
		goto out;

	if (X86_MODRM_MOD(insn->modrm.value) == 3) {
		ret = get_eff_addr_reg(insn, regs, &regoff, &tmp);
		if (ret)
			goto out;
		eff_addr = (int)tmp;
	} else {
		if (insn->sib.nbytes)
			ret = get_eff_addr_sib(insn, regs, &regoff, &tmp);
		else
			ret = get_eff_addr_modrm(insn, regs, &regoff, &tmp);
		if (ret)
			goto out;
		eff_addr = (int)tmp;
	}

	ret = get_seg_base_limit(insn, regs, regoff, &seg_base, &seg_limit);
	if (ret)
		goto out;
	/* No limits in 64-bit mode, address-size prefix or not. */
	if (!user_64bit_mode(regs) && ((unsigned int)eff_addr > seg_limit))
		goto out;
	linear_addr = (unsigned long)(eff_addr & 0xffffffff) + seg_base;
out:
	return (void __user *)linear_addr;
}

static void __user *get_addr_ref_64(struct insn *insn, struct pt_regs *regs)
{
	unsigned long linear_addr = -1L, seg_base;
	int regoff, ret;
	long eff_addr;

	if (insn->addr_bytes != 8)
		goto out;

	if (X86_MODRM_MOD(insn->modrm.value) == 3) {
		ret = get_eff_addr_reg(insn, regs, &regoff, &eff_addr);
	} else if (insn->sib.nbytes) {
		ret = get_eff_addr_sib(insn, regs, &regoff, &eff_addr);
	} else {
		ret = get_eff_addr_modrm(insn, regs, &regoff, &eff_addr);
	}
	if (ret)
		goto out;

	ret = get_seg_base_limit(insn, regs, regoff, &seg_base, nullptr);
	if (ret)
		goto out;
	linear_addr = (unsigned long)eff_addr + seg_base;
out:
	return (void __user *)linear_addr;
}

/* The instruction must be decoded through its displacement (callers
 * decode its full length). */
extern "C" void __user *insn_get_addr_ref(struct insn *insn, struct pt_regs *regs)
{
	if (!insn || !regs)
		return (void __user *)-1L;

	switch (insn->addr_bytes) {
	case 2:
		return get_addr_ref_16(insn, regs);
	case 4:
		return get_addr_ref_32(insn, regs);
	case 8:
		return get_addr_ref_64(insn, regs);
	default:
		return (void __user *)-1L;
	}
}
