/* Writers of kernel text.
 *
 * text_poke_early: plain stores with interrupts off, then a serialising
 *   instruction; for text no other processor runs yet (boot patching).
 * text_poke: live text, through a temporary writable alias of its pages
 *   (fixed-map slots FIX_TEXT_POKE0/1), read back and compared.
 * text_poke_bp: a multi-byte instruction other processors may be running:
 *   the first byte becomes INT3 while the rest is written, and a processor
 *   that meets the breakpoint meanwhile resumes at the given handler.
 * text_poke and text_poke_bp are called with text_mutex held. */
#ifndef _ASM_X86_TEXT_PATCHING_H
#define _ASM_X86_TEXT_PATCHING_H

#include <tarel/mutex.h>
#include <tarel/types.h>

struct pt_regs;

extern "C" {
/* Serialises every write to live kernel text. */
extern struct mutex text_mutex;

void *text_poke_early(void *addr, const void *opcode, size_t len);
void *text_poke(void *addr, const void *opcode, size_t len);
void *text_poke_bp(void *addr, const void *opcode, size_t len, void *handler);
/* The breakpoint trap's first question: 1 when the trap hit the
 * instruction text_poke_bp is changing (the saved instruction pointer
 * now points at its handler), 0 otherwise. */
int poke_int3_handler(struct pt_regs *regs);
}

#endif
