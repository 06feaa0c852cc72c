/* The Internet checksum of a buffer, summed on 64-bit words: the start is
 * brought to an 8-byte boundary, 64-byte blocks are added with end-around
 * carry, then single words, then the tail; the 64-bit accumulator is
 * folded to 32 bits only at the end. */
#include <asm/checksum.h>
#include <tarel/export.h>
#include <tarel/unaligned.h>

namespace {

inline u64 add64_with_carry(u64 a, u64 b)
{
	u64 sum = a + b;

	return sum + (sum < b);
}

inline u32 from64to32(u64 x)
{
	return add32_with_carry((u32)x, (u32)(x >> 32));
}

inline u32 from32to16(u32 x)
{
	x = (x & 0xffff) + (x >> 16);
	return (x & 0xffff) + (x >> 16);
}

unsigned int do_csum(const unsigned char *buff, unsigned int len)
{
	unsigned long odd = 1 & (unsigned long)buff;
	u64 result = 0;

	if (len == 0)
		return 0;
	if (odd) {
		result = (u64)*buff << 8;
		len--;
		buff++;
	}
	if (len >= 2 && ((unsigned long)buff & 2)) {
		result += get_unaligned_le16(buff);
		len -= 2;
		buff += 2;
	}
	if (len >= 4 && ((unsigned long)buff & 4)) {
		result += get_unaligned_le32(buff);
		len -= 4;
		buff += 4;
	}
	for (; len >= 64; len -= 64, buff += 64)
		for (int i = 0; i < 64; i += 8)
			result = add64_with_carry(result, get_unaligned_le64(buff + i));
	for (; len >= 8; len -= 8, buff += 8)
		result = add64_with_carry(result, get_unaligned_le64(buff));

	u64 tail = from64to32(result);
	if (len & 4) {
		tail += get_unaligned_le32(buff);
		buff += 4;
	}
	if (len & 2) {
		tail += get_unaligned_le16(buff);
		buff += 2;
	}
	if (len & 1)
		tail += *buff;
	u32 sum = from64to32(tail);
	if (odd) {
		sum = from32to16(sum);
		sum = ((sum >> 8) & 0xff) | ((sum & 0xff) << 8);
	}
	return sum;
}

} // namespace

extern "C" {

__wsum csum_partial(const void *buff, int len, __wsum sum)
{
	if (len <= 0)
		return sum;
	return add32_with_carry(do_csum(static_cast<const unsigned char *>(buff), len), sum);
}
EXPORT_SYMBOL(csum_partial);

__sum16 ip_compute_csum(const void *buff, int len)
{
	return csum_fold(len > 0 ? do_csum(static_cast<const unsigned char *>(buff), len) : 0);
}
EXPORT_SYMBOL(ip_compute_csum);

__sum16 csum_ipv6_magic(const struct in6_addr *saddr, const struct in6_addr *daddr, u32 len,
			u8 proto, __wsum sum)
{
	u64 acc = (u64)cpu_to_be32(len) + cpu_to_be16(proto) + sum;
	const unsigned char *s = reinterpret_cast<const unsigned char *>(saddr);
	const unsigned char *d = reinterpret_cast<const unsigned char *>(daddr);

	acc = add64_with_carry(acc, get_unaligned_le64(s));
	acc = add64_with_carry(acc, get_unaligned_le64(s + 8));
	acc = add64_with_carry(acc, get_unaligned_le64(d));
	acc = add64_with_carry(acc, get_unaligned_le64(d + 8));
	return csum_fold(from64to32(acc));
}
EXPORT_SYMBOL(csum_ipv6_magic);

__wsum csum_partial_copy_nocheck(const void *src, void *dst, int len, __wsum sum)
{
	return csum_partial_copy_generic(src, dst, len, sum, nullptr, nullptr);
}
EXPORT_SYMBOL(csum_partial_copy_nocheck);

} /* extern "C" */
