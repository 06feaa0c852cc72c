/* The formatting engine: every piece of text the kernel builds goes through
 * vsnprintf.
 *
 * All writers share one convention: they take the current output position
 * and the end of the buffer, store a byte only while the position is below
 * the end, and advance the position for every byte they would have written,
 * also past the end.  The final position therefore tells the length of the
 * complete text while nothing beyond the buffer is touched.
 *
 * The engine keeps no state between calls, allocates nothing (outside the
 * kasprintf family) and takes no lock, so it may run in any context,
 * interrupt and NMI handlers included. */
#include <tarel/bottom_half.h>
#include <tarel/bitops.h>
#include <tarel/bug.h>
#include <tarel/capability.h>
#include <tarel/cred.h>
#include <tarel/export.h>
#include <tarel/fs.h>
#include <tarel/ctype.h>
#include <tarel/rcupdate.h>
#include <tarel/errno.h>
#include <tarel/gfp.h>
#include <tarel/hex.h>
#include <tarel/in.h>
#include <tarel/in6.h>
#include <tarel/init.h>
#include <tarel/ioport.h>
#include <tarel/jump_label.h>
#include <tarel/kallsyms.h>
#include <tarel/kernel.h>
#include <tarel/mmdebug.h>
#include <tarel/notifier.h>
#include <tarel/page-flags.h>
#include <tarel/preempt.h>
#include <tarel/printk.h>
#include <tarel/random.h>
#include <tarel/sched.h>
#include <tarel/siphash.h>
#include <tarel/socket.h>
#include <tarel/sprintf.h>
#include <tarel/string.h>
#include <tarel/string_helpers.h>
#include <tarel/uuid.h>
#include <tarel/workqueue.h>
#include <asm/barrier.h>

/* One decoded conversion, packed into 64 bits so that the decoder and the
 * writers pass it by value in a single register. */
struct printf_spec {
	unsigned int type : 8;	/* enum format_type */
	signed int field_width : 24; /* -1: none given */
	unsigned int flags : 8;	/* FMT_* */
	unsigned int base : 8;	/* 8, 10 or 16 */
	signed int precision : 16; /* -1: none given */
} __packed;
static_assert(sizeof(struct printf_spec) == 8, "printf_spec must fit one register");

#define FIELD_WIDTH_MAX ((1 << 23) - 1)
#define PRECISION_MAX ((1 << 15) - 1)

/* Flag bits.  Two values are used arithmetically: FMT_ZEROPAD added to a
 * space gives the digit zero, and FMT_SMALL is the ASCII case bit. */
static constexpr unsigned int FMT_SIGN = 1;
static constexpr unsigned int FMT_LEFT = 2;
static constexpr unsigned int FMT_PLUS = 4;
static constexpr unsigned int FMT_SPACE = 8;
static constexpr unsigned int FMT_ZEROPAD = 16;
static constexpr unsigned int FMT_SMALL = 32;
static constexpr unsigned int FMT_SPECIAL = 64;
static_assert(' ' + FMT_ZEROPAD == '0', "zero padding is computed from the flag");
static_assert(('X' | FMT_SMALL) == 'x', "FMT_SMALL must be the ASCII case bit");

/* Each signed integer type directly follows its unsigned partner, so the
 * decoder computes the type as the unsigned one plus (flags & FMT_SIGN). */
enum format_type {
	FORMAT_TYPE_NONE, /* literal text */
	FORMAT_TYPE_WIDTH,
	FORMAT_TYPE_PRECISION,
	FORMAT_TYPE_CHAR,
	FORMAT_TYPE_STR,
	FORMAT_TYPE_PTR,
	FORMAT_TYPE_PERCENT_CHAR,
	FORMAT_TYPE_INVALID,
	FORMAT_TYPE_LONG_LONG,
	FORMAT_TYPE_ULONG,
	FORMAT_TYPE_LONG,
	FORMAT_TYPE_UBYTE,
	FORMAT_TYPE_BYTE,
	FORMAT_TYPE_USHORT,
	FORMAT_TYPE_SHORT,
	FORMAT_TYPE_UINT,
	FORMAT_TYPE_INT,
	FORMAT_TYPE_SIZE_T,
	FORMAT_TYPE_PTRDIFF,
};
static_assert(FORMAT_TYPE_LONG_LONG == 8 && FORMAT_TYPE_SIZE_T == 17 && FORMAT_TYPE_PTRDIFF == 18,
	      "format_type values are fixed");
static_assert(FORMAT_TYPE_LONG == FORMAT_TYPE_ULONG + FMT_SIGN &&
		      FORMAT_TYPE_BYTE == FORMAT_TYPE_UBYTE + FMT_SIGN &&
		      FORMAT_TYPE_SHORT == FORMAT_TYPE_USHORT + FMT_SIGN &&
		      FORMAT_TYPE_INT == FORMAT_TYPE_UINT + FMT_SIGN,
	      "each signed type follows its unsigned partner");

static constexpr struct printf_spec make_spec(int width, int precision, unsigned int flags,
					      unsigned int base)
{
	struct printf_spec fmtspec{};

	fmtspec.type = FORMAT_TYPE_NONE;
	fmtspec.field_width = width;
	fmtspec.flags = flags;
	fmtspec.base = base;
	fmtspec.precision = precision;
	return fmtspec;
}

/* Shared read-only fmtspecs (the pointer printers use them too). */
[[maybe_unused]] static constexpr struct printf_spec default_dec_spec = make_spec(0, -1, 0, 10);
[[maybe_unused]] static constexpr struct printf_spec default_flag_spec =
	make_spec(0, -1, FMT_SPECIAL | FMT_SMALL, 16);
[[maybe_unused]] static constexpr struct printf_spec default_str_spec = make_spec(-1, -1, 0, 10);

extern "C" {
const char hex_asc[] = "0123456789abcdef";
const char hex_asc_upper[] = "0123456789ABCDEF";
}

/* The first page is never mapped: a string or object pointer below it is a
 * NULL pointer with an offset and prints as "(null)". */
static constexpr unsigned long first_page_end = 4096;

/*
 * Decimal digits, two per step.  Entry n of decpair holds the two digits of
 * n least significant first, as two bytes, so digits are produced from the
 * low end of a number; the callers reverse them.
 */
namespace {
struct decpair_table {
	char pair[100][2];

	constexpr decpair_table() : pair()
	{
		for (int n = 0; n < 100; n++) {
			pair[n][0] = static_cast<char>('0' + n % 10);
			pair[n][1] = static_cast<char>('0' + n / 10);
		}
	}
};
} // namespace
static constexpr decpair_table decpair;
static_assert(sizeof(decpair) == 200, "100 entries of two bytes");

static inline char *put_pair(char *buf, unsigned int n)
{
	buf[0] = decpair.pair[n][0];
	buf[1] = decpair.pair[n][1];
	return buf + 2;
}

/*
 * The divisions by 100 are multiplications by reciprocals:
 * (r * 0x28F5C29) >> 32 is r / 100 for every r below 10^8 (and stays exact
 * well beyond), (r * 0x147B) >> 19 for every r below 43,699.  The third
 * step only ever sees r below 10^4.
 */
static inline unsigned int div100_large(unsigned int r)
{
	return static_cast<unsigned int>((r * 0x28F5C29ULL) >> 32);
}

static inline unsigned int div100_small(unsigned int r)
{
	return (r * 0x147BU) >> 19;
}

/* r < 10^8: exactly 8 digits, leading zeros included. */
static char *put_dec_full8(char *buf, unsigned int r)
{
	unsigned int q;

	q = div100_large(r);
	buf = put_pair(buf, r - 100 * q);
	r = q;
	q = div100_large(r);
	buf = put_pair(buf, r - 100 * q);
	r = q;
	q = div100_small(r);
	buf = put_pair(buf, r - 100 * q);
	return put_pair(buf, q);
}

/* r < 10^8: the digits without leading zeros.  The last pair counts as one
 * character when its value is below 10; the byte after it may then hold a
 * stray "0" that nobody reads. */
static char *put_dec_trunc8(char *buf, unsigned int r)
{
	unsigned int q;

	if (r < 100)
		goto out_r;
	q = div100_large(r);
	buf = put_pair(buf, r - 100 * q);
	r = q;
	if (r < 100)
		goto out_r;
	q = div100_large(r);
	buf = put_pair(buf, r - 100 * q);
	r = q;
	if (r < 100)
		goto out_r;
	q = div100_small(r);
	buf = put_pair(buf, r - 100 * q);
	r = q;
out_r:
	put_pair(buf, r);
	return buf + (r < 10 ? 1 : 2);
}

/* The decimal digits of n, least significant first; returns their end.
 * A 64-bit value needs at most two divisions by 10^8. */
