/* The fake processor's FPU (see fake_fpu.h): a register file kept as a
 * standard-format XSAVE image, XCR0 and PKRU, and the save and restore
 * instructions with the checks the hardware makes (a malformed header or
 * reserved MXCSR bits fault).  Component offsets and sizes come from the
 * fake processor's CPUID leaf 0xd, as the hardware's do. */
#include "fake_fpu.h"

#include <asm/fpu/internal.h>
#include <asm/processor-flags.h>
#include <asm/special_insns.h>
#include <tarel/string.h>
#include <tarel/uaccess.h>

namespace {
struct fake_fpu {
	union fpregs_state regs; /* the live registers, standard format */
	u64 xcr0;
	u64 inuse; /* components not in their init state */
	u32 pkru;
	unsigned long bad_lo, bad_hi; /* user range whose accesses fault */
	unsigned int saves, restores;
};

fake_fpu fpu_chip;

/* Where component i lies in the standard format. */
void component(int i, unsigned int *offset, unsigned int *size)
{
	unsigned int eax = XSTATE_CPUID, ebx, ecx = (unsigned int)i, edx;

	tarel_host_cpuid(&eax, &ebx, &ecx, &edx);
	*size = eax;
	*offset = ebx;
}

void init_component(struct fxregs_state *fx, int i)
{
	u8 *image = (u8 *)fx;

	if (i == XFEATURE_FP) {
		fx->cwd = 0x37f;
		fx->swd = 0;
		fx->twd = 0;
		fx->fop = 0;
		fx->rip = 0;
		fx->rdp = 0;
		memset(fx->st_space, 0, sizeof(fx->st_space));
	} else if (i == XFEATURE_SSE) {
		memset(fx->xmm_space, 0, sizeof(fx->xmm_space));
	} else {
		unsigned int offset, size;

		component(i, &offset, &size);
		if (offset + size <= sizeof(union fpregs_state))
			memset(image + offset, 0, size);
	}
}

/* Copies component i between two standard images. */
void copy_component(void *to, const void *from, int i)
{
	if (i == XFEATURE_FP) {
		memcpy(to, from, 24);
		memcpy((u8 *)to + 32, (const u8 *)from + 32, 128);
	} else if (i == XFEATURE_SSE) {
		memcpy((u8 *)to + 160, (const u8 *)from + 160, 256);
	} else {
		unsigned int offset, size;

		component(i, &offset, &size);
		if (offset + size <= sizeof(union fpregs_state))
			memcpy((u8 *)to + offset, (const u8 *)from + offset, size);
	}
}

bool osxsave(void)
{
	return native_read_cr4() & X86_CR4_OSXSAVE;
}

int do_xsave(void *buf, u64 mask)
{
	struct xregs_state *xs = (struct xregs_state *)buf;
	u64 rfbm = fpu_chip.xcr0 & mask;

	if (!osxsave())
		return -1;
	for (int i = 0; i < XFEATURE_MAX; i++)
		if (rfbm & (1ULL << i))
			copy_component(buf, &fpu_chip.regs, i);
	if (rfbm & (XFEATURE_MASK_SSE | XFEATURE_MASK_YMM)) {
		xs->i387.mxcsr = fpu_chip.regs.fxsave.mxcsr;
		xs->i387.mxcsr_mask = fpu_chip.regs.fxsave.mxcsr_mask;
	}
	xs->header.xfeatures = (xs->header.xfeatures & ~rfbm) | (rfbm & fpu_chip.inuse);
	fpu_chip.saves++;
	return 0;
}

int do_xrstor(const void *buf, u64 mask)
{
	const struct xregs_state *xs = (const struct xregs_state *)buf;
	const u8 *hdr = (const u8 *)&xs->header;
	u64 rfbm = fpu_chip.xcr0 & mask;

	if (!osxsave())
		return -1;
	/* The standard form: bytes 8..63 of the header must be zero. */
	for (int i = 8; i < 64; i++)
		if (hdr[i])
			return -1;
	if (xs->header.xfeatures & ~fpu_chip.xcr0)
		return -1;
	if ((rfbm & (XFEATURE_MASK_SSE | XFEATURE_MASK_YMM)) && (xs->i387.mxcsr & ~0xffffU))
		return -1;

	for (int i = 0; i < XFEATURE_MAX; i++) {
		u64 bit = 1ULL << i;

		if (!(rfbm & bit))
			continue;
		if (xs->header.xfeatures & bit) {
			copy_component(&fpu_chip.regs, buf, i);
			fpu_chip.inuse |= bit;
		} else {
			init_component(&fpu_chip.regs.fxsave, i);
			fpu_chip.inuse &= ~bit;
		}
	}
	if (rfbm & (XFEATURE_MASK_SSE | XFEATURE_MASK_YMM))
		fpu_chip.regs.fxsave.mxcsr = xs->i387.mxcsr;
	fpu_chip.restores++;
	return 0;
}
} // namespace

