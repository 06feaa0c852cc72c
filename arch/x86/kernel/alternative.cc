/* Boot-time rewriting of the image for the processor it runs on: the
 * alternative sites, the paravirtual call sites and the lock prefixes; and
 * the ideal no-op tables all of them pad with.
 *
 * Every write goes through text_poke_early (text nothing runs yet) or
 * text_poke (live text, text_mutex held); both live in text_poke.cc. */
#include <asm/alternative.h>
#include <asm/cpufeature.h>
#include <asm/nops.h>
#include <asm/paravirt.h>
#include <asm/processor.h>
#include <asm/text-patching.h>
#include <tarel/bug.h>
#include <tarel/cpumask.h>
#include <tarel/init.h>
#include <tarel/irqflags.h>
#include <tarel/list.h>
#include <tarel/mutex.h>
#include <tarel/printk.h>
#include <tarel/slab.h>
#include <tarel/string.h>

extern "C" {
int alternatives_patched;
int noreplace_smp;
int debug_alternative;
bool uniproc_patched;
}

/* A site or paravirtual call is at most this long: the lengths are bytes
 * and 255 is never a real one. */
#define MAX_PATCH_LEN (255 - 1)

static int __init setup_noreplace_smp(char *str)
{
	noreplace_smp = 1;
	return 1;
}
__setup("noreplace-smp", setup_noreplace_smp);

static int __init debug_alt(char *str)
{
	debug_alternative = 1;
	return 1;
}
__setup("debug-alternative", debug_alt);

