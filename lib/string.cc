/* String routines and memory comparison.
 *
 * Everything here is stateless and re-entrant, callable in any context.
 * Most routines are plain byte loops; `strscpy` and `memchr_inv` work a
 * word at a time.  Block copy and fill come from the processor-specific
 * routines of <asm/string.h>. */
#include <tarel/bug.h>
#include <tarel/ctype.h>
#include <tarel/errno.h>
#include <tarel/kernel.h>
#include <tarel/printk.h>
#include <tarel/string.h>

namespace {

constexpr unsigned long PAGE_BYTES = 4096;
constexpr u64 ONE_BYTES = 0x0101010101010101ULL;
constexpr u64 HIGH_BYTES = 0x8080808080808080ULL;

/* One 8-byte load that no checker sees.  The word-at-a-time scans may read
 * up to 7 bytes past the end of the object they scan (never past the end of
 * its page), which is harmless on the machine but would be reported by an
 * address checker; an unaligned load is fine on x86. */
static __always_inline u64 read_word_at_a_time(const void *addr)
{
	u64 w;

	asm("movq %1, %0" : "=r"(w) : "m"(*(const char(*)[8])addr));
	return w;
}

static __always_inline void store_word(void *addr, u64 w)
{
	__builtin_memcpy(addr, &w, sizeof(w));
}

static __always_inline u64 load_word(const void *addr)
{
	u64 w;

	__builtin_memcpy(&w, addr, sizeof(w));
	return w;
}

/* Non-zero when some byte of w is zero.  The lowest set bit marks the first
 * zero byte exactly; bits above it may be false (borrow propagation), so
 * only the lowest one is used. */
static __always_inline u64 has_zero_byte(u64 w)
{
	return (w - ONE_BYTES) & ~w & HIGH_BYTES;
}

static void *check_bytes8(const u8 *start, u8 value, size_t bytes)
{
	while (bytes) {
		if (*start != value)
			return (void *)start;
		start++;
		bytes--;
	}
	return nullptr;
}

} // namespace

