/* The kernel symbol table: address to name and back.
 *
 * The build links the image, lists its symbols and links again with the
 * tables scripts/kallsyms.py generated from that list (the formats below
 * are shared with it):
 *  - kallsyms_offsets: one s32 per symbol in ascending address order; a
 *    value v >= 0 is the address itself (per-CPU symbols, whose addresses
 *    are offsets into the per-CPU area), v < 0 stands for
 *    kallsyms_relative_base - 1 - v;
 *  - kallsyms_names: per symbol a length byte and that many token
 *    indexes; expanded, the type letter followed by the name;
 *  - kallsyms_token_table/kallsyms_token_index: 256 NUL-terminated
 *    tokens and their offsets;
 *  - kallsyms_markers: the offset in kallsyms_names of every 256th
 *    symbol, so that any name is at most 255 entries away.
 * The tables are read-only for the life of the system: no locks. */
#include <asm/sections.h>
#include <tarel/capability.h>
#include <tarel/cred.h>
#include <tarel/errno.h>
#include <tarel/kallsyms.h>
#include <tarel/kernel.h>
#include <tarel/perf_event.h>
#include <tarel/printk.h>
#include <tarel/sprintf.h>
#include <tarel/string.h>

/* Weak, so that an image linked without tables (the build's first pass)
 * still links; it then knows no symbols. */
extern "C" {
extern const unsigned long kallsyms_num_syms __attribute__((__weak__));
extern const unsigned long kallsyms_relative_base __attribute__((__weak__));
extern const int kallsyms_offsets[] __attribute__((__weak__));
extern const u8 kallsyms_names[] __attribute__((__weak__));
extern const unsigned long kallsyms_markers[] __attribute__((__weak__));
extern const char kallsyms_token_table[] __attribute__((__weak__));
extern const u16 kallsyms_token_index[] __attribute__((__weak__));
}

static unsigned long num_syms(void)
{
	return &kallsyms_num_syms ? kallsyms_num_syms : 0;
}

static unsigned long kallsyms_sym_address(unsigned long idx)
{
	long v = kallsyms_offsets[idx];

	if (v >= 0)
		return (unsigned long)v;
	return kallsyms_relative_base - 1 - (unsigned long)v;
}

/* Expands the entry at off into result (maxlen bytes, always
 * terminated), without its type letter; returns the offset of the next
 * entry. */
static unsigned int kallsyms_expand_symbol(unsigned int off, char *result, size_t maxlen)
{
	int len, skipped_first = 0;
	const u8 *data = &kallsyms_names[off];

	len = *data++;
	off += len + 1;

	while (len) {
		const char *tptr = &kallsyms_token_table[kallsyms_token_index[*data]];
		data++;
		len--;

		while (*tptr) {
			if (skipped_first) {
				if (maxlen <= 1)
					goto tail;
				*result++ = *tptr;
				maxlen--;
			} else {
				skipped_first = 1;
			}
			tptr++;
		}
	}
tail:
	if (maxlen)
		*result = '\0';
	return off;
}

/* The offset of symbol pos's entry: from its marker, at most 255 skips. */
static unsigned int get_symbol_offset(unsigned long pos)
{
	const u8 *name = &kallsyms_names[kallsyms_markers[pos >> 8]];

	for (unsigned long i = 0; i < (pos & 0xff); i++)
		name = name + (*name) + 1;
	return name - kallsyms_names;
}

static bool is_kernel_inittext(unsigned long addr)
{
	return addr >= (unsigned long)_sinittext && addr <= (unsigned long)_einittext;
}

extern "C" int is_ksym_addr(unsigned long addr)
{
	/* The vsyscall gate page joins with the entry code that maps it. */
	return addr >= (unsigned long)_stext && addr <= (unsigned long)_end;
}

/* The first of the symbols at the highest address not above addr, and
 * its size (to the next greater address, or the end of its region). */
static unsigned long get_symbol_pos(unsigned long addr, unsigned long *symbolsize,
				    unsigned long *offset)
{
	unsigned long symbol_start = 0, symbol_end = 0;
	unsigned long i, low, high, mid;

	low = 0;
	high = num_syms();
	while (high - low > 1) {
		mid = low + (high - low) / 2;
		if (kallsyms_sym_address(mid) <= addr)
			low = mid;
		else
			high = mid;
	}

	/* Of several aliases the first wins. */
	while (low && kallsyms_sym_address(low - 1) == kallsyms_sym_address(low))
		--low;

	symbol_start = kallsyms_sym_address(low);

	for (i = low + 1; i < num_syms(); i++) {
		if (kallsyms_sym_address(i) > symbol_start) {
			symbol_end = kallsyms_sym_address(i);
			break;
		}
	}

	if (!symbol_end) {
		if (is_kernel_inittext(addr))
			symbol_end = (unsigned long)_einittext;
		else
			symbol_end = (unsigned long)_end;
	}

	if (symbolsize)
		*symbolsize = symbol_end - symbol_start;
	if (offset)
		*offset = addr - symbol_start;
	return low;
}

