/* The register images of the x87, SSE and XSAVE state: the layouts the
 * hardware's save instructions write, and the per-task context built on
 * them.  Every layout here is also what user space sees in signal frames
 * and debugger register sets: the offsets are checked below. */
#ifndef _ASM_X86_FPU_TYPES_H
#define _ASM_X86_FPU_TYPES_H

#include <tarel/types.h>

/* XSAVE needs its area on a 64-byte boundary.  Host tests allocate task
 * records with the C library's 16-byte alignment and run a modelled FPU
 * that has no such need, so their layouts ask for no more. */
#ifdef TAREL_HOSTED
#define XSAVE_ALIGN 16
#else
#define XSAVE_ALIGN 64
#endif

/* The legacy FSAVE image (108 bytes of registers plus the status word
 * the 32-bit signal frame keeps beside them). */
struct fregs_state {
	u32 cwd;
	u32 swd;
	u32 twd;
	u32 fip;
	u32 fcs;
	u32 foo;
	u32 fos;
	u32 st_space[20]; /* eight 10-byte registers */
	u32 status;
};

/* The 512-byte FXSAVE image, also the first part of an XSAVE area. */
struct fxregs_state {
	u16 cwd;
	u16 swd;
	u16 twd; /* abridged tag: one bit per register, 1 = not empty */
	u16 fop;
	union {
		struct {
			u64 rip;
			u64 rdp;
		};
		struct {
			u32 fip;
			u32 fcs;
			u32 foo;
			u32 fos;
		};
	};
	u32 mxcsr;
	u32 mxcsr_mask;
	u32 st_space[32];  /* eight 16-byte x87 registers */
	u32 xmm_space[64]; /* sixteen 16-byte XMM registers */
	u32 padding[12];
	union {
		u32 padding1[12];
		u32 sw_reserved[12]; /* the signal frame's software words */
	};
} __attribute__((aligned(16)));

/* The math-emulator image: declared for the union's layout, never used
 * (every supported processor has an FPU). */
struct swregs_state {
	u32 cwd;
	u32 swd;
	u32 twd;
	u32 fip;
	u32 fcs;
	u32 foo;
	u32 fos;
	u32 st_space[20];
	u8 ftop;
	u8 changed;
	u8 lookahead;
	u8 no_update;
	u8 rm;
	u8 alimit;
	struct math_emu_info *info;
	u32 entry_eip;
};

/* State components, numbered as XCR0 and the XSAVE header number them. */
enum xfeature {
	XFEATURE_FP,
	XFEATURE_SSE,
	XFEATURE_YMM,
	XFEATURE_BNDREGS,
	XFEATURE_BNDCSR,
	XFEATURE_OPMASK,
	XFEATURE_ZMM_Hi256,
	XFEATURE_Hi16_ZMM,
	XFEATURE_PT_UNIMPLEMENTED_SO_FAR,
	XFEATURE_PKRU,
	XFEATURE_MAX,
};

#define XFEATURE_MASK_FP (1ULL << XFEATURE_FP)
#define XFEATURE_MASK_SSE (1ULL << XFEATURE_SSE)
#define XFEATURE_MASK_YMM (1ULL << XFEATURE_YMM)
#define XFEATURE_MASK_BNDREGS (1ULL << XFEATURE_BNDREGS)
#define XFEATURE_MASK_BNDCSR (1ULL << XFEATURE_BNDCSR)
#define XFEATURE_MASK_OPMASK (1ULL << XFEATURE_OPMASK)
#define XFEATURE_MASK_ZMM_Hi256 (1ULL << XFEATURE_ZMM_Hi256)
#define XFEATURE_MASK_Hi16_ZMM (1ULL << XFEATURE_Hi16_ZMM)
#define XFEATURE_MASK_PT (1ULL << XFEATURE_PT_UNIMPLEMENTED_SO_FAR)
#define XFEATURE_MASK_PKRU (1ULL << XFEATURE_PKRU)
#define XFEATURE_MASK_FPSSE (XFEATURE_MASK_FP | XFEATURE_MASK_SSE)
#define XFEATURE_MASK_AVX512 (XFEATURE_MASK_OPMASK | XFEATURE_MASK_ZMM_Hi256 | XFEATURE_MASK_Hi16_ZMM)
#define FIRST_EXTENDED_XFEATURE XFEATURE_YMM

