/* No-operation instructions for patched code.
 *
 * Two families: the P6 forms (0F 1F with a memory operand, one
 * instruction per length) and the K8 forms (0x90 behind operand-size
 * prefixes), which processors without the long no-op decode.  Each table
 * holds lengths 1 to 8 and then one 5-byte "atomic" no-op, a single
 * instruction that a static-key site may hold while other processors run
 * through it.  arch_init_ideal_nops picks the table for the boot processor
 * (ideal_nops); add_nops fills with it. */
#ifndef _ASM_X86_NOPS_H
#define _ASM_X86_NOPS_H

/* The compiled-in 5-byte no-op of every static-key site: P6's atomic
 * form, which any processor this kernel runs on decodes. */
#define STATIC_KEY_INIT_NOP 0x0f, 0x1f, 0x44, 0x00, 0x00

#ifndef __ASSEMBLY__

#include <tarel/types.h>

/* Index of the atomic 5-byte no-op in a table. */
#define ASM_NOP_MAX 8
#define NOP_ATOMIC5 (ASM_NOP_MAX + 1)

extern "C" {
/* By length 1 to 8 (entry 0 unused), then the atomic 5-byte form. */
extern const unsigned char *const p6_nops[ASM_NOP_MAX + 2];
extern const unsigned char *const k8_nops[ASM_NOP_MAX + 2];
/* The table in use; P6 until arch_init_ideal_nops chose. */
extern const unsigned char *const *ideal_nops;

/* Chooses ideal_nops for the boot processor's vendor and family. */
void arch_init_ideal_nops(void);
/* Fills len bytes with the fewest, longest ideal no-ops. */
void add_nops(void *insns, unsigned int len);
}

#endif /* __ASSEMBLY__ */

#endif
