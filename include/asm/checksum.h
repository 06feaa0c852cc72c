/* The ones'-complement Internet checksum on 64-bit words.
 *
 * A partial sum (__wsum) is an unfolded 32-bit ones'-complement
 * accumulator: two of them combine by an addition whose carry is added
 * back.  The folded checksum (__sum16) is the complement of the 16-bit sum,
 * ready for a header field.  Data is summed as 16-bit words in memory
 * order; a sum over data that starts at an odd address is byte-swapped so
 * that it equals the sum the same bytes give from an even one. */
#ifndef _ASM_X86_CHECKSUM_H
#define _ASM_X86_CHECKSUM_H

#include <tarel/compiler.h>
#include <tarel/types.h>

typedef u32 __wsum;
typedef u16 __sum16;

struct in6_addr;

static inline unsigned int add32_with_carry(unsigned int a, unsigned int b)
{
	unsigned int sum = a + b;

	return sum + (sum < a);
}

/* The folded, complemented 16-bit checksum of a partial sum. */
static inline __sum16 csum_fold(__wsum sum)
{
	u32 s = (sum & 0xffff) + (sum >> 16);

	s = (s & 0xffff) + (s >> 16);
	return (__sum16)~s;
}

static inline __wsum csum_add(__wsum a, __wsum b)
{
	return add32_with_carry(a, b);
}

/* Adds the sum of a block that starts offset bytes into the data: a block
 * at an odd offset was summed with its bytes swapped in each word. */
static inline __wsum csum_block_add(__wsum csum, __wsum csum2, size_t offset)
{
	u32 sum = csum2;

	if (offset & 1)
		sum = (sum >> 8) | (sum << 24);
	return csum_add(csum, sum);
}

extern "C" {
__wsum csum_partial(const void *buff, int len, __wsum sum);
__sum16 ip_compute_csum(const void *buff, int len);
__sum16 csum_ipv6_magic(const struct in6_addr *saddr, const struct in6_addr *daddr, u32 len,
			u8 proto, __wsum sum);
/* Copies len bytes and returns their partial sum added to sum.  A fault
 * on the source or destination stores -EFAULT through that side's error
 * pointer (when not NULL) and ends the copy; the sum is then meaningless. */
__wsum csum_partial_copy_generic(const void *src, void *dst, int len, __wsum sum,
				 int *src_err_ptr, int *dst_err_ptr);
__wsum csum_partial_copy_nocheck(const void *src, void *dst, int len, __wsum sum);
/* The same from or to user memory: *errp is 0, or -EFAULT after a fault
 * (a copy from user memory then zeroes the rest of dst; a destination
 * outside user space gives 0 and nothing is written). */
__wsum csum_partial_copy_from_user(const void __user *src, void *dst, int len, __wsum isum,
				   int *errp);
__wsum csum_partial_copy_to_user(const void *src, void __user *dst, int len, __wsum isum,
				 int *errp);
}

#endif
