/* Whole-page copy and clear (4096 bytes, both addresses page aligned).
 *
 * Only the declarations the copy and clear primitives need; the rest of the
 * page definitions join them with the memory-management code. */
#ifndef _ASM_PAGE_64_H
#define _ASM_PAGE_64_H

#include <tarel/types.h>

extern "C" {
void copy_page(void *to, void *from);
void copy_page_regs(void *to, void *from);
void copy_page_rep(void *to, void *from);

void clear_page_orig(void *page);
void clear_page_rep(void *page);
void clear_page_erms(void *page);
}

/* Each call site picks its body by the processor's features when the boot
 * patching of alternative instructions exists; until then every site uses
 * the register body, which is correct on every processor. */
static inline void clear_page(void *page)
{
	clear_page_orig(page);
}

#endif
