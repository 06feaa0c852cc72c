/* Copying a string from user memory, a word at a time. */
#include <asm/word-at-a-time.h>
#include <tarel/export.h>
#include <tarel/string.h>
#include <tarel/uaccess.h>

/*
 * With the window open and [src, src + max) checked: whole words while at
 * least a word of max is left, each stored whole at dst; a word that
 * faults (it may run into an unmapped page past the terminator) hands
 * over to single bytes at the same place.  max never exceeds count, so
 * dst is written only within count bytes.
 */
static __always_inline long do_strncpy_from_user(char *dst, const char __user *src,
						 unsigned long count, unsigned long max)
{
	unsigned long res = 0;

	while (max >= sizeof(unsigned long)) {
		unsigned long c, zero;

		unsafe_get_user(c, (const unsigned long __user *)(src + res), byte_at_a_time);
		memcpy(dst + res, &c, sizeof(c));
		zero = has_zero(c);
		if (zero)
			return res + find_zero(create_zero_mask(zero));
		res += sizeof(unsigned long);
		max -= sizeof(unsigned long);
	}

byte_at_a_time:
	while (max) {
		char c;

		unsafe_get_user(c, src + res, efault);
		dst[res] = c;
		if (!c)
			return res;
		res++;
		max--;
	}

	/* The caller's limit ended the string: count bytes, unterminated.
	 * Otherwise the address limit came first. */
	if (res >= count)
		return res;
efault:
	return -EFAULT;
}

extern "C" long strncpy_from_user(char *dst, const char __user *src, long count)
{
	unsigned long max_addr = user_addr_max(), src_addr = (unsigned long)src;

	if (unlikely(count <= 0))
		return 0;
	if (likely(src_addr < max_addr)) {
		unsigned long max = max_addr - src_addr;
		long ret;

		if (max > (unsigned long)count)
			max = count;
		check_object_size(dst, count, false);
		if (user_access_begin(src, max)) {
			ret = do_strncpy_from_user(dst, src, count, max);
			user_access_end();
			return ret;
		}
	}
	return -EFAULT;
}
EXPORT_SYMBOL(strncpy_from_user);