static char *put_dec(char *buf, unsigned long long n)
{
	while (n >= 100000000) {
		buf = put_dec_full8(buf, static_cast<unsigned int>(n % 100000000));
		n /= 100000000;
	}
	return put_dec_trunc8(buf, static_cast<unsigned int>(n));
}

extern "C" int num_to_str(char *buf, int size, unsigned long long num, unsigned int width)
{
	char tmp[sizeof(num) * 3];
	int idx, len;

	if (num <= 9) {
		tmp[0] = static_cast<char>('0' + num);
		len = 1;
	} else {
		len = static_cast<int>(put_dec(tmp, num) - tmp);
	}

	if (len > size || (size >= 0 && width > static_cast<unsigned int>(size)))
		return 0;

	if (width > static_cast<unsigned int>(len)) {
		width -= len;
		for (idx = 0; idx < static_cast<int>(width); ++idx)
			buf[idx] = ' ';
	} else {
		width = 0;
	}
	for (idx = 0; idx < len; ++idx)
		buf[idx + width] = tmp[len - idx - 1];
	return len + width;
}

/* Stores c when the position is inside the buffer; always advances. */
static inline char *put_char(char *buf, char *end, char c)
{
	if (buf < end)
		*buf = c;
	return buf + 1;
}

static char *number(char *buf, char *end, unsigned long long num, struct printf_spec fmtspec)
{
	/* Enough for the 22 octal digits of a 64-bit value. */
	char tmp[3 * sizeof(num)];
	char sign;
	char locase;
	bool need_pfx = (fmtspec.flags & FMT_SPECIAL) && fmtspec.base != 10;
	bool is_zero = num == 0;
	int field_width = fmtspec.field_width;
	int precision = fmtspec.precision;
	int i;

	/* FMT_SMALL OR-ed into an upper-case digit or letter lowers it. */
	locase = static_cast<char>(fmtspec.flags & FMT_SMALL);
	if (fmtspec.flags & FMT_LEFT)
		fmtspec.flags &= ~FMT_ZEROPAD;
	sign = 0;
	if (fmtspec.flags & FMT_SIGN) {
		if (static_cast<long long>(num) < 0) {
			sign = '-';
			num = 0 - num; /* unsigned: the smallest value negates to itself */
			field_width--;
		} else if (fmtspec.flags & FMT_PLUS) {
			sign = '+';
			field_width--;
		} else if (fmtspec.flags & FMT_SPACE) {
			sign = ' ';
			field_width--;
		}
	}
	if (need_pfx) {
		if (fmtspec.base == 16)
			field_width -= 2;
		else if (!is_zero)
			field_width--;
	}

	i = 0;
	if (num < fmtspec.base) {
		tmp[i++] = static_cast<char>(hex_asc_upper[num] | locase);
	} else if (fmtspec.base != 10) {
		unsigned int mask = fmtspec.base - 1;
		unsigned int shift = fmtspec.base == 16 ? 4 : 3;

		do {
			tmp[i++] = static_cast<char>(hex_asc_upper[num & mask] | locase);
			num >>= shift;
		} while (num);
	} else {
		i = static_cast<int>(put_dec(tmp, num) - tmp);
	}

	/* A value never loses digits, and precision 0 still prints "0". */
	if (i > precision)
		precision = i;
	field_width -= precision;

	if (!(fmtspec.flags & (FMT_ZEROPAD | FMT_LEFT))) {
		while (--field_width >= 0)
			buf = put_char(buf, end, ' ');
	}
	if (sign)
		buf = put_char(buf, end, sign);
	if (need_pfx) {
		if (fmtspec.base == 16 || !is_zero)
			buf = put_char(buf, end, '0');
		if (fmtspec.base == 16)
			buf = put_char(buf, end, static_cast<char>('X' | locase));
	}
	if (!(fmtspec.flags & FMT_LEFT)) {
		char c = static_cast<char>(' ' + (fmtspec.flags & FMT_ZEROPAD));

		while (--field_width >= 0)
			buf = put_char(buf, end, c);
	}
	while (i <= --precision)
		buf = put_char(buf, end, '0');
	while (--i >= 0)
		buf = put_char(buf, end, tmp[i]);
	while (--field_width >= 0)
		buf = put_char(buf, end, ' ');
	return buf;
}

/*
 * Right-justifies the len characters at buf within a field of len + spaces,
 * touching nothing at or beyond end: when nothing of the field fits nothing
 * is stored, when only the padding fits the visible part is all spaces.
 */
static void move_right(char *buf, char *end, unsigned int len, unsigned int spaces)
{
	size_t size;

	if (buf >= end)
		return;
	size = end - buf;
	if (size <= spaces) {
		memset(buf, ' ', size);
		return;
	}
	if (len) {
		if (len > size - spaces)
			len = size - spaces;
		memmove(buf + spaces, buf, len);
	}
	memset(buf, ' ', spaces);
}

/* Pads the n characters just written to the field width.  The returned
 * position accounts for the whole padded field in every case. */
static char *widen_string(char *buf, int n, char *end, struct printf_spec fmtspec)
{
	unsigned int spaces;

	if (likely(n >= fmtspec.field_width))
		return buf;
	spaces = fmtspec.field_width - n;
	if (!(fmtspec.flags & FMT_LEFT)) {
		move_right(buf - n, end, n, spaces);
		return buf + spaces;
	}
	while (spaces--)
		buf = put_char(buf, end, ' ');
	return buf;
}

/* The source is read once; a right-justified string is moved into place
 * afterwards.  Precision -1, read as an unsigned size, means no limit. */
static char *string(char *buf, char *end, const char *s, struct printf_spec fmtspec)
{
	size_t lim = static_cast<size_t>(static_cast<long>(fmtspec.precision));
	int len = 0;

	if (reinterpret_cast<unsigned long>(s) < first_page_end)
		s = "(null)";

	while (lim--) {
		char c = *s++;

		if (!c)
			break;
		buf = put_char(buf, end, c);
		++len;
	}
	return widen_string(buf, len, end, fmtspec);
}

/*
 * Pointer printing.
 *
 * Plain %p never shows an address: it prints a keyed hash of it, which
 * identifies an object consistently without revealing where it lies.  The
 * key is filled once from the random pool; until then hashing is not
 * attempted and "(____ptrval____)" stands in.
 */

/* Set by the boot option "debug_boot_weak_hash"; read-only after start-up. */
static int debug_boot_weak_hash __read_mostly;

static int __init debug_boot_weak_hash_enable(char *str)
{
	debug_boot_weak_hash = 1;
	pr_info("debug_boot_weak_hash enabled\n");
	return 0;
}
early_param("debug_boot_weak_hash", debug_boot_weak_hash_enable);

extern "C" {
/* The sysctl "kptr_restrict": 0 by default. */
int kptr_restrict __read_mostly;
}

static siphash_key_t ptr_key __read_mostly;

/*
 * Enabled until ptr_key is filled; it is switched off exactly once, after
 * the key is complete, and never switched back, so readers that see it off
 * never hash with a half-written key.
 */
static DEFINE_STATIC_KEY_TRUE(not_filled_random_ptr_key);

/* The key is complete: readers may hash from now on.  They test the
 * static key before reading ptr_key, so the key's bytes go out first. */
static void ptr_key_filled(void)
{
	smp_wmb();
	static_branch_disable(&not_filled_random_ptr_key);
}

/*
 * Fills ptr_key from the random pool and then switches hashing on.  It runs
 * as a work item because switching the static key may sleep, while the
 * random pool reports readiness from wherever it happens to be seeded.
 */
static void enable_ptr_key_workfn(struct work_struct *work)
{
	get_random_bytes(&ptr_key, sizeof(ptr_key));
	ptr_key_filled();
}

static DECLARE_WORK(enable_ptr_key_work, enable_ptr_key_workfn);

/* The random pool's ready callback: queue the fill on any processor. */
extern "C" int fill_random_ptr_key(struct notifier_block *nb, unsigned long action, void *data)
{
	queue_work(system_unbound_wq, &enable_ptr_key_work);
	return 0;
}

static struct notifier_block random_ready = {
	.notifier_call = fill_random_ptr_key,
};

/*
 * The key comes from the processor's random instruction at once when it
 * delivers all 16 bytes; otherwise from the random pool, at once when the
 * pool is seeded already, else when it reports that it is.  Until then
 * plain %p prints "(____ptrval____)".
 */
static int __init initialize_ptr_random(void)
{
	int ret;

	if (get_random_bytes_arch(&ptr_key, sizeof(ptr_key)) == sizeof(ptr_key)) {
		ptr_key_filled();
		return 0;
	}

	ret = register_random_ready_notifier(&random_ready);
	if (!ret)
		return 0;
	if (ret == -EALREADY) {
		/* Start-up may sleep here: no need for the work item. */
		enable_ptr_key_workfn(&enable_ptr_key_work);
		return 0;
	}
	return ret;
}
early_initcall(initialize_ptr_random);

