/* The XSAVE components this machine enables, where each lives in a
 * task's register area, and single-component access to such areas. */
#ifndef _ASM_X86_FPU_XSTATE_H
#define _ASM_X86_FPU_XSTATE_H

#include <asm/fpu/types.h>
#include <tarel/compiler.h>
#include <tarel/types.h>

/* The CPUID leaf that describes the components, and XCR0's index. */
#define XSTATE_CPUID 0x0000000d
#define XCR_XFEATURE_ENABLED_MASK 0x00000000

/* Bytes in the register union, the ceiling of any enabled layout. */
#define XSTATE_BUFFER_SIZE 4096
/* Legacy region plus header: where the extended components begin. */
#define FXSAVE_SIZE 512
#define XSAVE_HDR_OFFSET FXSAVE_SIZE
#define XSAVE_HDR_SIZE 64
#define XSAVE_YMM_OFFSET (XSAVE_HDR_SIZE + XSAVE_HDR_OFFSET)

/* The components this system can manage (8 is never enabled); the
 * supervisor ones. */
#define XFEATURE_MASK_SUPERVISOR XFEATURE_MASK_PT
#define XFEATURE_MASK_SUPPORTED 0x2ffULL

extern "C" {
/* The enabled components: what XCR0 holds; 0 without XSAVE. */
extern u64 xfeatures_mask;
/* Bytes of a task's area in the in-memory format, and of the standard
 * format user space sees. */
extern unsigned int fpu_kernel_xstate_size;
extern unsigned int fpu_user_xstate_size;
extern unsigned int xstate_offsets[XFEATURE_MAX];
extern unsigned int xstate_sizes[XFEATURE_MAX];
extern unsigned int xstate_comp_offsets[XFEATURE_MAX];
/* The software words placed in bytes 464..511 of images handed to
 * debuggers; the first word is the user feature mask. */
extern u64 xstate_fx_sw_bytes[6];

void fpu__init_system_xstate(void);
void fpu__init_cpu_xstate(void);
void fpu__resume_cpu(void);
void fpu__xstate_clear_all_cpu_caps(void);
int cpu_has_xfeatures(u64 xfeatures_needed, const char **feature_name);
bool using_compacted_format(void);
u64 fpu__get_supported_xfeatures_mask(void);
void update_regset_xstate_info(unsigned int size, u64 xstate_mask);

void *__raw_xsave_addr(struct xregs_state *xsave, u64 xstate_feature_mask);
void *get_xsave_addr(struct xregs_state *xsave, u64 xstate_feature_mask);
const void *get_xsave_field_ptr(u64 xstate_feature_mask);
[[nodiscard]] int validate_xstate_header(const struct xstate_header *hdr);
void fpstate_sanitize_xstate(struct fpu *fpu);
[[nodiscard]] int copy_xstate_to_kernel(void *kbuf, struct xregs_state *xsave,
					unsigned int offset, unsigned int size);
[[nodiscard]] int copy_xstate_to_user(void __user *ubuf, struct xregs_state *xsave,
				      unsigned int offset, unsigned int size);
[[nodiscard]] int copy_kernel_to_xstate(struct xregs_state *xsave, const void *kbuf);
[[nodiscard]] int copy_user_to_xstate(struct xregs_state *xsave, const void __user *ubuf);
[[nodiscard]] int arch_set_user_pkey_access(struct task_struct *tsk, int pkey,
					    unsigned long init_val);
}

#endif
