/* Loads and stores of little- and big-endian values at any alignment.
 *
 * They go through byte copies the compiler turns into single moves, so
 * they are safe on any address and never read past the value's bytes. */
#ifndef _TAREL_UNALIGNED_H
#define _TAREL_UNALIGNED_H

#include <tarel/types.h>

static inline u16 get_unaligned_le16(const void *p)
{
	u16 v;
	__builtin_memcpy(&v, p, sizeof(v));
	return v;
}
static inline u32 get_unaligned_le32(const void *p)
{
	u32 v;
	__builtin_memcpy(&v, p, sizeof(v));
	return v;
}
static inline u64 get_unaligned_le64(const void *p)
{
	u64 v;
	__builtin_memcpy(&v, p, sizeof(v));
	return v;
}
static inline u32 get_unaligned_be32(const void *p)
{
	return __builtin_bswap32(get_unaligned_le32(p));
}
static inline u64 get_unaligned_be64(const void *p)
{
	return __builtin_bswap64(get_unaligned_le64(p));
}
static inline void put_unaligned_le16(u16 v, void *p)
{
	__builtin_memcpy(p, &v, sizeof(v));
}
static inline void put_unaligned_le32(u32 v, void *p)
{
	__builtin_memcpy(p, &v, sizeof(v));
}
static inline void put_unaligned_le64(u64 v, void *p)
{
	__builtin_memcpy(p, &v, sizeof(v));
}
static inline void put_unaligned_be32(u32 v, void *p)
{
	put_unaligned_le32(__builtin_bswap32(v), p);
}
static inline void put_unaligned_be64(u64 v, void *p)
{
	put_unaligned_le64(__builtin_bswap64(v), p);
}

/* Byte order of this little-endian processor against network order. */
static constexpr inline u16 swab16(u16 v)
{
	return __builtin_bswap16(v);
}
static constexpr inline u32 swab32(u32 v)
{
	return __builtin_bswap32(v);
}
static constexpr inline __be16 cpu_to_be16(u16 v)
{
	return swab16(v);
}
static constexpr inline __be32 cpu_to_be32(u32 v)
{
	return swab32(v);
}
static constexpr inline u16 be16_to_cpu(__be16 v)
{
	return swab16(v);
}
static constexpr inline u32 be32_to_cpu(__be32 v)
{
	return swab32(v);
}

#endif