/* Base 16, lower case; without a width, 16 zero-padded digits. */
static char *pointer_string(char *buf, char *end, const void *ptr, struct printf_spec fmtspec)
{
	fmtspec.base = 16;
	fmtspec.flags |= FMT_SMALL;
	if (fmtspec.field_width == -1) {
		fmtspec.field_width = 2 * sizeof(ptr);
		fmtspec.flags |= FMT_ZEROPAD;
	}
	return number(buf, end, reinterpret_cast<unsigned long>(ptr), fmtspec);
}

static char *ptr_to_id(char *buf, char *end, const void *ptr, struct printf_spec fmtspec)
{
	unsigned long hashval;

	/* Golden-ratio multiplicative hash keeping 32 bits: stable across
	 * boots, for debugging only. */
	if (unlikely(debug_boot_weak_hash)) {
		hashval = (reinterpret_cast<unsigned long>(ptr) * 0x61C8864680B583EBULL) >> 32;
		return pointer_string(buf, end, reinterpret_cast<const void *>(hashval), fmtspec);
	}

	if (static_branch_unlikely(&not_filled_random_ptr_key)) {
		fmtspec.field_width = 2 * sizeof(ptr);
		return string(buf, end, "(____ptrval____)", fmtspec);
	}
	/* The key was written before the branch switched: read it after. */
	smp_rmb();

	hashval = siphash_1u64(reinterpret_cast<unsigned long>(ptr), &ptr_key) & 0xffffffffUL;
	return pointer_string(buf, end, reinterpret_cast<const void *>(hashval), fmtspec);
}

/*
 * Bitmaps (%*pb, %*pbl): the field width is the number of bits, and a
 * negative width counts as 0.
 *
 * %*pb prints 32-bit chunks from the most significant down, separated by
 * ",": the top chunk holds nbits mod 32 bits (32 when that is 0) in just
 * enough zero-padded digits, every other chunk exactly 8 digits.
 */
static char *bitmap_string(char *buf, char *end, const unsigned long *bitmap,
			   struct printf_spec fmtspec)
{
	const int CHUNKSZ = 32;
	int nr_bits = max_t(int, fmtspec.field_width, 0);
	int i, chunksz;
	bool first = true;

	chunksz = nr_bits & (CHUNKSZ - 1);
	if (chunksz == 0)
		chunksz = CHUNKSZ;

	for (i = ALIGN(nr_bits, CHUNKSZ) - CHUNKSZ; i >= 0; i -= CHUNKSZ) {
		u32 chunkmask = static_cast<u32>((1ULL << chunksz) - 1);
		u32 val = static_cast<u32>(bitmap[i / BITS_PER_LONG] >> (i % BITS_PER_LONG)) &
			  chunkmask;

		if (!first)
			buf = put_char(buf, end, ',');
		first = false;

		buf = number(buf, end, val,
			     make_spec(DIV_ROUND_UP(chunksz, 4), -1, FMT_SMALL | FMT_ZEROPAD, 16));
		chunksz = CHUNKSZ;
	}
	return buf;
}

/* %*pbl: runs of set bits in decimal, "first-last" for a run of more than
 * one bit, separated by ","; an empty map prints nothing. */
static char *bitmap_list_string(char *buf, char *end, const unsigned long *bitmap,
				struct printf_spec fmtspec)
{
	unsigned long nr_bits = max_t(int, fmtspec.field_width, 0);
	/* The current bit is cur; the run being collected is [rbot, rtop]. */
	unsigned long cur, rbot, rtop;
	bool first = true;

	rbot = cur = find_first_bit(bitmap, nr_bits);
	while (cur < nr_bits) {
		rtop = cur;
		cur = find_next_bit(bitmap, nr_bits, cur + 1);
		if (cur < nr_bits && cur <= rtop + 1)
			continue;

		if (!first)
			buf = put_char(buf, end, ',');
		first = false;

		buf = number(buf, end, rbot, default_dec_spec);
		if (rbot < rtop) {
			buf = put_char(buf, end, '-');
			buf = number(buf, end, rtop, default_dec_spec);
		}

		rbot = cur;
	}
	return buf;
}

/*
 * Symbols (%pS, %pF, %ps, %pf, %pB): the symbol table's text for the
 * address, printed with the conversion's width and precision.  %pB looks
 * a return address up at address - 1.  A following "R" (%pSR) changes
 * nothing on this processor.
 */
static char *symbol_string(char *buf, char *end, void *ptr, struct printf_spec fmtspec,
			   const char *fmt)
{
	unsigned long value = reinterpret_cast<unsigned long>(ptr);
	char sym[KSYM_SYMBOL_LEN];

	if (*fmt == 'B')
		sprint_backtrace(sym, value);
	else if (*fmt == 's' || *fmt == 'f')
		sprint_symbol_no_offset(sym, value);
	else
		sprint_symbol(sym, value);
	return string(buf, end, sym, fmtspec);
}

/*
 * Hex dumps (%ph, %phC, %phD, %phN): the width is the byte count (1 when
 * none is given, at most 64; 0 prints nothing); C separates with ":", D
 * with "-", N with nothing, anything else with a space.
 */
static char *hex_string(char *buf, char *end, const u8 *addr, struct printf_spec fmtspec,
			const char *fmt)
{
	int len = 1;
	char separator;

	if (fmtspec.field_width == 0)
		return buf;
	if (reinterpret_cast<unsigned long>(addr) <= 16)
		return string(buf, end, nullptr, fmtspec);

	switch (fmt[1]) {
	case 'C':
		separator = ':';
		break;
	case 'D':
		separator = '-';
		break;
	case 'N':
		separator = 0;
		break;
	default:
		separator = ' ';
		break;
	}

	if (fmtspec.field_width > 0)
		len = min_t(int, fmtspec.field_width, 64);

	for (int i = 0; i < len; ++i) {
		buf = put_char(buf, end, hex_asc_hi(addr[i]));
		buf = put_char(buf, end, hex_asc_lo(addr[i]));
		if (separator && i != len - 1)
			buf = put_char(buf, end, separator);
	}
	return buf;
}

/*
 * Printers of the objects behind %p extensions: resources, network
 * addresses, escaped buffers, UUIDs, restricted pointers, flag words.
 * Each builds its text in a scratch area sized for its longest output and
 * then prints it as a string with the conversion's own width and
 * precision; scratch writes go through put_char, so a large width in a
 * nested number can only shorten the text, never overrun the area.
 */

/* Terminates a scratch area at p, or at its last byte when p ran past. */
static void scratch_terminate(char *p, char *pend)
{
	*(p < pend ? p : pend - 1) = '\0';
}

/* num as "0x" and 2 * size hexadecimal digits. */
static char *special_hex_number(char *buf, char *end, unsigned long long num, int size)
{
	return number(buf, end, num,
		      make_spec(2 + 2 * size, -1, FMT_SPECIAL | FMT_SMALL | FMT_ZEROPAD, 16));
}

/*
 * I/O resources (%pR decoded, %pr raw): "[", a type label, the start and,
 * when it differs, "-" and the end, then the decoded attributes or the raw
 * flags, and "]".  %pR of a resource not yet placed shows its size.
 */
static char *resource_string(char *buf, char *end, const struct resource *res,
			     struct printf_spec fmtspec, const char *fmt)
{
	/* "0x" and at least 4 digits for ports, 8 for memory, 2 for buses;
	 * labels of at most 10 characters. */
	static constexpr struct printf_spec io_spec =
		make_spec(6, -1, FMT_SPECIAL | FMT_SMALL | FMT_ZEROPAD, 16);
	static constexpr struct printf_spec mem_spec =
		make_spec(10, -1, FMT_SPECIAL | FMT_SMALL | FMT_ZEROPAD, 16);
	static constexpr struct printf_spec bus_spec = make_spec(2, -1, FMT_SMALL | FMT_ZEROPAD, 16);
	static constexpr struct printf_spec str_spec = make_spec(-1, 10, FMT_LEFT, 10);
	/* The label and number form of the first type bit that is set. */
	static constexpr struct {
		unsigned long type;
		const char *label;
		const struct printf_spec *specp;
	} types[] = {
		{ IORESOURCE_IO, "io  ", &io_spec },
		{ IORESOURCE_MEM, "mem ", &mem_spec },
		{ IORESOURCE_IRQ, "irq ", &default_dec_spec },
		{ IORESOURCE_DMA, "dma ", &default_dec_spec },
		{ IORESOURCE_BUS, "bus ", &bus_spec },
	};
	/* The longest: "[mem " 18 "-" 18 " 64bit pref window disabled]". */
	char sym[75];
	char *p = sym, *pend = sym + sizeof(sym);
	/* Without a type bit the raw form is printed even for %pR. */
	bool decode = false;
	const struct printf_spec *specp = &mem_spec;
	const char *label = "??? ";

