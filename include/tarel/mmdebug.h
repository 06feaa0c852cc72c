/* Names of the memory subsystem's flag words, for printing them (%pGp,
 * %pGv, %pGg). */
#ifndef _TAREL_MMDEBUG_H
#define _TAREL_MMDEBUG_H

/* One name for a set of bits; a table of them ends with a NULL name. */
struct trace_print_flags {
	unsigned long mask;
	const char *name;
};

extern "C" {
/* Page flags, memory-area flags and allocation flags.  Composite names
 * come before their parts, so a word equal to a composite prints as its
 * one name. */
extern const struct trace_print_flags pageflag_names[];
extern const struct trace_print_flags vmaflag_names[];
extern const struct trace_print_flags gfpflag_names[];
}

#endif