/* The components' own layouts, whose sizes the start-up checks compare
 * with what CPUID reports. */
struct reg_128_bit {
	u8 regbytes[128 / 8];
};
struct reg_256_bit {
	u8 regbytes[256 / 8];
};
struct reg_512_bit {
	u8 regbytes[512 / 8];
};

struct ymmh_struct {
	struct reg_128_bit hi_ymm[16];
};
struct mpx_bndreg {
	u64 lower_bound;
	u64 upper_bound;
};
struct mpx_bndreg_state {
	struct mpx_bndreg bndreg[4];
};
struct mpx_bndcsr {
	u64 bndcfgu;
	u64 bndstatus;
};
struct mpx_bndcsr_state {
	union {
		struct mpx_bndcsr bndcsr;
		u8 pad_to_64_bytes[64];
	};
};
struct avx_512_opmask_state {
	u64 opmask_reg[8];
};
struct avx_512_zmm_uppers_state {
	struct reg_256_bit zmm_upper[16];
};
struct avx_512_hi16_state {
	struct reg_512_bit hi16_zmm[16];
};
struct pkru_state {
	u32 pkru;
	u32 pad;
};

/* MXCSR at reset: every SIMD exception masked, round to nearest. */
#define MXCSR_DEFAULT 0x1f80

/* The XSAVE header at offset 512. */
struct xstate_header {
	u64 xfeatures; /* components present in the image */
	u64 xcomp_bv;  /* bit 63: compacted format; low bits: components laid out */
	u64 reserved[6];
} __attribute__((packed));

#define XCOMP_BV_COMPACTED_FORMAT (1ULL << 63)

struct xregs_state {
	struct fxregs_state i387;
	struct xstate_header header;
	u8 extended_state_area[0];
} __attribute__((packed, aligned(XSAVE_ALIGN)));

/* The largest area a task can need; only fpu_kernel_xstate_size bytes of
 * it are allocated with the task. */
union fpregs_state {
	struct fregs_state fsave;
	struct fxregs_state fxsave;
	struct swregs_state soft;
	struct xregs_state xsave;
	u8 __padding[4096];
};

/* A task's floating-point and extended register context.  Registers of
 * processor c hold f's state exactly when that processor's
 * fpu_fpregs_owner_ctx is f and f->last_cpu is c. */
struct fpu {
	unsigned int last_cpu; /* ~0: no processor holds a valid copy */
	unsigned char initialized;
	/* Must stay last: the task is allocated up to the used size. */
	union fpregs_state state __attribute__((aligned(XSAVE_ALIGN)));
};

static_assert(sizeof(struct fregs_state) == 112, "FSAVE image");
static_assert(sizeof(struct fxregs_state) == 512, "FXSAVE image");
static_assert(__builtin_offsetof(struct fxregs_state, mxcsr) == 24, "mxcsr offset");
static_assert(__builtin_offsetof(struct fxregs_state, st_space) == 32, "st_space offset");
static_assert(__builtin_offsetof(struct fxregs_state, xmm_space) == 160, "xmm offset");
static_assert(__builtin_offsetof(struct fxregs_state, sw_reserved) == 464, "software words");
static_assert(sizeof(struct xstate_header) == 64, "XSAVE header");
static_assert(__builtin_offsetof(struct xregs_state, header) == 512, "header offset");
static_assert(sizeof(union fpregs_state) == 4096, "register union");
static_assert(sizeof(struct ymmh_struct) == 256 && sizeof(struct mpx_bndreg_state) == 64 &&
		      sizeof(struct mpx_bndcsr_state) == 64 &&
		      sizeof(struct avx_512_opmask_state) == 64 &&
		      sizeof(struct avx_512_zmm_uppers_state) == 512 &&
		      sizeof(struct avx_512_hi16_state) == 1024 && sizeof(struct pkru_state) == 8,
	      "component layouts");

#endif