	for (const auto &t : types) {
		if (res->flags & t.type) {
			label = t.label;
			specp = t.specp;
			decode = fmt[0] == 'R';
			break;
		}
	}

	p = put_char(p, pend, '[');
	p = string(p, pend, label, str_spec);
	if (decode && (res->flags & IORESOURCE_UNSET)) {
		p = string(p, pend, "size ", str_spec);
		p = number(p, pend, resource_size(res), *specp);
	} else {
		p = number(p, pend, res->start, *specp);
		if (res->start != res->end) {
			p = put_char(p, pend, '-');
			p = number(p, pend, res->end, *specp);
		}
	}
	if (decode) {
		if (res->flags & IORESOURCE_MEM_64)
			p = string(p, pend, " 64bit", str_spec);
		if (res->flags & IORESOURCE_PREFETCH)
			p = string(p, pend, " pref", str_spec);
		if (res->flags & IORESOURCE_WINDOW)
			p = string(p, pend, " window", str_spec);
		if (res->flags & IORESOURCE_DISABLED)
			p = string(p, pend, " disabled", str_spec);
	} else {
		p = string(p, pend, " flags ", str_spec);
		p = number(p, pend, res->flags, default_flag_spec);
	}
	p = put_char(p, pend, ']');
	scratch_terminate(p, pend);
	return string(buf, end, sym, fmtspec);
}

/* Two lower-case digits of a byte. */
static char *hex_byte_pack(char *p, u8 byte)
{
	*p++ = hex_asc_hi(byte);
	*p++ = hex_asc_lo(byte);
	return p;
}

/* MAC addresses: %pM with ":" (%pMF with "-"), %pm without separators;
 * R prints the bytes last to first. */
static char *mac_address_string(char *buf, char *end, const u8 *addr, struct printf_spec fmtspec,
				const char *fmt)
{
	char mac_addr[sizeof("xx:xx:xx:xx:xx:xx")];
	char *p = mac_addr;
	char separator = fmt[0] == 'M' ? ':' : 0;
	bool reversed = false;

	if (fmt[1] == 'F' && separator)
		separator = '-';
	else if (fmt[1] == 'R')
		reversed = true;

	for (int i = 0; i < 6; i++) {
		p = hex_byte_pack(p, reversed ? addr[5 - i] : addr[i]);
		if (separator && i != 5)
			*p++ = separator;
	}
	*p = '\0';
	return string(buf, end, mac_addr, fmtspec);
}

/*
 * The dotted form of 4 bytes into p (16 bytes of room); returns the
 * position of its terminator.  fmt is "I4" or "i4" (the latter pads each
 * number to 3 digits) and a byte-order letter: h and l print the bytes of
 * a host-order value last to first, anything else in memory order.
 */
static char *ip4_string(char *p, const u8 *addr, const char *fmt)
{
	bool leading_zeros = fmt[0] == 'i';
	int index = 0, step = 1;

	if (fmt[2] == 'h' || fmt[2] == 'l') {
		index = 3;
		step = -1;
	}
	for (int i = 0; i < 4; i++, index += step) {
		char digits[4]; /* least significant first */
		int n = static_cast<int>(put_dec_trunc8(digits, addr[index]) - digits);

		if (leading_zeros)
			for (int pad = n; pad < 3; pad++)
				*p++ = '0';
		while (n--)
			*p++ = digits[n];
		if (i != 3)
			*p++ = '.';
	}
	*p = '\0';
	return p;
}

/* Eight groups of four digits, joined by ":" for fmt "I6", bare for "i6". */
static char *ip6_string(char *p, const u8 *addr, const char *fmt)
{
	for (int i = 0; i < 8; i++) {
		p = hex_byte_pack(p, addr[2 * i]);
		p = hex_byte_pack(p, addr[2 * i + 1]);
		if (fmt[0] == 'I' && i != 7)
			*p++ = ':';
	}
	*p = '\0';
	return p;
}

/*
 * The compressed form: groups without leading zeros, the longest run of
 * two or more zero groups (the first of equal runs) written "::".  An
 * IPv4-mapped or ISATAP address ends in its IPv4 address in dotted form.
 */
static char *ip6_compressed_string(char *p, const u8 *addr)
{
	static const u8 v4mapped_prefix[12] = { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff };
	bool use_ipv4 = !memcmp(addr, v4mapped_prefix, sizeof(v4mapped_prefix)) ||
			((addr[8] | 0x02) == 0x02 && addr[9] == 0 && addr[10] == 0x5e &&
			 addr[11] == 0xfe);
	int range = use_ipv4 ? 6 : 8;
	int longest = 1, colonpos = -1;
	bool needcolon = false;

	for (int i = 0; i < range; i++) {
		int run = 0;

		while (i + run < range && !addr[2 * (i + run)] && !addr[2 * (i + run) + 1])
			run++;
		if (run > longest) {
			longest = run;
			colonpos = i;
		}
	}

	for (int i = 0; i < range; i++) {
		u8 hi = addr[2 * i], lo = addr[2 * i + 1];

		if (i == colonpos) {
			if (needcolon || i == 0)
				*p++ = ':';
			*p++ = ':';
			needcolon = false;
			i += longest - 1;
			continue;
		}
		if (needcolon)
			*p++ = ':';
		if (hi) {
			if (hi > 0x0f)
				p = hex_byte_pack(p, hi);
			else
				*p++ = hex_asc_lo(hi);
			p = hex_byte_pack(p, lo);
		} else if (lo > 0x0f) {
			p = hex_byte_pack(p, lo);
		} else {
			*p++ = hex_asc_lo(lo);
		}
		needcolon = true;
	}

	if (use_ipv4) {
		if (needcolon)
			*p++ = ':';
		p = ip4_string(p, addr + 12, "I4");
	}
	*p = '\0';
	return p;
}

static char *ip6_addr_string(char *buf, char *end, const u8 *addr, struct printf_spec fmtspec,
			     const char *fmt)
{
	char ip6_addr[sizeof("xxxx:xxxx:xxxx:xxxx:xxxx:xxxx:255.255.255.255")];

	if (fmt[0] == 'I' && fmt[2] == 'c')
		ip6_compressed_string(ip6_addr, addr);
	else
		ip6_string(ip6_addr, addr, fmt);
	return string(buf, end, ip6_addr, fmtspec);
}

static char *ip4_addr_string(char *buf, char *end, const u8 *addr, struct printf_spec fmtspec,
			     const char *fmt)
{
	char ip4_addr[sizeof("255.255.255.255")];

	ip4_string(ip4_addr, addr, fmt);
	return string(buf, end, ip4_addr, fmtspec);
}

/* Network byte order to host order on this little-endian processor. */
static inline u16 net16(__be16 v)
{
	return __builtin_bswap16(v);
}

static inline u32 net32(__be32 v)
{
	return __builtin_bswap32(v);
}

/*
 * IPv6 socket addresses (%pIS, %piS): letters after the S ask for the
 * compressed form (c), the port (p), the flow information (f) and the
 * scope (s); any of the last three puts the address in brackets.
 */
static char *ip6_addr_string_sa(char *buf, char *end, const struct sockaddr_in6 *sa,
				struct printf_spec fmtspec, const char *fmt)
{
	bool have_p = false, have_s = false, have_f = false, have_c = false;
	char ip6_addr[sizeof("[xxxx:xxxx:xxxx:xxxx:xxxx:xxxx:255.255.255.255]") + sizeof(":12345") +
		      sizeof("/123456789") + sizeof("%1234567890")];
	char *p = ip6_addr, *pend = ip6_addr + sizeof(ip6_addr);
	const char fmt6[2] = { fmt[0], '6' };

	for (fmt += 2; isalpha(*fmt); fmt++) {
		switch (*fmt) {
		case 'p':
			have_p = true;
			break;
		case 'f':
			have_f = true;
			break;
		case 's':
			have_s = true;
			break;
		case 'c':
			have_c = true;
			break;
		}
	}

	bool brackets = have_p || have_s || have_f;
	if (brackets)
		*p++ = '[';
	if (fmt6[0] == 'I' && have_c)
		p = ip6_compressed_string(p, sa->sin6_addr.s6_addr);
	else
		p = ip6_string(p, sa->sin6_addr.s6_addr, fmt6);
	if (brackets)
		*p++ = ']';

	if (have_p) {
		p = put_char(p, pend, ':');
		p = number(p, pend, net16(sa->sin6_port), fmtspec);
	}
	if (have_f) {
		p = put_char(p, pend, '/');
		p = number(p, pend, net32(sa->sin6_flowinfo & IPV6_FLOWINFO_MASK), fmtspec);
	}
	if (have_s) {
		p = put_char(p, pend, '%');
		p = number(p, pend, sa->sin6_scope_id, fmtspec);
	}
	scratch_terminate(p, pend);
	return string(buf, end, ip6_addr, fmtspec);
}

