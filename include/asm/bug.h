/* WARN and BUG sites on x86: one UD2 instruction at the site plus an entry
 * in the __bug_table section that names the site's file, line and flags.
 * The invalid-opcode handler hands the trap to report_bug, which decides
 * between warning and going on past the UD2 or treating it as a bug. */
#ifndef _ASM_X86_BUG_H
#define _ASM_X86_BUG_H

#include <tarel/compiler.h>
#include <tarel/types.h>

/* The two-byte invalid opcode of every site (0F 0B), and UD0 (0F FF),
 * which is recognised as a site too. */
#define ASM_UD2 ".byte 0x0f, 0x0b"
#define INSN_UD2 0x0b0f
#define INSN_UD0 0xff0f
#define LEN_UD2 2

/* One site, 12 bytes, laid down by the site's own assembly.  Both
 * displacements are taken from the entry's first byte, so the table needs
 * no relocation when the image or a module moves. */
struct bug_entry {
	s32 bug_addr_disp;	/* the UD2, relative to this field */
	s32 file_disp;		/* the source-file name, relative to the entry */
	u16 line;
	u16 flags;
};
static_assert(sizeof(struct bug_entry) == 12, "bug table entry is 12 bytes");

#define BUGFLAG_WARNING (1 << 0)
#define BUGFLAG_ONCE (1 << 1)
#define BUGFLAG_DONE (1 << 2)
#define BUGFLAG_TAINT(taint) ((taint) << 8)
#define BUG_GET_TAINT(bug) ((bug)->flags >> 8)

/* The table is written at run time (the already-warned bit), so its
 * section is writable. */
#define _BUG_FLAGS(ins, flags)                                                   \
	do {                                                                     \
		asm volatile("1:\t" ins "\n"                                     \
			     ".pushsection __bug_table,\"aw\"\n"                 \
			     "2:\t.long 1b - 2b\n"                               \
			     "\t.long %c0 - 2b\n"                                \
			     "\t.word %c1\n"                                     \
			     "\t.word %c2\n"                                     \
			     "\t.org 2b + %c3\n"                                 \
			     ".popsection"                                       \
			     :                                                   \
			     : "i"(__FILE__), "i"(__LINE__), "i"(flags),         \
			       "i"(sizeof(struct bug_entry)));                   \
	} while (0)

#define HAVE_ARCH_BUG
#define BUG()                                                                    \
	do {                                                                     \
		_BUG_FLAGS(ASM_UD2, 0);                                          \
		__builtin_unreachable();                                         \
	} while (0)

#define __WARN_FLAGS(flags) _BUG_FLAGS(ASM_UD2, BUGFLAG_WARNING | (flags))

static inline const char *bug_file(const struct bug_entry *bug)
{
	return (const char *)bug + bug->file_disp;
}

static inline unsigned long bug_addr(const struct bug_entry *bug)
{
	return (unsigned long)&bug->bug_addr_disp + bug->bug_addr_disp;
}

#endif
