/* Exception tables (the instructions allowed to fault, each with a fix-up)
 * and the tests for whether an address holds kernel code. */
#ifndef _TAREL_EXTABLE_H
#define _TAREL_EXTABLE_H

#include <asm/extable.h>
#include <tarel/compiler.h>
#include <tarel/types.h>

struct module;

extern "C" {
/* Sorts [start, finish) by instruction address, keeping every entry's
 * targets (its relative fields are rewritten as it moves). */
void sort_extable(struct exception_table_entry *start, struct exception_table_entry *finish);
/* The entry whose instruction is value, or NULL; base must be sorted. */
const struct exception_table_entry *search_extable(const struct exception_table_entry *base,
						   size_t num, unsigned long value);

/* The comparison and exchange used by sort_extable and search_extable. */
int cmp_ex_sort(const void *a, const void *b);
int cmp_ex_search(const void *key, const void *elt);
void swap_ex(void *a, void *b, int size);

/* The entry for a faulting instruction in the image or a module, or NULL.
 * Any context, no locks. */
const struct exception_table_entry *search_exception_tables(unsigned long addr);
const struct exception_table_entry *search_module_extables(unsigned long addr);
void sort_main_extable(void);

/* Non-zero when the build left the image's table unsorted. */
extern u32 main_extable_sort_needed;

/* Kernel-text tests, callable from any context (also NMI). */
int core_kernel_text(unsigned long addr);
int core_kernel_data(unsigned long addr);
int init_kernel_text(unsigned long addr);
int kernel_text_address(unsigned long addr);
int __kernel_text_address(unsigned long addr);
int func_ptr_is_kernel_text(void *ptr);
}

#endif