/* IPv4 socket addresses: p appends the port; h, l, n, b choose the byte
 * order as for %pI4. */
static char *ip4_addr_string_sa(char *buf, char *end, const struct sockaddr_in *sa,
				struct printf_spec fmtspec, const char *fmt)
{
	bool have_p = false;
	char ip4_addr[sizeof("255.255.255.255") + sizeof(":12345")];
	char *p, *pend = ip4_addr + sizeof(ip4_addr);
	char fmt4[3] = { fmt[0], '4', 0 };

	for (fmt += 2; isalpha(*fmt); fmt++) {
		switch (*fmt) {
		case 'p':
			have_p = true;
			break;
		case 'h':
		case 'l':
		case 'n':
		case 'b':
			fmt4[2] = *fmt;
			break;
		}
	}

	p = ip4_string(ip4_addr, reinterpret_cast<const u8 *>(&sa->sin_addr.s_addr), fmt4);
	if (have_p) {
		p = put_char(p, pend, ':');
		p = number(p, pend, net16(sa->sin_port), fmtspec);
	}
	scratch_terminate(p, pend);
	return string(buf, end, ip4_addr, fmtspec);
}

/* %pI4, %pI6, %pIS and their lower-case forms; any other second letter
 * falls back to the hashed identifier. */
static char *ip_addr_string(char *buf, char *end, const void *ptr, struct printf_spec fmtspec,
			    const char *fmt)
{
	switch (fmt[1]) {
	case '6':
		return ip6_addr_string(buf, end, static_cast<const u8 *>(ptr), fmtspec, fmt);
	case '4':
		return ip4_addr_string(buf, end, static_cast<const u8 *>(ptr), fmtspec, fmt);
	case 'S':
		switch (static_cast<const struct sockaddr *>(ptr)->sa_family) {
		case AF_INET:
			return ip4_addr_string_sa(buf, end, static_cast<const struct sockaddr_in *>(ptr),
						  fmtspec, fmt);
		case AF_INET6:
			return ip6_addr_string_sa(buf, end, static_cast<const struct sockaddr_in6 *>(ptr),
						  fmtspec, fmt);
		default:
			return string(buf, end, "(invalid address)", fmtspec);
		}
	}
	return ptr_to_id(buf, end, ptr, fmtspec);
}

/*
 * Escaped buffers (%pE): the width is the byte count (1 when none is
 * given, 0 prints nothing).  The letters after E choose the escape
 * classes; none means every class, applied to non-printable bytes only.
 */
static char *escaped_string(char *buf, char *end, const u8 *addr, struct printf_spec fmtspec,
			    const char *fmt)
{
	unsigned int flags = 0;
	int len;

	if (fmtspec.field_width == 0)
		return buf;
	if (reinterpret_cast<unsigned long>(addr) <= 16)
		return string(buf, end, nullptr, fmtspec);

	for (fmt++;; fmt++) {
		unsigned int flag;

		switch (*fmt) {
		case 'a':
			flag = ESC_ANY;
			break;
		case 'c':
			flag = ESC_SPECIAL;
			break;
		case 'h':
			flag = ESC_HEX;
			break;
		case 'n':
			flag = ESC_NULL;
			break;
		case 'o':
			flag = ESC_OCTAL;
			break;
		case 'p':
			flag = ESC_NP;
			break;
		case 's':
			flag = ESC_SPACE;
			break;
		default:
			flag = 0;
			break;
		}
		if (!flag)
			break;
		flags |= flag;
	}
	if (!flags)
		flags = ESC_ANY_NP;

	len = fmtspec.field_width < 0 ? 1 : fmtspec.field_width;
	return buf + string_escape_mem(reinterpret_cast<const char *>(addr), len, buf,
				       buf < end ? end - buf : 0, flags, nullptr);
}

/*
 * UUIDs (%pU): 32 digits with "-" after the 4th, 6th, 8th and 10th byte;
 * b and B in byte order, l and L in the GUID order (first three fields
 * little-endian); B and L print upper-case digits.
 */
static char *uuid_string(char *buf, char *end, const u8 *addr, struct printf_spec fmtspec,
			 const char *fmt)
{
	char uuid[UUID_STRING_LEN + 1];
	char *p = uuid;
	const u8 *index = uuid_index;
	const char *digits = hex_asc;

	switch (fmt[1]) {
	case 'L':
		digits = hex_asc_upper;
		fallthrough;
	case 'l':
		index = guid_index;
		break;
	case 'B':
		digits = hex_asc_upper;
		break;
	}

	for (int i = 0; i < 16; i++) {
		u8 byte = addr[index[i]];

		*p++ = digits[byte >> 4];
		*p++ = digits[byte & 0x0f];
		if (i == 3 || i == 5 || i == 7 || i == 9)
			*p++ = '-';
	}
	*p = '\0';
	return string(buf, end, uuid, fmtspec);
}

/*
 * Restricted pointers (%pK), by kptr_restrict: 0 hashes like %p; 1 shows
 * the value to a reader with CAP_SYSLOG whose effective IDs are its real
 * ones (and zeros to others), judged when the text is made, and refuses
 * in interrupt context, where "current" is whoever was interrupted; 2 and
 * above always print zeros.
 */
static char *restricted_pointer(char *buf, char *end, const void *ptr, struct printf_spec fmtspec)
{
	switch (kptr_restrict) {
	case 0:
		return ptr_to_id(buf, end, ptr, fmtspec);
	case 1: {
		const struct cred *cred;

		if (in_irq() || in_serving_softirq() || in_nmi()) {
			if (fmtspec.field_width == -1)
				fmtspec.field_width = 2 * sizeof(ptr);
			return string(buf, end, "pK-error", fmtspec);
		}
		cred = current_cred();
		if (!has_capability_noaudit(current, CAP_SYSLOG) || !uid_eq(cred->euid, cred->uid) ||
		    !gid_eq(cred->egid, cred->gid))
			ptr = nullptr;
		break;
	}
	default:
		ptr = nullptr;
		break;
	}
	return pointer_string(buf, end, ptr, fmtspec);
}

/* %pNF: a 64-bit network-device feature word; %pN with any other letter:
 * the pointer value itself in the same form. */
static char *netdev_bits(char *buf, char *end, const void *addr, const char *fmt)
{
	if (fmt[1] == 'F')
		return special_hex_number(buf, end, *static_cast<const u64 *>(addr), sizeof(u64));
	return special_hex_number(buf, end, reinterpret_cast<unsigned long>(addr),
				  sizeof(unsigned long));
}

/* A dentry's name (%pd), or with %pd2..%pd4 up to that many last
 * components joined by "/"; %pD names a file by its dentry.  The names
 * are read under RCU, as a rename may replace them meanwhile. */
static char *dentry_name(char *buf, char *end, const void *ptr, struct printf_spec fmtspec,
			 const char *fmt)
{
	const struct dentry *d, *p;
	const char *array[4], *name;
	int depth, i, n;

	if (!ptr)
		return string(buf, end, nullptr, fmtspec);
	if (fmt[0] == 'D')
		d = static_cast<const struct file *>(ptr)->f_path.dentry;
	else
		d = static_cast<const struct dentry *>(ptr);
	depth = (fmt[1] >= '2' && fmt[1] <= '4') ? fmt[1] - '0' : 1;

	rcu_read_lock();
	for (i = 0; i < depth; i++, d = p) {
		p = READ_ONCE(d->d_parent);
		array[i] = (const char *)READ_ONCE(d->d_name.name);
		if (p == d) {
			/* The root: a leading "/" once other names follow. */
			if (i)
				array[i] = "";
			i++;
			break;
		}
	}
	name = array[--i];
	for (n = 0; n != fmtspec.precision; n++) {
		char c = *name++;

		if (!c) {
			if (!i)
				break;
			c = '/';
			name = array[--i];
		}
		buf = put_char(buf, end, c);
	}
	rcu_read_unlock();
	return widen_string(buf, n, end, fmtspec);
}

/* Temporary: block devices come with the block layer; until then no disk
 * object exists, so %pg prints what it prints for a missing object. */
static char *bdev_name(char *buf, char *end, const void *bdev, struct printf_spec fmtspec,
		       const char *fmt)
{
	return string(buf, end, nullptr, fmtspec);
}

/* Temporary: clocks come with the clock framework; until then no clock
 * object exists, so %pC prints what it prints for a missing object. */
static char *clock(char *buf, char *end, const void *clk, struct printf_spec fmtspec,
		   const char *fmt)
{
	return string(buf, end, nullptr, fmtspec);
}

