/* Alternative instructions: code sites rewritten once, at boot, for the
 * processor the kernel runs on.
 *
 * A site is the generic instruction sequence, padded with 0x90 up to the
 * length of its longest replacement; each replacement is recorded in
 * .altinstructions (struct alt_instr) with the feature or bug bit that
 * selects it, its bytes in .altinstr_replacement.  apply_alternatives
 * copies a replacement over its site where the boot processor has the
 * bit (later records of one site win), fixing up a leading relative call
 * or jump so that it reaches the same target from the site, and turns the
 * rest into ideal no-ops.  Where it lacks the bit, an all-0x90 padding is
 * turned into longer no-ops.
 *
 * Replacements never run in place: .altinstr_replacement is start-up
 * data.  A relative call or jump may only lead a replacement that is
 * exactly 5 bytes long; elsewhere in a replacement it would be copied
 * with the wrong displacement. */
#ifndef _ASM_X86_ALTERNATIVE_H
#define _ASM_X86_ALTERNATIVE_H

#include <asm/cpufeatures.h>

#ifdef __ASSEMBLY__

/* One record: site, replacement, bit, site length (padding included),
 * replacement length, padding length. */
.macro altinstruction_entry orig, repl, feature, orig_len, repl_len, pad_len
	.long \orig - .
	.long \repl - .
	.word \feature
	.byte \orig_len
	.byte \repl_len
	.byte \pad_len
.endm

/* GAS comparisons give -1 for true: -(x > 0) * x is x when positive,
 * else 0.  The larger of two lengths: a ^ ((a ^ b) & -(-(a < b))). */
#define alt_pad_for(rlen, olen) (-(((rlen) - (olen)) > 0) * ((rlen) - (olen)))
#define alt_max(a, b) ((a) ^ (((a) ^ (b)) & -(-((a) < (b)))))

.macro ALTERNATIVE oldinstr, newinstr, feature
140:
	\oldinstr
141:
	.skip alt_pad_for(144f - 143f, 141b - 140b), 0x90
142:
	.pushsection .altinstructions, "a"
	altinstruction_entry 140b, 143f, \feature, 142b-140b, 144f-143f, 142b-141b
	.popsection
	.pushsection .altinstr_replacement, "ax"
143:
	\newinstr
144:
	.popsection
.endm

/* Two replacements of one site; where both bits are present the second
 * wins. */
.macro ALTERNATIVE_2 oldinstr, newinstr1, feature1, newinstr2, feature2
140:
	\oldinstr
141:
	.skip alt_pad_for(alt_max(144f - 143f, 146f - 145f), 141b - 140b), 0x90
142:
	.pushsection .altinstructions, "a"
	altinstruction_entry 140b, 143f, \feature1, 142b-140b, 144f-143f, 142b-141b
	altinstruction_entry 140b, 145f, \feature2, 142b-140b, 146f-145f, 142b-141b
	.popsection
	.pushsection .altinstr_replacement, "ax"
143:
	\newinstr1
144:
145:
	\newinstr2
146:
	.popsection
.endm

#else /* !__ASSEMBLY__ */

#include <tarel/compiler.h>
#include <tarel/types.h>

/* One alternative site (13 bytes, packed). */
struct alt_instr {
	s32 instr_offset;	/* the site, relative to this field */
	s32 repl_offset;	/* the replacement, relative to this field */
	u16 cpuid;		/* feature or bug number: word * 32 + bit */
	u8 instrlen;		/* site length, padding included */
	u8 replacementlen;	/* replacement length, at most instrlen */
	u8 padlen;		/* the 0x90 bytes ending the site */
} __attribute__((packed));

static_assert(sizeof(struct alt_instr) == 13, "alt_instr is 13 packed bytes");

struct module;
struct paravirt_patch_site;

extern "C" {
extern struct alt_instr __alt_instructions[], __alt_instructions_end[];
/* The image's lock table: offsets of its lock prefixes, page aligned,
 * zero filled at the end. */
extern s32 __smp_locks[], __smp_locks_end[];
/* Set once the image is patched; code that depends on patched
 * instructions checks it. */
extern int alternatives_patched;
/* "noreplace-smp": keep the lock prefixes whatever the processor count. */
extern int noreplace_smp;
/* "debug-alternative": every patch step is logged at debug level. */
extern int debug_alternative;
/* The image's lock prefixes are in their uniprocessor form (DS, 3E). */
extern bool uniproc_patched;

/* Patches the image once, at start-up, on the boot processor. */
void alternative_instructions(void);
/* Applies one table (the image's, a module's, a vDSO image's). */
void apply_alternatives(struct alt_instr *start, struct alt_instr *end);
/* Lets the paravirtual patcher rewrite each call site of a table. */
void apply_paravirt(struct paravirt_patch_site *start, struct paravirt_patch_site *end);

/* Registers the lock table of a text range (the image: module NULL) and
 * switches its prefixes to the uniprocessor form while one processor runs;
 * forgotten again by _del. */
void alternatives_smp_module_add(struct module *mod, const char *name, void *locks,
				 void *locks_end, void *text, void *text_end);
void alternatives_smp_module_del(struct module *mod);
/* Back to lock prefixes everywhere, before a second processor starts. */
void alternatives_enable_smp(void);
/* 1 when a recorded lock prefix lies in [start, end] (both inclusive). */
int alternatives_text_reserved(void *start, void *end);
}

