/* The FPU part of the signal frames user space sees. */
#ifndef _UAPI_ASM_X86_SIGCONTEXT_H
#define _UAPI_ASM_X86_SIGCONTEXT_H

#include <tarel/types.h>

/* In bytes 464..511 of the FXSAVE image of a frame: whether an XSAVE
 * image (with its header and extended components) follows. */
#define FP_XSTATE_MAGIC1 0x46505853U
/* Right after the XSAVE image: the frame was written whole. */
#define FP_XSTATE_MAGIC2 0x46505845U
#define FP_XSTATE_MAGIC2_SIZE sizeof(FP_XSTATE_MAGIC2)

/* The legacy header of a 32-bit frame announces an FXSAVE image. */
#define X86_FXSR_MAGIC 0x0000

struct _fpx_sw_bytes {
	u32 magic1;        /* FP_XSTATE_MAGIC1 */
	u32 extended_size; /* the whole block with the second magic word */
	u64 xfeatures;     /* the components the image may hold */
	u32 xstate_size;   /* bytes of the XSAVE image */
	u32 padding[7];
};

static_assert(sizeof(struct _fpx_sw_bytes) == 48, "software bytes");

#endif