/* This kernel has no device-tree support: every node prints "(!OF)". */
static char *device_node_string(char *buf, char *end, const void *dn, struct printf_spec fmtspec,
				const char *fmt)
{
	return string(buf, end, "(!OF)", fmtspec);
}

/* Names of the set bits, joined by "|", then any bits no name covers as
 * "0x" and hexadecimal; a name is taken when all its bits are still left. */
static char *format_flags(char *buf, char *end, unsigned long flags,
			  const struct trace_print_flags *names)
{
	for (; flags && names->name; names++) {
		unsigned long mask = names->mask;

		if ((flags & mask) != mask)
			continue;
		buf = string(buf, end, names->name, default_str_spec);
		flags &= ~mask;
		if (flags)
			buf = put_char(buf, end, '|');
	}
	if (flags)
		buf = number(buf, end, flags, default_flag_spec);
	return buf;
}

/* %pGp page flags (without the zone and node bits), %pGv memory-area
 * flags, %pGg allocation flags. */
static char *flags_string(char *buf, char *end, const void *flags_ptr, const char *fmt)
{
	unsigned long flags;
	const struct trace_print_flags *names;

	switch (fmt[1]) {
	case 'p':
		flags = *static_cast<const unsigned long *>(flags_ptr) & ((1UL << __NR_PAGEFLAGS) - 1);
		names = pageflag_names;
		break;
	case 'v':
		flags = *static_cast<const unsigned long *>(flags_ptr);
		names = vmaflag_names;
		break;
	case 'g':
		flags = *static_cast<const gfp_t *>(flags_ptr);
		names = gfpflag_names;
		break;
	default:
		WARN_ONCE(1, "Unsupported flags modifier: %c\n", fmt[1]);
		return buf;
	}
	return format_flags(buf, end, flags, names);
}

/* Physical and bus addresses (%pa, %pap, %pad): the 64-bit value behind the
 * pointer as "0x" and 16 hexadecimal digits, whatever the width asked. */
static char *address_val(char *buf, char *end, const void *addr)
{
	return special_hex_number(buf, end, *static_cast<const u64 *>(addr), sizeof(u64));
}

/* %pV: a nested format with its own arguments, printed into the rest of
 * the buffer; the argument list is copied, so the same one prints again. */
static char *va_format(char *buf, char *end, const struct va_format *vaf)
{
	va_list va;

	va_copy(va, *vaf->va);
	buf += vsnprintf(buf, buf < end ? end - buf : 0, vaf->fmt, va);
	va_end(va);
	return buf;
}

/*
 * The %p dispatcher: fmt points at the first character after the "p".  The
 * letters after it choose a printer for the object the argument points to;
 * each printer keeps the bounded-buffer convention.  vsnprintf skips every
 * letter and digit after the "p" when this returns, whether or not the
 * printer looked at them.  Unknown letters fall back to the hashed
 * identifier and report nothing.
 */
static char *pointer(const char *fmt, char *buf, char *end, void *ptr, struct printf_spec fmtspec)
{
	/* A NULL object prints "(null)"; %px shows the value and %pK decides
	 * for itself. */
	if (!ptr && *fmt != 'K' && *fmt != 'x') {
		if (fmtspec.field_width == -1)
			fmtspec.field_width = 2 * sizeof(ptr);
		return string(buf, end, "(null)", fmtspec);
	}

	switch (*fmt) {
	case 'x': /* the real value, unhashed */
		return pointer_string(buf, end, ptr, fmtspec);
	case 'S':
	case 's':
	case 'F':
	case 'f':
	case 'B':
		return symbol_string(buf, end, ptr, fmtspec, fmt);
	case 'R':
	case 'r':
		return resource_string(buf, end, static_cast<const struct resource *>(ptr), fmtspec,
				       fmt);
	case 'h':
		return hex_string(buf, end, static_cast<const u8 *>(ptr), fmtspec, fmt);
	case 'b':
		if (fmt[1] == 'l')
			return bitmap_list_string(buf, end, static_cast<const unsigned long *>(ptr),
						  fmtspec);
		return bitmap_string(buf, end, static_cast<const unsigned long *>(ptr), fmtspec);
	case 'M':
	case 'm':
		return mac_address_string(buf, end, static_cast<const u8 *>(ptr), fmtspec, fmt);
	case 'I':
	case 'i':
		return ip_addr_string(buf, end, ptr, fmtspec, fmt);
	case 'E':
		return escaped_string(buf, end, static_cast<const u8 *>(ptr), fmtspec, fmt);
	case 'U':
		return uuid_string(buf, end, static_cast<const u8 *>(ptr), fmtspec, fmt);
	case 'V':
		return va_format(buf, end, static_cast<const struct va_format *>(ptr));
	case 'K':
		return restricted_pointer(buf, end, ptr, fmtspec);
	case 'N':
		return netdev_bits(buf, end, ptr, fmt);
	case 'a':
		return address_val(buf, end, ptr);
	case 'd':
		return dentry_name(buf, end, ptr, fmtspec, fmt);
	case 'D':
		/* A file's name is its path's dentry's name. */
		return dentry_name(buf, end, ptr, fmtspec, fmt);
	case 'g':
		return bdev_name(buf, end, ptr, fmtspec, fmt);
	case 'C':
		return clock(buf, end, ptr, fmtspec, fmt);
	case 'G':
		return flags_string(buf, end, ptr, fmt);
	case 'O':
		if (fmt[1] == 'F')
			return device_node_string(buf, end, ptr, fmtspec, fmt);
		break;
	default:
		break;
	}
	return ptr_to_id(buf, end, ptr, fmtspec);
}

/* Reads a run of decimal digits and advances the cursor.  Wraps instead of
 * overflowing: an absurd width is range-checked by its caller. */
static int skip_atoi(const char **s)
{
	unsigned int i = 0;

	do {
		i = i * 10 + static_cast<unsigned int>(*((*s)++) - '0');
	} while (isdigit(**s));

	return static_cast<int>(i);
}

/*
 * Decodes the next piece of the format into fmtspec and returns how many
 * format bytes it used.  fmtspec->type carries state between calls: after a
 * star width or precision, the caller stores the argument and calls again
 * to decode the rest of the conversion.
 */
static int format_decode(const char *fmt, struct printf_spec *fmtspec)
{
	const char *start = fmt;
	char qualifier;

	if (fmtspec->type == FORMAT_TYPE_WIDTH) {
		if (fmtspec->field_width < 0) {
			fmtspec->field_width = -fmtspec->field_width;
			fmtspec->flags |= FMT_LEFT;
		}
		fmtspec->type = FORMAT_TYPE_NONE;
		goto precision;
	}
	if (fmtspec->type == FORMAT_TYPE_PRECISION) {
		if (fmtspec->precision < 0)
			fmtspec->precision = 0;
		fmtspec->type = FORMAT_TYPE_NONE;
		goto qualifier;
	}

	/* Literal text up to the next conversion. */
	fmtspec->type = FORMAT_TYPE_NONE;
	for (; *fmt; ++fmt) {
		if (*fmt == '%')
			break;
	}
	if (fmt != start || !*fmt)
		return static_cast<int>(fmt - start);

	fmtspec->flags = 0;
	for (;;) {
		bool found = true;

		++fmt; /* the first pass skips the "%" */
		switch (*fmt) {
		case '-':
			fmtspec->flags |= FMT_LEFT;
			break;
		case '+':
			fmtspec->flags |= FMT_PLUS;
			break;
		case ' ':
			fmtspec->flags |= FMT_SPACE;
			break;
		case '#':
			fmtspec->flags |= FMT_SPECIAL;
			break;
		case '0':
			fmtspec->flags |= FMT_ZEROPAD;
			break;
		default:
			found = false;
		}
		if (!found)
			break;
	}

	/* Stored without a range check: the field keeps its low 24 bits. */
	fmtspec->field_width = -1;
	if (isdigit(*fmt)) {
		fmtspec->field_width = skip_atoi(&fmt);
	} else if (*fmt == '*') {
		fmtspec->type = FORMAT_TYPE_WIDTH;
		return static_cast<int>(++fmt - start);
	}

precision:
	fmtspec->precision = -1;
	if (*fmt == '.') {
		++fmt;
		if (isdigit(*fmt)) {
			fmtspec->precision = skip_atoi(&fmt);
			if (fmtspec->precision < 0)
				fmtspec->precision = 0;
		} else if (*fmt == '*') {
			fmtspec->type = FORMAT_TYPE_PRECISION;
			return static_cast<int>(++fmt - start);
		}
	}

qualifier:
	qualifier = 0;
	if (*fmt == 'h' || *fmt == 'l' || *fmt == 'L' || *fmt == 'z' || *fmt == 't') {
		qualifier = *fmt++;
		if (unlikely(qualifier == *fmt)) {
			if (qualifier == 'l') {
				qualifier = 'L';
				++fmt;
			} else if (qualifier == 'h') {
				qualifier = 'H';
				++fmt;
			}
		}
	}

	fmtspec->base = 10;
	switch (*fmt) {
	case 'c':
		fmtspec->type = FORMAT_TYPE_CHAR;
		return static_cast<int>(++fmt - start);
	case 's':
		fmtspec->type = FORMAT_TYPE_STR;
		return static_cast<int>(++fmt - start);
	case 'p':
		fmtspec->type = FORMAT_TYPE_PTR;
		return static_cast<int>(++fmt - start);
	case '%':
		fmtspec->type = FORMAT_TYPE_PERCENT_CHAR;
		return static_cast<int>(++fmt - start);
	case 'o':
		fmtspec->base = 8;
		break;
	case 'x':
		fmtspec->flags |= FMT_SMALL;
		fallthrough;
	case 'X':
		fmtspec->base = 16;
		break;
	case 'd':
	case 'i':
		fmtspec->flags |= FMT_SIGN;
		break;
	case 'u':
		break;
	default:
		/* %n among them: nothing here ever writes through an
		 * argument. */
		WARN_ONCE(1, "Please remove unsupported %%%c in format string\n", *fmt);
		fmtspec->type = FORMAT_TYPE_INVALID;
		return static_cast<int>(fmt - start);
	}

	if (qualifier == 'L')
		fmtspec->type = FORMAT_TYPE_LONG_LONG;
	else if (qualifier == 'l')
		fmtspec->type = FORMAT_TYPE_ULONG + (fmtspec->flags & FMT_SIGN);
	else if (qualifier == 'z')
		fmtspec->type = FORMAT_TYPE_SIZE_T;
	else if (qualifier == 't')
		fmtspec->type = FORMAT_TYPE_PTRDIFF;
	else if (qualifier == 'H')
		fmtspec->type = FORMAT_TYPE_UBYTE + (fmtspec->flags & FMT_SIGN);
	else if (qualifier == 'h')
		fmtspec->type = FORMAT_TYPE_USHORT + (fmtspec->flags & FMT_SIGN);
	else
		fmtspec->type = FORMAT_TYPE_UINT + (fmtspec->flags & FMT_SIGN);

	return static_cast<int>(++fmt - start);
}

