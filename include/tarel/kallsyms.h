/* The kernel symbol table: address to name and back, for oops reports,
 * stack traces and the %pS family of the formatting engine.  The build
 * generates the tables from the linked image (scripts/kallsyms.py). */
#ifndef _TAREL_KALLSYMS_H
#define _TAREL_KALLSYMS_H

#include <tarel/compiler.h>
#include <tarel/types.h>

/* Longest symbol name, NUL included. */
#define KSYM_NAME_LEN 128
/* Longest text of sprint_symbol: name, "+0x.../0x..." and " [module]". */
#define KSYM_SYMBOL_LEN                                                          \
	(sizeof("%s+%#lx/%#lx [%s]") + (KSYM_NAME_LEN - 1) + 2 * (64 * 3 / 10) + \
	 (56 - 1) + 1)

struct module;

extern "C" {
/* The symbol containing addr: its name (in namebuf, KSYM_NAME_LEN bytes),
 * size and offset; *modname is the module's name or NULL for the image.
 * NULL when no symbol contains addr. */
const char *kallsyms_lookup(unsigned long addr, unsigned long *symbolsize,
			    unsigned long *offset, char **modname, char *namebuf);
/* Nonzero when some symbol contains addr. */
int kallsyms_lookup_size_offset(unsigned long addr, unsigned long *symbolsize,
				unsigned long *offset);
/* The address of the first symbol called name, or 0. */
unsigned long kallsyms_lookup_name(const char *name);
int kallsyms_on_each_symbol(int (*fn)(void *, const char *, struct module *, unsigned long),
			    void *data);
int lookup_symbol_name(unsigned long addr, char *symname);
int lookup_symbol_attrs(unsigned long addr, unsigned long *size, unsigned long *offset,
			char *modname, char *name);

/* Format addr as "name+0xoff/0xsize [module]" (or "0x..." when no symbol
 * has it) into buffer, which holds KSYM_SYMBOL_LEN bytes; return the
 * length. */
int sprint_symbol(char *buffer, unsigned long address);
int sprint_symbol_no_offset(char *buffer, unsigned long address);
/* As sprint_symbol for a return address: the lookup is made at
 * address - 1, so that a call that ends a function names that function. */
int sprint_backtrace(char *buffer, unsigned long address);

struct cred;
/* Whether kernel addresses may be shown to the holder of cred. */
bool kallsyms_show_value(const struct cred *cred);

/* Whether addr lies in the image (text start to _end, both inclusive). */
int is_ksym_addr(unsigned long addr);
}

#endif