extern "C" int kallsyms_lookup_size_offset(unsigned long addr, unsigned long *symbolsize,
					   unsigned long *offset)
{
	if (is_ksym_addr(addr) && num_syms()) {
		get_symbol_pos(addr, symbolsize, offset);
		return 1;
	}
	/* Module symbols join with the module loader. */
	return 0;
}

extern "C" const char *kallsyms_lookup(unsigned long addr, unsigned long *symbolsize,
				       unsigned long *offset, char **modname, char *namebuf)
{
	namebuf[KSYM_NAME_LEN - 1] = 0;
	namebuf[0] = 0;

	if (is_ksym_addr(addr) && num_syms()) {
		unsigned long pos = get_symbol_pos(addr, symbolsize, offset);

		kallsyms_expand_symbol(get_symbol_offset(pos), namebuf, KSYM_NAME_LEN);
		if (modname)
			*modname = nullptr;
		return namebuf;
	}

	/* Modules, BPF programs and the names function tracing keeps join
	 * with their subsystems. */
	return nullptr;
}

extern "C" unsigned long kallsyms_lookup_name(const char *name)
{
	char namebuf[KSYM_NAME_LEN];
	unsigned int off = 0;

	for (unsigned long i = 0; i < num_syms(); i++) {
		off = kallsyms_expand_symbol(off, namebuf, sizeof(namebuf));
		if (strcmp(namebuf, name) == 0)
			return kallsyms_sym_address(i);
	}
	return 0;
}

extern "C" int kallsyms_on_each_symbol(int (*fn)(void *, const char *, struct module *,
						 unsigned long),
				       void *data)
{
	char namebuf[KSYM_NAME_LEN];
	unsigned int off = 0;
	int ret;

	for (unsigned long i = 0; i < num_syms(); i++) {
		off = kallsyms_expand_symbol(off, namebuf, sizeof(namebuf));
		ret = fn(data, namebuf, nullptr, kallsyms_sym_address(i));
		if (ret != 0)
			return ret;
	}
	return 0;
}

extern "C" int lookup_symbol_name(unsigned long addr, char *symname)
{
	symname[0] = '\0';
	symname[KSYM_NAME_LEN - 1] = '\0';

	if (is_ksym_addr(addr) && num_syms()) {
		unsigned long pos = get_symbol_pos(addr, nullptr, nullptr);

		kallsyms_expand_symbol(get_symbol_offset(pos), symname, KSYM_NAME_LEN);
		return 0;
	}
	return -ERANGE;
}

extern "C" int lookup_symbol_attrs(unsigned long addr, unsigned long *size, unsigned long *offset,
				   char *modname, char *name)
{
	name[0] = '\0';
	name[KSYM_NAME_LEN - 1] = '\0';

	if (is_ksym_addr(addr) && num_syms()) {
		unsigned long pos = get_symbol_pos(addr, size, offset);

		kallsyms_expand_symbol(get_symbol_offset(pos), name, KSYM_NAME_LEN);
		modname[0] = '\0';
		return 0;
	}
	return -ERANGE;
}

/* symbol_offset is subtracted before the lookup and added back to the
 * offset printed: -1 for return addresses. */
static int __sprint_symbol(char *buffer, unsigned long address, int symbol_offset,
			   int add_offset)
{
	char *modname;
	const char *name;
	unsigned long offset, size;
	int len;

	address += symbol_offset;
	name = kallsyms_lookup(address, &size, &offset, &modname, buffer);
	if (!name)
		return sprintf(buffer, "0x%lx", address - symbol_offset);

	if (name != buffer)
		strcpy(buffer, name);
	len = strlen(buffer);
	offset -= symbol_offset;

	if (add_offset)
		len += sprintf(buffer + len, "+%#lx/%#lx", offset, size);

	if (modname)
		len += sprintf(buffer + len, " [%s]", modname);

	return len;
}

extern "C" int sprint_symbol(char *buffer, unsigned long address)
{
	return __sprint_symbol(buffer, address, 0, 1);
}

extern "C" int sprint_symbol_no_offset(char *buffer, unsigned long address)
{
	return __sprint_symbol(buffer, address, 0, 0);
}

extern "C" int sprint_backtrace(char *buffer, unsigned long address)
{
	return __sprint_symbol(buffer, address, -1, 1);
}

/*
 * Whether kernel addresses may be shown to the holder of cred (in
 * /proc/kallsyms and the module files), by kptr_restrict: 0 shows them
 * when performance events let anyone look (paranoia 1 or below) and
 * otherwise as 1; 1 shows them to holders of CAP_SYSLOG; 2 never.
 */
extern "C" bool kallsyms_show_value(const struct cred *cred)
{
	switch (kptr_restrict) {
	case 0:
		if (sysctl_perf_event_paranoid <= 1)
			return true;
		fallthrough;
	case 1:
		return cap_raised(cred->cap_effective, CAP_SYSLOG);
	default:
		return false;
	}
}