static void set_field_width(struct printf_spec *fmtspec, int width)
{
	fmtspec->field_width = width;
	if (WARN_ONCE(fmtspec->field_width != width, "field width %d too large", width))
		fmtspec->field_width = clamp_t(int, width, -FIELD_WIDTH_MAX, FIELD_WIDTH_MAX);
}

static void set_precision(struct printf_spec *fmtspec, int prec)
{
	fmtspec->precision = prec;
	if (WARN_ONCE(fmtspec->precision != prec, "precision %d too large", prec))
		fmtspec->precision = clamp_t(int, prec, 0, PRECISION_MAX);
}

extern "C" {

int vsnprintf(char *buf, size_t size, const char *fmt, va_list args)
{
	unsigned long long num;
	char *str, *end;
	struct printf_spec fmtspec = {};

	/* A size this large is a caller's negative length in disguise. */
	if (WARN_ON_ONCE(size > INT_MAX))
		return 0;

	str = buf;
	/* A buffer that would reach past the top of the address space ends
	 * at its last byte instead. */
	if (reinterpret_cast<uintptr_t>(buf) + size < reinterpret_cast<uintptr_t>(buf)) {
		end = reinterpret_cast<char *>(~static_cast<uintptr_t>(0));
		size = end - buf;
	} else {
		end = buf + size;
	}

	while (*fmt) {
		const char *old_fmt = fmt;
		int read = format_decode(fmt, &fmtspec);

		fmt += read;

		switch (fmtspec.type) {
		case FORMAT_TYPE_NONE: {
			if (str < end) {
				size_t copy = read;

				if (copy > static_cast<size_t>(end - str))
					copy = end - str;
				memcpy(str, old_fmt, copy);
			}
			str += read;
			break;
		}

		case FORMAT_TYPE_WIDTH:
			set_field_width(&fmtspec, va_arg(args, int));
			break;

		case FORMAT_TYPE_PRECISION:
			set_precision(&fmtspec, va_arg(args, int));
			break;

		case FORMAT_TYPE_CHAR: {
			int width = fmtspec.field_width;
			char c;

			if (!(fmtspec.flags & FMT_LEFT)) {
				while (--width > 0)
					str = put_char(str, end, ' ');
			}
			c = static_cast<char>(va_arg(args, int));
			str = put_char(str, end, c);
			while (--width > 0)
				str = put_char(str, end, ' ');
			break;
		}

		case FORMAT_TYPE_STR:
			str = string(str, end, va_arg(args, char *), fmtspec);
			break;

		case FORMAT_TYPE_PTR:
			str = pointer(fmt, str, end, va_arg(args, void *), fmtspec);
			/* Every letter and digit after the "p" belongs to the
			 * extension, known or not. */
			while (isalnum(*fmt))
				fmt++;
			break;

		case FORMAT_TYPE_PERCENT_CHAR:
			str = put_char(str, end, '%');
			break;

		case FORMAT_TYPE_INVALID:
			/* The remaining conversions and arguments would be
			 * out of step: stop here. */
			goto out;

		default:
			switch (fmtspec.type) {
			case FORMAT_TYPE_LONG_LONG:
				num = va_arg(args, long long);
				break;
			case FORMAT_TYPE_ULONG:
				num = va_arg(args, unsigned long);
				break;
			case FORMAT_TYPE_LONG:
				num = va_arg(args, long);
				break;
			case FORMAT_TYPE_SIZE_T:
				if (fmtspec.flags & FMT_SIGN)
					num = va_arg(args, ssize_t);
				else
					num = va_arg(args, size_t);
				break;
			case FORMAT_TYPE_PTRDIFF:
				num = va_arg(args, ptrdiff_t);
				break;
			case FORMAT_TYPE_UBYTE:
				num = static_cast<unsigned char>(va_arg(args, int));
				break;
			case FORMAT_TYPE_BYTE:
				num = static_cast<signed char>(va_arg(args, int));
				break;
			case FORMAT_TYPE_USHORT:
				num = static_cast<unsigned short>(va_arg(args, int));
				break;
			case FORMAT_TYPE_SHORT:
				num = static_cast<short>(va_arg(args, int));
				break;
			case FORMAT_TYPE_INT:
				num = static_cast<int>(va_arg(args, int));
				break;
			default:
				num = va_arg(args, unsigned int);
			}
			str = number(str, end, num, fmtspec);
		}
	}

out:
	if (size > 0) {
		if (str < end)
			*str = '\0';
		else
			end[-1] = '\0';
	}
	/* The length of the complete text, not what was stored. */
	return static_cast<int>(str - buf);
}

int vscnprintf(char *buf, size_t size, const char *fmt, va_list args)
{
	int i;

	if (unlikely(!size))
		return 0;
	i = vsnprintf(buf, size, fmt, args);
	if (likely(static_cast<size_t>(i) < size))
		return i;
	return static_cast<int>(size - 1);
}

int snprintf(char *buf, size_t size, const char *fmt, ...)
{
	va_list args;
	int i;

	va_start(args, fmt);
	i = vsnprintf(buf, size, fmt, args);
	va_end(args);
	return i;
}

int scnprintf(char *buf, size_t size, const char *fmt, ...)
{
	va_list args;
	int i;

	va_start(args, fmt);
	i = vscnprintf(buf, size, fmt, args);
	va_end(args);
	return i;
}

int vsprintf(char *buf, const char *fmt, va_list args)
{
	return vsnprintf(buf, INT_MAX, fmt, args);
}

int sprintf(char *buf, const char *fmt, ...)
{
	va_list args;
	int i;

	va_start(args, fmt);
	i = vsnprintf(buf, INT_MAX, fmt, args);
	va_end(args);
	return i;
}

} // extern "C"

/*
 * Binary printf: vbin_printf captures only the arguments of a format into
 * a word buffer, each at an address aligned to its own size (8-byte values
 * to 4 bytes), with no type tags: the format is the schema.  Strings are
 * copied; extensions that read the object behind a pointer are rendered
 * now as text; symbol addresses and raw pointers are stored and formatted
 * by bstr_printf later, which must be given the same format.
 */

/* Like %s: a pointer in the first or the last page prints "(null)". */
static bool bin_bad_string(const char *s)
{
	return reinterpret_cast<uintptr_t>(s) < first_page_end ||
	       reinterpret_cast<uintptr_t>(s) >= -static_cast<uintptr_t>(first_page_end);
}

/* Extensions stored as the pointer value and formatted at render time; a
 * bare %p (no letter or digit after it) as well. */
