/* Measuring a string in user memory, a word at a time. */
#include <asm/word-at-a-time.h>
#include <tarel/export.h>
#include <tarel/uaccess.h>

/*
 * With the window open and [src, src + max) checked.  The words read are
 * aligned, starting with the one that holds src, whose bytes before src
 * are forced non-zero: a word never straddles a page, so a read faults
 * only where the string itself runs into an unmapped page.  The whole
 * first word is examined before the limit applies.
 */
static __always_inline long do_strnlen_user(const char __user *src, unsigned long count,
					    unsigned long max)
{
	unsigned long align = (unsigned long)src & (sizeof(unsigned long) - 1);
	unsigned long res = 0, c;

	src -= align;
	max += align;

	unsafe_get_user(c, (const unsigned long __user *)src, efault);
	c |= aligned_byte_mask(align);

	for (;;) {
		unsigned long zero = has_zero(c);

		if (zero)
			return res + find_zero(create_zero_mask(zero)) + 1 - align;
		res += sizeof(unsigned long);
		if (unlikely(max <= sizeof(unsigned long)))
			break;
		max -= sizeof(unsigned long);
		unsafe_get_user(c, (const unsigned long __user *)(src + res), efault);
	}
	res -= align;

	/* No terminator within the caller's limit; otherwise the address
	 * limit ended the string. */
	if (res >= count)
		return count + 1;
efault:
	return 0;
}

extern "C" long strnlen_user(const char __user *str, long count)
{
	unsigned long max_addr = user_addr_max(), src_addr = (unsigned long)str;

	if (unlikely(count <= 0))
		return 0;
	if (likely(src_addr < max_addr)) {
		unsigned long max = max_addr - src_addr;
		long ret;

		if (max > (unsigned long)count)
			max = count;
		if (user_access_begin(str, max)) {
			ret = do_strnlen_user(str, count, max);
			user_access_end();
			return ret;
		}
	}
	return 0;
}
EXPORT_SYMBOL(strnlen_user);