extern "C" {
void fake_fpu_reset(void)
{
	fpu_chip = fake_fpu();
	fpu_chip.regs.fxsave.mxcsr_mask = 0xffff;
	tarel_host_cr0 = X86_CR0_EM | X86_CR0_TS;
}

union fpregs_state *fake_fpu_regs(void)
{
	return &fpu_chip.regs;
}

u64 fake_fpu_xcr0(void)
{
	return fpu_chip.xcr0;
}

void fake_fpu_set_inuse(u64 mask)
{
	fpu_chip.inuse = mask;
}

void fake_fpu_fault_user_range(const void *lo, const void *hi)
{
	fpu_chip.bad_lo = (unsigned long)lo;
	fpu_chip.bad_hi = (unsigned long)hi;
}

unsigned int fake_fpu_saves(void)
{
	return fpu_chip.saves;
}

unsigned int fake_fpu_restores(void)
{
	return fpu_chip.restores;
}

int tarel_host_fpu(enum tarel_host_fpu_op op, void *buf, u64 mask)
{
	struct fxregs_state *fx = (struct fxregs_state *)buf;

	switch (op) {
	case HOST_FPU_FNINIT:
		init_component(&fpu_chip.regs.fxsave, XFEATURE_FP);
		return 0;
	case HOST_FPU_FXSAVE:
		/* Bytes 416..511 are the processor's to leave alone. */
		memcpy(buf, &fpu_chip.regs, 416);
		fpu_chip.saves++;
		return 0;
	case HOST_FPU_FXRSTOR:
		if (fx->mxcsr & ~fpu_chip.regs.fxsave.mxcsr_mask)
			return -1;
		memcpy(&fpu_chip.regs, buf, 28);
		memcpy((u8 *)&fpu_chip.regs + 32, (u8 *)buf + 32, 416 - 32);
		fpu_chip.inuse |= XFEATURE_MASK_FPSSE;
		fpu_chip.restores++;
		return 0;
	case HOST_FPU_XSAVE:
	case HOST_FPU_XSAVEOPT:
		return do_xsave(buf, mask);
	case HOST_FPU_XRSTOR:
		return do_xrstor(buf, mask);
	case HOST_FPU_XRSTORS: {
		/* Only the init image (nothing present) is modelled. */
		const struct xregs_state *xs = (const struct xregs_state *)buf;

		if (xs->header.xfeatures || !(xs->header.xcomp_bv & XCOMP_BV_COMPACTED_FORMAT))
			return -1;
		for (int i = 0; i < XFEATURE_MAX; i++)
			if (fpu_chip.xcr0 & mask & (1ULL << i))
				init_component(&fpu_chip.regs.fxsave, i);
		fpu_chip.inuse &= ~(fpu_chip.xcr0 & mask);
		return 0;
	}
	case HOST_FPU_XSAVES:
		return -1;
	case HOST_FPU_XSETBV:
		if (!osxsave() || !(mask & XFEATURE_MASK_FP))
			return -1;
		fpu_chip.xcr0 = mask;
		return 0;
	}
	return -1;
}

u64 tarel_host_xgetbv(u32 index)
{
	return index == 0 ? fpu_chip.xcr0 : 0;
}

u32 tarel_host_rdpkru(void)
{
	return fpu_chip.pkru;
}

void tarel_host_wrpkru(u32 pkru)
{
	fpu_chip.pkru = pkru;
}

bool tarel_host_fpu_user_ok(const void *buf, unsigned long size)
{
	unsigned long lo = (unsigned long)buf;

	if (!access_ok(buf, size))
		return false;
	return lo + size <= fpu_chip.bad_lo || lo >= fpu_chip.bad_hi;
}
}