/* The site: the old instructions, then 0x90 padding up to the longest
 * replacement (numeric labels 661-663).  GAS comparisons give -1 for true,
 * so -(x > 0) * x is x when positive and 0 otherwise. */
#define __ALT_OLD(oldinstr) "661:\n\t" oldinstr "\n662:\n"
#define __alt_pad(rlen) "-(((" rlen ")-(662b-661b)) > 0) * ((" rlen ")-(662b-661b))"
#define __alt_max(a, b) "((" a ") ^ (((" a ") ^ (" b ")) & -(-((" a ") < (" b ")))))"
#define __alt_len(n) "(665" #n "f-664" #n "f)"

#define __ALT_ENTRY(feature, n)                                                  \
	" .long 661b - .\n"                                                      \
	" .long 664" #n "f - .\n"                                                \
	" .word " __stringify(feature) "\n"                                      \
	" .byte 663b - 661b\n"                                                   \
	" .byte " __alt_len(n) "\n"                                              \
	" .byte 663b - 662b\n"

#define __ALT_REPL(newinstr, n) "664" #n ":\n\t" newinstr "\n665" #n ":\n"

#define ALTERNATIVE(oldinstr, newinstr, feature)                                 \
	__ALT_OLD(oldinstr)                                                      \
	".skip " __alt_pad(__alt_len(1)) ",0x90\n"                               \
	"663:\n"                                                                 \
	".pushsection .altinstructions,\"a\"\n"                                  \
	__ALT_ENTRY(feature, 1)                                                  \
	".popsection\n"                                                          \
	".pushsection .altinstr_replacement,\"ax\"\n"                            \
	__ALT_REPL(newinstr, 1)                                                  \
	".popsection\n"

/* Where both bits are present the second replacement wins. */
#define ALTERNATIVE_2(oldinstr, newinstr1, feature1, newinstr2, feature2)       \
	__ALT_OLD(oldinstr)                                                      \
	".skip " __alt_pad(__alt_max(__alt_len(1), __alt_len(2))) ",0x90\n"      \
	"663:\n"                                                                 \
	".pushsection .altinstructions,\"a\"\n"                                  \
	__ALT_ENTRY(feature1, 1)                                                 \
	__ALT_ENTRY(feature2, 2)                                                 \
	".popsection\n"                                                          \
	".pushsection .altinstr_replacement,\"ax\"\n"                            \
	__ALT_REPL(newinstr1, 1)                                                 \
	__ALT_REPL(newinstr2, 2)                                                 \
	".popsection\n"

/* Statements.  Operand lists are the usual asm ones; the site's
 * instructions must clobber what every replacement clobbers. */
#define alternative(oldinstr, newinstr, feature)                                 \
	asm volatile(ALTERNATIVE(oldinstr, newinstr, feature) : : : "memory")

#define alternative_2(oldinstr, newinstr1, feature1, newinstr2, feature2)        \
	asm volatile(ALTERNATIVE_2(oldinstr, newinstr1, feature1, newinstr2, feature2) \
		     : : : "memory")

#define alternative_input(oldinstr, newinstr, feature, input...)                 \
	asm volatile(ALTERNATIVE(oldinstr, newinstr, feature) : : input)

#define alternative_io(oldinstr, newinstr, feature, output, input...)           \
	asm volatile(ALTERNATIVE(oldinstr, newinstr, feature) : output : input)

/* A call of one of two or three functions; every register the calling
 * convention lets a callee change must be in the clobbers. */
#define alternative_call(oldfunc, newfunc, feature, output, input...)           \
	asm volatile(ALTERNATIVE("call %P[old]", "call %P[repl]", feature)        \
		     : output : [old] "i"(oldfunc), [repl] "i"(newfunc), ##input)

#define alternative_call_2(oldfunc, newfunc1, feature1, newfunc2, feature2,      \
			   output, input...)                                     \
	asm volatile(ALTERNATIVE_2("call %P[old]", "call %P[repl1]", feature1,    \
				   "call %P[repl2]", feature2)                    \
		     : output                                                    \
		     : [old] "i"(oldfunc), [repl1] "i"(newfunc1),                  \
		       [repl2] "i"(newfunc2), ##input)

#endif /* __ASSEMBLY__ */

#endif