extern "C" {

char *strcpy(char *dest, const char *src)
{
	char *tmp = dest;

	while ((*dest++ = *src++) != '\0')
		;
	return tmp;
}

char *stpcpy(char *__restrict__ dest, const char *__restrict__ src)
{
	while ((*dest++ = *src++) != '\0')
		;
	return --dest;
}

char *strncpy(char *dest, const char *src, size_t count)
{
	char *tmp = dest;

	/* Once src has ended, src stays on its terminator: the rest of the
	 * count bytes are filled with NUL. */
	while (count) {
		if ((*tmp = *src) != '\0')
			src++;
		tmp++;
		count--;
	}
	return dest;
}

char *strcat(char *dest, const char *src)
{
	char *tmp = dest;

	while (*dest)
		dest++;
	while ((*dest++ = *src++) != '\0')
		;
	return tmp;
}

char *strncat(char *dest, const char *src, size_t count)
{
	char *tmp = dest;

	if (count) {
		while (*dest)
			dest++;
		while ((*dest++ = *src++) != '\0') {
			if (--count == 0) {
				*dest = '\0';
				break;
			}
		}
	}
	return tmp;
}

size_t strlcpy(char *dest, const char *src, size_t size)
{
	size_t ret = strlen(src);

	if (size) {
		size_t len = (ret >= size) ? size - 1 : ret;

		memcpy(dest, src, len);
		dest[len] = '\0';
	}
	return ret;
}

size_t strlcat(char *dest, const char *src, size_t count)
{
	size_t dsize = strlen(dest);
	size_t len = strlen(src);
	size_t res = dsize + len;

	/* A destination that already fills its buffer is a caller's bug: there
	 * is no room even for the terminator. */
	BUG_ON(dsize >= count);

	dest += dsize;
	count -= dsize;
	if (len >= count)
		len = count - 1;
	memcpy(dest, src, len);
	dest[len] = '\0';
	return res;
}

ssize_t strscpy(char *dest, const char *src, size_t count)
{
	size_t max = count;
	size_t res = 0;

	if (count == 0)
		return -E2BIG;

	/* A word read from an unaligned source could cross into the next page,
	 * which may be unmapped although the string ends before it: keep the
	 * word phase inside the source's page. */
	if ((uintptr_t)src & 7) {
		size_t limit = PAGE_BYTES - ((uintptr_t)src & (PAGE_BYTES - 1));

		if (limit < max)
			max = limit;
	}

	while (max >= 8) {
		u64 c = read_word_at_a_time(src + res);
		u64 zero = has_zero_byte(c);

		if (zero) {
			unsigned int idx = __builtin_ctzll(zero) >> 3;

			/* Keep the bytes before the terminator, clear it and
			 * everything after it within the word. */
			c &= (1ULL << (idx * 8)) - 1;
			store_word(dest + res, c);
			return (ssize_t)(res + idx);
		}
		store_word(dest + res, c);
		res += 8;
		count -= 8;
		max -= 8;
	}

	while (count) {
		char c = src[res];

		dest[res] = c;
		if (!c)
			return (ssize_t)res;
		res++;
		count--;
	}

	/* No terminator within count bytes: end the truncated copy. */
	if (res)
		dest[res - 1] = '\0';
	return -E2BIG;
}

ssize_t strscpy_pad(char *dest, const char *src, size_t count)
{
	ssize_t written = strscpy(dest, src, count);

	if (written < 0 || (size_t)written == count - 1)
		return written;
	memset(dest + written + 1, 0, count - (size_t)written - 1);
	return written;
}

size_t strlen(const char *s)
{
	const char *sc;

	for (sc = s; *sc != '\0'; ++sc)
		;
	return (size_t)(sc - s);
}

size_t strnlen(const char *s, size_t count)
{
	size_t n = 0;

	while (n < count && s[n] != '\0')
		n++;
	return n;
}

char *strchr(const char *s, int c)
{
	for (; *s != (char)c; ++s)
		if (*s == '\0')
			return nullptr;
	return (char *)s;
}

char *strchrnul(const char *s, int c)
{
	while (*s && *s != (char)c)
		s++;
	return (char *)s;
}

char *strrchr(const char *s, int c)
{
	const char *last = nullptr;

	do {
		if (*s == (char)c)
			last = s;
	} while (*s++);
	return (char *)last;
}

char *strnchr(const char *s, size_t count, int c)
{
	while (count-- && *s != '\0') {
		if (*s == (char)c)
			return (char *)s;
		s++;
	}
	return nullptr;
}

char *strstr(const char *s1, const char *s2)
{
	size_t l1, l2;

	l2 = strlen(s2);
	if (!l2)
		return (char *)s1;
	l1 = strlen(s1);
	while (l1 >= l2) {
		l1--;
		if (!memcmp(s1, s2, l2))
			return (char *)s1;
		s1++;
	}
	return nullptr;
}

char *strnstr(const char *s1, const char *s2, size_t len)
{
	size_t l2 = strlen(s2);

	if (!l2)
		return (char *)s1;
	/* s2 holds no NUL, so no match reaches past s1's terminator: never
	 * look beyond it even when len is larger. */
	len = strnlen(s1, len);
	while (len >= l2) {
		len--;
		if (!memcmp(s1, s2, l2))
			return (char *)s1;
		s1++;
	}
	return nullptr;
}

size_t strspn(const char *s, const char *accept)
{
	const char *p;

	for (p = s; *p != '\0'; ++p)
		if (!strchr(accept, *p))
			break;
	return (size_t)(p - s);
}

size_t strcspn(const char *s, const char *reject)
{
	const char *p;

	for (p = s; *p != '\0'; ++p)
		if (strchr(reject, *p))
			break;
	return (size_t)(p - s);
}

char *strpbrk(const char *cs, const char *ct)
{
	for (const char *sc1 = cs; *sc1 != '\0'; ++sc1)
		for (const char *sc2 = ct; *sc2 != '\0'; ++sc2)
			if (*sc1 == *sc2)
				return (char *)sc1;
	return nullptr;
}

char *strsep(char **s, const char *ct)
{
	char *sbegin = *s;
	char *end;

	if (!sbegin)
		return nullptr;
	end = strpbrk(sbegin, ct);
	if (end)
		*end++ = '\0';
	*s = end;
	return sbegin;
}

void *memchr(const void *s, int c, size_t n)
{
	const unsigned char *p = (const unsigned char *)s;

	while (n-- != 0) {
		if ((unsigned char)c == *p++)
			return (void *)(p - 1);
	}
	return nullptr;
}

void *memscan(void *addr, int c, size_t size)
{
	unsigned char *p = (unsigned char *)addr;

	/* Compared as an int: a c outside 0-255 matches no byte. */
	while (size) {
		if (*p == c)
			return (void *)p;
		p++;
		size--;
	}
	return (void *)p;
}

void *memchr_inv(const void *start, int c, size_t bytes)
{
	const u8 *p = (const u8 *)start;
	u8 value = (u8)c;
	u64 value64;
	size_t prefix, words;

	if (bytes <= 16)
		return check_bytes8(p, value, bytes);

	value64 = value * ONE_BYTES;
	prefix = (uintptr_t)p % 8;
	if (prefix) {
		void *r;

		prefix = 8 - prefix;
		r = check_bytes8(p, value, prefix);
		if (r)
			return r;
		p += prefix;
		bytes -= prefix;
	}

	words = bytes / 8;
	while (words) {
		if (load_word(p) != value64)
			return check_bytes8(p, value, 8);
		p += 8;
		words--;
	}
	return check_bytes8(p, value, bytes % 8);
}

int strcmp(const char *cs, const char *ct)
{
	unsigned char c1, c2;

	while (1) {
		c1 = (unsigned char)*cs++;
		c2 = (unsigned char)*ct++;
		if (c1 != c2)
			return c1 < c2 ? -1 : 1;
		if (!c1)
			break;
	}
	return 0;
}

int strncmp(const char *cs, const char *ct, size_t count)
{
	unsigned char c1, c2;

	while (count) {
		c1 = (unsigned char)*cs++;
		c2 = (unsigned char)*ct++;
		if (c1 != c2)
			return c1 < c2 ? -1 : 1;
		if (!c1)
			break;
		count--;
	}
	return 0;
}

int memcmp(const void *cs, const void *ct, size_t count)
{
	const unsigned char *su1 = (const unsigned char *)cs;
	const unsigned char *su2 = (const unsigned char *)ct;

	for (; count > 0; ++su1, ++su2, count--) {
		int res = *su1 - *su2;

		if (res != 0)
			return res;
	}
	return 0;
}

int bcmp(const void *a, const void *b, size_t len)
{
	return memcmp(a, b, len);
}

int strcasecmp(const char *s1, const char *s2)
{
	int c1, c2;

	do {
		c1 = tolower(*s1++);
		c2 = tolower(*s2++);
	} while (c1 == c2 && c1 != 0);
	return c1 - c2;
}

int strncasecmp(const char *s1, const char *s2, size_t len)
{
	int c1, c2;

	if (!len)
		return 0;

	do {
		c1 = (unsigned char)*s1++;
		c2 = (unsigned char)*s2++;
		/* At the end of either string the raw bytes decide. */
		if (!c1 || !c2)
			break;
		if (c1 == c2)
			continue;
		c1 = tolower(c1);
		c2 = tolower(c2);
		if (c1 != c2)
			break;
	} while (--len);
	return c1 - c2;
}

bool sysfs_streq(const char *s1, const char *s2)
{
	while (*s1 && *s1 == *s2) {
		s1++;
		s2++;
	}

	if (*s1 == *s2)
		return true;
	/* One side may end in a single newline the other lacks. */
	if (!*s1 && *s2 == '\n' && !s2[1])
		return true;
	if (*s1 == '\n' && !s1[1] && !*s2)
		return true;
	return false;
}

int match_string(const char *const *array, size_t n, const char *string)
{
	for (size_t index = 0; index < n; index++) {
		const char *item = array[index];

		if (!item)
			break;
		if (!strcmp(item, string))
			return (int)index;
	}
	return -EINVAL;
}

int __sysfs_match_string(const char *const *array, size_t n, const char *str)
{
	for (size_t index = 0; index < n; index++) {
		const char *item = array[index];

		if (!item)
			break;
		if (sysfs_streq(item, str))
			return (int)index;
	}
	return -EINVAL;
}

char *skip_spaces(const char *str)
{
	while (isspace(*str))
		++str;
	return (char *)str;
}

char *strim(char *s)
{
	size_t len = strlen(s);

	if (!len)
		return s;
	while (len && isspace(s[len - 1]))
		len--;
	s[len] = '\0';
	return skip_spaces(s);
}

char *strreplace(char *s, char old, char new_)
{
	for (; *s; ++s)
		if (*s == old)
			*s = new_;
	return s;
}

void memzero_explicit(void *s, size_t count)
{
	memset(s, 0, count);
	/* The buffer is an input of this empty statement that may read all
	 * memory: the compiler must keep the stores even when s is never read
	 * again. */
	asm volatile("" : : "r"(s) : "memory");
}

void fortify_panic(const char *name)
{
	pr_emerg("detected buffer overflow in %s\n", name);
	BUG();
}

} // extern "C"