static bool bin_pointer_is_stored(const char *fmt)
{
	switch (*fmt) {
	case 'S':
	case 's':
	case 'F':
	case 'f':
	case 'x':
	case 'K':
		return true;
	default:
		return !isalnum(*fmt);
	}
}

namespace {

/* The capture's write position; values are stored only when they fit
 * whole, the position advances in any case. */
struct bin_writer {
	char *str, *end;

	void align(size_t a)
	{
		str = reinterpret_cast<char *>(ALIGN(reinterpret_cast<uintptr_t>(str), a));
	}
	template <typename T> void put(T v)
	{
		align(sizeof(T) == 8 ? sizeof(u32) : sizeof(T));
		if (str + sizeof(T) <= end)
			memcpy(str, &v, sizeof(T));
		str += sizeof(T);
	}
};

/* The matching read position of the renderer. */
struct bin_reader {
	const char *args;

	template <typename T> T get()
	{
		T v;

		args = reinterpret_cast<const char *>(
			ALIGN(reinterpret_cast<uintptr_t>(args), sizeof(T) == 8 ? sizeof(u32) : sizeof(T)));
		memcpy(&v, args, sizeof(T));
		args += sizeof(T);
		return v;
	}
};

} // namespace

extern "C" {

int vbin_printf(u32 *bin_buf, size_t size, const char *fmt, va_list args)
{
	struct printf_spec fmtspec = {};
	bin_writer w = { reinterpret_cast<char *>(bin_buf), reinterpret_cast<char *>(bin_buf + size) };

	while (*fmt) {
		int read = format_decode(fmt, &fmtspec);

		fmt += read;
		switch (fmtspec.type) {
		case FORMAT_TYPE_NONE:
		case FORMAT_TYPE_PERCENT_CHAR:
			break;

		case FORMAT_TYPE_INVALID:
			goto out;

		case FORMAT_TYPE_WIDTH:
		case FORMAT_TYPE_PRECISION: {
			int width = va_arg(args, int);

			w.put<int>(width);
			/* An extension printed now needs its width (the byte
			 * count of %*ph, say). */
			if (*fmt == 'p')
				set_field_width(&fmtspec, width);
			break;
		}

		case FORMAT_TYPE_CHAR:
			w.put<char>(static_cast<char>(va_arg(args, int)));
			break;

		case FORMAT_TYPE_STR: {
			const char *s = va_arg(args, char *);

			if (bin_bad_string(s))
				s = "(null)";
			size_t len = strlen(s) + 1;
			if (w.str + len <= w.end)
				memcpy(w.str, s, len);
			w.str += len;
			break;
		}

		case FORMAT_TYPE_PTR:
			if (bin_pointer_is_stored(fmt)) {
				w.put<void *>(va_arg(args, void *));
			} else {
				/* Rendered now, bounded by the buffer, and ended by
				 * a NUL; the position counts the NUL either way, so
				 * a capture cut short never looks complete. */
				w.str = pointer(fmt, w.str, w.end, va_arg(args, void *), fmtspec);
				if (w.str < w.end)
					*w.str = '\0';
				else if (w.end > reinterpret_cast<char *>(bin_buf))
					w.end[-1] = '\0';
				w.str++;
			}
			while (isalnum(*fmt))
				fmt++;
			break;

		default:
			switch (fmtspec.type) {
			case FORMAT_TYPE_LONG_LONG:
				w.put<long long>(va_arg(args, long long));
				break;
			case FORMAT_TYPE_ULONG:
			case FORMAT_TYPE_LONG:
				w.put<unsigned long>(va_arg(args, unsigned long));
				break;
			case FORMAT_TYPE_SIZE_T:
				w.put<size_t>(va_arg(args, size_t));
				break;
			case FORMAT_TYPE_PTRDIFF:
				w.put<ptrdiff_t>(va_arg(args, ptrdiff_t));
				break;
			case FORMAT_TYPE_UBYTE:
			case FORMAT_TYPE_BYTE:
				w.put<char>(static_cast<char>(va_arg(args, int)));
				break;
			case FORMAT_TYPE_USHORT:
			case FORMAT_TYPE_SHORT:
				w.put<short>(static_cast<short>(va_arg(args, int)));
				break;
			default:
				w.put<int>(va_arg(args, int));
			}
		}
	}
out:
	return static_cast<int>(
		(ALIGN(reinterpret_cast<uintptr_t>(w.str), sizeof(u32)) - reinterpret_cast<uintptr_t>(bin_buf)) /
		sizeof(u32));
}
EXPORT_SYMBOL_GPL(vbin_printf);

int bstr_printf(char *buf, size_t size, const char *fmt, const u32 *bin_buf)
{
	struct printf_spec fmtspec = {};
	bin_reader r = { reinterpret_cast<const char *>(bin_buf) };
	char *str, *end;

	if (WARN_ON_ONCE(size > INT_MAX))
		return 0;

	str = buf;
	if (reinterpret_cast<uintptr_t>(buf) + size < reinterpret_cast<uintptr_t>(buf)) {
		end = reinterpret_cast<char *>(~static_cast<uintptr_t>(0));
		size = end - buf;
	} else {
		end = buf + size;
	}

	while (*fmt) {
		const char *old_fmt = fmt;
		int read = format_decode(fmt, &fmtspec);

		fmt += read;
		switch (fmtspec.type) {
		case FORMAT_TYPE_NONE: {
			if (str < end) {
				size_t copy = read;

				if (copy > static_cast<size_t>(end - str))
					copy = end - str;
				memcpy(str, old_fmt, copy);
			}
			str += read;
			break;
		}

		case FORMAT_TYPE_WIDTH:
			set_field_width(&fmtspec, r.get<int>());
			break;

		case FORMAT_TYPE_PRECISION:
			set_precision(&fmtspec, r.get<int>());
			break;

		case FORMAT_TYPE_CHAR: {
			int width = fmtspec.field_width;
			char c;

			if (!(fmtspec.flags & FMT_LEFT)) {
				while (--width > 0)
					str = put_char(str, end, ' ');
			}
			c = r.get<char>();
			str = put_char(str, end, c);
			while (--width > 0)
				str = put_char(str, end, ' ');
			break;
		}

		case FORMAT_TYPE_STR: {
			const char *s = r.args;

			r.args += strlen(s) + 1;
			str = string(str, end, s, fmtspec);
			break;
		}

		case FORMAT_TYPE_PTR:
			if (bin_pointer_is_stored(fmt)) {
				str = pointer(fmt, str, end, r.get<void *>(), fmtspec);
			} else {
				/* Text captured with the arguments: copied as far
				 * as it fits, counted and skipped whole. */
				size_t len = strlen(r.args);

				if (str < end) {
					size_t copy = len;

					if (copy > static_cast<size_t>(end - str))
						copy = end - str;
					memcpy(str, r.args, copy);
				}
				str += len;
				r.args += len + 1;
			}
			while (isalnum(*fmt))
				fmt++;
			break;

		case FORMAT_TYPE_PERCENT_CHAR:
			str = put_char(str, end, '%');
			break;

		case FORMAT_TYPE_INVALID:
			goto out;

		default: {
			unsigned long long num;

			switch (fmtspec.type) {
			case FORMAT_TYPE_LONG_LONG:
				num = r.get<long long>();
				break;
			case FORMAT_TYPE_ULONG:
			case FORMAT_TYPE_LONG:
				num = r.get<unsigned long>();
				break;
			case FORMAT_TYPE_SIZE_T:
				num = r.get<size_t>();
				break;
			case FORMAT_TYPE_PTRDIFF:
				num = r.get<ptrdiff_t>();
				break;
			case FORMAT_TYPE_UBYTE:
				num = r.get<unsigned char>();
				break;
			case FORMAT_TYPE_BYTE:
				num = r.get<signed char>();
				break;
			case FORMAT_TYPE_USHORT:
				num = r.get<unsigned short>();
				break;
			case FORMAT_TYPE_SHORT:
				num = r.get<short>();
				break;
			case FORMAT_TYPE_UINT:
				num = r.get<unsigned int>();
				break;
			default:
				num = r.get<int>();
			}
			str = number(str, end, num, fmtspec);
		}
		}
	}

out:
	if (size > 0) {
		if (str < end)
			*str = '\0';
		else
			end[-1] = '\0';
	}
	return static_cast<int>(str - buf);
}
EXPORT_SYMBOL_GPL(bstr_printf);

int bprintf(u32 *bin_buf, size_t size, const char *fmt, ...)
{
	va_list args;
	int ret;

	va_start(args, fmt);
	ret = vbin_printf(bin_buf, size, fmt, args);
	va_end(args);
	return ret;
}
EXPORT_SYMBOL_GPL(bprintf);

} // extern "C"