#define DPRINTK(fmt, args...)                                                    \
	do {                                                                     \
		if (debug_alternative)                                           \
			printk(KERN_DEBUG "%s: " fmt "\n", __func__, ##args);    \
	} while (0)

/* The bytes ending a heading line the caller printed. */
static void dump_tail(const u8 *buf, unsigned int len)
{
	if (!len) {
		printk(KERN_CONT "\n");
		return;
	}
	for (unsigned int i = 0; i < len - 1; i++)
		printk(KERN_CONT "%02hhx ", buf[i]);
	printk(KERN_CONT "%02hhx\n", buf[len - 1]);
}

static void dump_bytes(const u8 *buf, unsigned int len, const char *heading, const void *at)
{
	if (!debug_alternative)
		return;
	printk(KERN_DEBUG "%px: %s", at, heading);
	dump_tail(buf, len);
}

/* The no-op tables: lengths 1 to 8 end to end, then the atomic 5-byte
 * form. */
static const unsigned char p6nops[] = {
	0x90,
	0x66, 0x90,
	0x0f, 0x1f, 0x00,
	0x0f, 0x1f, 0x40, 0x00,
	0x0f, 0x1f, 0x44, 0x00, 0x00,
	0x66, 0x0f, 0x1f, 0x44, 0x00, 0x00,
	0x0f, 0x1f, 0x80, 0x00, 0x00, 0x00, 0x00,
	0x0f, 0x1f, 0x84, 0x00, 0x00, 0x00, 0x00, 0x00,
	0x0f, 0x1f, 0x44, 0x00, 0x00,
};

static const unsigned char k8nops[] = {
	0x90,
	0x66, 0x90,
	0x66, 0x66, 0x90,
	0x66, 0x66, 0x66, 0x90,
	0x66, 0x66, 0x90, 0x66, 0x90,
	0x66, 0x66, 0x90, 0x66, 0x66, 0x90,
	0x66, 0x66, 0x66, 0x90, 0x66, 0x66, 0x90,
	0x66, 0x66, 0x66, 0x90, 0x66, 0x66, 0x66, 0x90,
	0x66, 0x66, 0x66, 0x66, 0x90,
};

/* Start of the n-byte entry in a table laid out as above. */
static constexpr unsigned int nop_offset(unsigned int n)
{
	return n * (n - 1) / 2;
}

static_assert(sizeof(p6nops) == nop_offset(ASM_NOP_MAX + 1) + 5, "p6 no-op table");
static_assert(sizeof(k8nops) == nop_offset(ASM_NOP_MAX + 1) + 5, "k8 no-op table");

#define NOP_TABLE(t)                                                             \
	{ nullptr,         t + nop_offset(1), t + nop_offset(2), t + nop_offset(3), \
	  t + nop_offset(4), t + nop_offset(5), t + nop_offset(6), t + nop_offset(7), \
	  t + nop_offset(8), t + nop_offset(9) }

extern "C" {
const unsigned char *const p6_nops[ASM_NOP_MAX + 2] = NOP_TABLE(p6nops);
const unsigned char *const k8_nops[ASM_NOP_MAX + 2] = NOP_TABLE(k8nops);
const unsigned char *const *ideal_nops = p6_nops;
}

extern "C" void arch_init_ideal_nops(void)
{
	const struct cpuinfo_x86 *c = &boot_cpu_data;

	switch (c->x86_vendor) {
	case X86_VENDOR_INTEL:
		/* The long no-op decodes slowly on these family-6 models. */
		if (c->x86 == 6 && c->x86_model >= 0x0f && c->x86_model <= 0x2f &&
		    c->x86_model != 0x1c && c->x86_model != 0x26 && c->x86_model != 0x27)
			ideal_nops = k8_nops;
		else
			ideal_nops = p6_nops;
		break;
	case X86_VENDOR_AMD:
		ideal_nops = c->x86 > 0xf ? p6_nops : k8_nops;
		break;
	default:
		ideal_nops = k8_nops;
		break;
	}
}

extern "C" void add_nops(void *insns, unsigned int len)
{
	u8 *p = (u8 *)insns;

	while (len > 0) {
		unsigned int n = len > ASM_NOP_MAX ? ASM_NOP_MAX : len;

		memcpy(p, ideal_nops[n], n);
		p += n;
		len -= n;
	}
}

static inline s32 read_s32(const u8 *p)
{
	s32 v;

	memcpy(&v, p, sizeof(v));
	return v;
}

static inline void write_s32(u8 *p, s32 v)
{
	memcpy(p, &v, sizeof(v));
}

/* A 5-byte relative jump copied from its replacement: the same target
 * from the site, as a 2-byte jump plus a 3-byte no-op where it reaches. */
static void recompute_jump(const struct alt_instr *a, u8 *site, const u8 *repl, u8 *insnbuf)
{
	if (a->replacementlen != 5)
		return;

	u8 *target = (u8 *)repl + 5 + read_s32(insnbuf + 1);
	long n = target - site;

	DPRINTK("target RIP: %px, new_displ: 0x%x", target, (unsigned int)n);
	if (n >= 0 && n - 2 <= 127) {
		insnbuf[0] = 0xeb;
		insnbuf[1] = (u8)(n - 2);
		add_nops(insnbuf + 2, 3);
		DPRINTK("final displ: 0x%08x, JMP 0x%lx", (unsigned int)(n - 2),
			(unsigned long)site + n);
		return;
	}
	insnbuf[0] = 0xe9;
	write_s32(insnbuf + 1, (s32)(n - 5));
	DPRINTK("final displ: 0x%08x, JMP 0x%lx", (unsigned int)(n - 5),
		(unsigned long)site + n);
}

/* An absent feature: padding the build left as single-byte no-ops becomes
 * the fewest long ones.  The site is text nothing runs yet. */
static void optimize_nops(const struct alt_instr *a, u8 *site)
{
	unsigned int start = a->instrlen - a->padlen;

	for (unsigned int i = start; i < a->instrlen; i++)
		if (site[i] != 0x90)
			return;

	unsigned long flags;

	local_irq_save(flags);
	add_nops(site + start, a->padlen);
	sync_core();
	local_irq_restore(flags);

	if (debug_alternative) {
		printk(KERN_DEBUG "%px: [%d:%d) optimized NOPs: ", site, start, a->padlen);
		dump_tail(site, a->instrlen);
	}
}

extern "C" void apply_alternatives(struct alt_instr *start, struct alt_instr *end)
{
	u8 insnbuf[MAX_PATCH_LEN];

	DPRINTK("alt table %px, -> %px", start, end);
	for (struct alt_instr *a = start; a < end; a++) {
		u8 *site = (u8 *)&a->instr_offset + a->instr_offset;
		u8 *repl = (u8 *)&a->repl_offset + a->repl_offset;

		BUG_ON(a->instrlen > MAX_PATCH_LEN);
		BUG_ON(a->cpuid >= (NCAPINTS + NBUGINTS) * 32);
		if (!boot_cpu_has(a->cpuid)) {
			if (a->padlen > 1)
				optimize_nops(a, site);
			continue;
		}

		DPRINTK("feat: %d*32+%d, old: (%px len: %d), repl: (%px, len: %d), pad: %d",
			a->cpuid >> 5, a->cpuid & 0x1f, site, a->instrlen, repl,
			a->replacementlen, a->padlen);
		dump_bytes(site, a->instrlen, "old_insn: ", site);
		dump_bytes(repl, a->replacementlen, "rpl_insn: ", repl);

		/* The build keeps a replacement no longer than its site; a
		 * record that breaks this would overrun the buffer. */
		BUG_ON(a->replacementlen > a->instrlen);
		memcpy(insnbuf, repl, a->replacementlen);

		if (a->replacementlen == 5 && insnbuf[0] == 0xe8) {
			s32 displ = read_s32(insnbuf + 1) + (s32)(repl - site);

			write_s32(insnbuf + 1, displ);
			DPRINTK("Fix CALL offset: 0x%x, CALL 0x%lx", (unsigned int)displ,
				(unsigned long)site + displ + 5);
		}
		if (a->replacementlen && (insnbuf[0] == 0xe9 || insnbuf[0] == 0xeb))
			recompute_jump(a, site, repl, insnbuf);

		add_nops(insnbuf + a->replacementlen, a->instrlen - a->replacementlen);
		dump_bytes(insnbuf, a->instrlen, "final_insn: ", site);

		text_poke_early(site, insnbuf, a->instrlen);
	}
}

extern "C" void apply_paravirt(struct paravirt_patch_site *start, struct paravirt_patch_site *end)
{
	u8 insnbuf[MAX_PATCH_LEN];

	for (struct paravirt_patch_site *p = start; p < end; p++) {
		BUG_ON(p->len > MAX_PATCH_LEN);
		memcpy(insnbuf, p->instr, p->len);
		unsigned int used = pv_init_ops.patch(p->instrtype, p->clobbers, insnbuf,
						      (unsigned long)p->instr, p->len);
		BUG_ON(used > p->len);
		add_nops(insnbuf + used, p->len - used);
		text_poke_early(p->instr, insnbuf, p->len);
	}
}

/* A text range whose lock prefixes are in uniprocessor form and may have
 * to go back. */
struct smp_alt_module {
	struct module *mod;
	const char *name;
	const s32 *locks;
	const s32 *locks_end;
	u8 *text;
	u8 *text_end;
	struct list_head next;
};

static LIST_HEAD(smp_alt_modules);

/* Each entry is the offset of a prefix byte from the entry itself; 0 is
 * the table's fill. */
static u8 *lock_byte(const s32 *poff)
{
	return (u8 *)poff + *poff;
}

/* Rewrites every prefix of the range that reads `from` to `to`; other
 * bytes stay, so switching twice changes nothing. */
static void switch_locks(const s32 *start, const s32 *end, u8 *text, u8 *text_end, u8 from, u8 to)
{
	for (const s32 *poff = start; poff < end; poff++) {
		if (!*poff)
			continue;
		u8 *ptr = lock_byte(poff);
		if (ptr < text || ptr >= text_end)
			continue;
		if (*ptr == from)
			text_poke(ptr, &to, 1);
	}
}

/* Lock prefix and the DS prefix that is harmless in its place. */
static constexpr u8 LOCK_PREFIX_BYTE = 0xf0;
static constexpr u8 DS_PREFIX_BYTE = 0x3e;

extern "C" void alternatives_smp_module_add(struct module *mod, const char *name, void *locks,
					    void *locks_end, void *text, void *text_end)
{
	mutex_guard g(&text_mutex);

	if (!uniproc_patched)
		return;

	/* With one possible processor the prefixes never have to come back. */
	if (num_possible_cpus() > 1) {
		auto *smp = (struct smp_alt_module *)kzalloc(sizeof(struct smp_alt_module), GFP_KERNEL);
		/* Without a record the range keeps its lock prefixes, which is
		 * right on any machine. */
		if (!smp)
			return;
		smp->mod = mod;
		smp->name = name;
		smp->locks = (const s32 *)locks;
		smp->locks_end = (const s32 *)locks_end;
		smp->text = (u8 *)text;
		smp->text_end = (u8 *)text_end;
		DPRINTK("locks %p -> %p, text %p -> %p, name %s\n", smp->locks, smp->locks_end,
			smp->text, smp->text_end, smp->name);
		list_add_tail(&smp->next, &smp_alt_modules);
	}
	switch_locks((const s32 *)locks, (const s32 *)locks_end, (u8 *)text, (u8 *)text_end,
		     LOCK_PREFIX_BYTE, DS_PREFIX_BYTE);
}

extern "C" void alternatives_smp_module_del(struct module *mod)
{
	mutex_guard g(&text_mutex);
	struct smp_alt_module *item;

	list_for_each_entry(item, &smp_alt_modules, next) {
		if (item->mod != mod)
			continue;
		list_del(&item->next);
		kfree(item);
		return;
	}
}

extern "C" void alternatives_enable_smp(void)
{
	struct smp_alt_module *mod;

	/* Nothing can bring a second processor up. */
	BUG_ON(num_possible_cpus() == 1);

	mutex_guard g(&text_mutex);

	if (!uniproc_patched)
		return;
	pr_info("SMP alternatives: switching to SMP code\n");
	/* Only the boot processor may run the text while it changes. */
	BUG_ON(num_online_cpus() != 1);
	clear_cpu_cap(&boot_cpu_data, X86_FEATURE_UP);
	clear_cpu_cap(&cpu_data(0), X86_FEATURE_UP);
	list_for_each_entry(mod, &smp_alt_modules, next)
		switch_locks(mod->locks, mod->locks_end, mod->text, mod->text_end, DS_PREFIX_BYTE,
			     LOCK_PREFIX_BYTE);
	uniproc_patched = false;
}

/* Callers hold text_mutex, which keeps the list still. */
extern "C" int alternatives_text_reserved(void *start, void *end)
{
	struct smp_alt_module *mod;
	u8 *text_start = (u8 *)start;
	u8 *text_end = (u8 *)end;

	list_for_each_entry(mod, &smp_alt_modules, next) {
		if (mod->text > text_end || mod->text_end < text_start)
			continue;
		for (const s32 *poff = mod->locks; poff < mod->locks_end; poff++) {
			if (!*poff)
				continue;
			const u8 *ptr = lock_byte(poff);
			if (text_start <= ptr && text_end >= ptr)
				return 1;
		}
	}
	return 0;
}

#ifndef TAREL_HOSTED
#include <asm/nmi.h>
#include <asm/pgtable.h>
#include <asm/sections.h>
#include <tarel/smp.h>

extern "C" void alternative_instructions(void)
{
	/* An NMI handler may run any text: none runs while it changes. */
	stop_nmi();

	apply_alternatives(__alt_instructions, __alt_instructions_end);

	if (!noreplace_smp && (num_present_cpus() == 1 || setup_max_cpus <= 1)) {
		uniproc_patched = true;
		alternatives_smp_module_add(nullptr, "core kernel", __smp_locks, __smp_locks_end,
					    _text, _etext);
	}
	/* The table is only needed to switch back later. */
	if (!uniproc_patched || num_possible_cpus() == 1)
		free_init_pages("SMP alternatives", (unsigned long)__smp_locks,
				(unsigned long)__smp_locks_end);

	apply_paravirt(__parainstructions, __parainstructions_end);

	restart_nmi();
	alternatives_patched = 1;
}
#endif
