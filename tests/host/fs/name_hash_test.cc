/* Hashing of path components a word at a time, against a byte-at-a-time
 * model of the same mixing; the word-wise name comparison against memcmp;
 * and a name ending just before an unmapped page. */
#include <gtest/gtest.h>

#include <tarel/stringhash.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <string>

namespace {

uint64_t rol(uint64_t w, unsigned s)
{
	return (w << s) | (w >> (64 - s));
}

/* The mixing done one byte at a time: whole words mix, the rest is
 * XORed in unmixed. */
uint32_t model_hash(const void *salt, const char *name, size_t len)
{
	uint64_t x = 0, y = (uint64_t)salt;
	size_t i = 0;

	for (; i + 8 <= len; i += 8) {
		uint64_t a = 0;

		for (int k = 0; k < 8; k++)
			a |= (uint64_t)(unsigned char)name[i + k] << (8 * k);
		x ^= a;
		y ^= x;
		x = rol(x, 12);
		x += y;
		y = rol(y, 45);
		y *= 9;
	}
	uint64_t tail = 0;

	for (size_t k = 0; i + k < len; k++)
		tail |= (uint64_t)(unsigned char)name[i + k] << (8 * k);
	x ^= tail;
	y ^= x * 0x61c8864680b583ebULL;
	y *= 0x61c8864680b583ebULL;
	return (uint32_t)(y >> 32);
}

/* Names live in buffers padded with zeroes, as the kernel's reads allow. */
std::string padded(const std::string &s)
{
	return s + std::string(16, '\0');
}

TEST(NameHash, FullNameHashMatchesModelForEveryLength)
{
	const void *salt = (const void *)0x1234567812345678ULL;

	for (size_t len = 0; len <= 24; len++) {
		std::string s;

		for (size_t i = 0; i < len; i++)
			s += (char)('a' + (i * 7) % 26);
		std::string buf = padded(s);

		EXPECT_EQ(__full_name_hash(salt, buf.data(), len), model_hash(salt, s.data(), len))
			<< "len " << len;
		u64 hl = __hashlen_string(salt, buf.data());

		EXPECT_EQ(hashlen_len(hl), len);
		EXPECT_EQ(hashlen_hash(hl), model_hash(salt, s.data(), len));
	}
}

/* A "/" at each of the first 17 positions of names of length 0 to 24: the
 * component is the bytes before it, packed with its length. */
TEST(NameHash, HashNameStopsAtSlashOrEnd)
{
	const void *salt = (const void *)0xfeedULL;

	for (size_t len = 0; len <= 24; len++) {
		for (size_t slash = 0; slash < 17; slash++) {
			std::string s;

			for (size_t i = 0; i < len; i++)
				s += (char)('A' + (i * 5) % 26);
			if (slash < len)
				s[slash] = '/';
			std::string buf = padded(s);
			size_t comp = slash < len ? slash : len;
			u64 hl = __hash_name(salt, buf.data());

			EXPECT_EQ(hashlen_len(hl), comp) << "len " << len << " slash " << slash;
			EXPECT_EQ(hashlen_hash(hl), __full_name_hash(salt, buf.data(), comp));
			EXPECT_EQ(hashlen_hash(hl), model_hash(salt, buf.data(), comp));
			EXPECT_EQ(hl, hashlen_create(model_hash(salt, buf.data(), comp), comp));
		}
	}
}

TEST(NameHash, WordCompareAgreesWithMemcmp)
{
	std::mt19937 rng(42);

	for (int round = 0; round < 20000; round++) {
		size_t len = rng() % 41;
		std::string a, b;

		for (size_t i = 0; i < len; i++)
			a += (char)('a' + rng() % 3);
		b = a;
		if (len && (rng() & 1))
			b[rng() % len] ^= 1 + rng() % 2;
		/* Garbage past the end must not matter. */
		std::string pa = a + std::string(16, 'x');
		std::string pb = b + std::string(16, 'y');
		bool differ = memcmp(a.data(), b.data(), len) != 0;

		EXPECT_EQ(dentry_string_cmp((const unsigned char *)pa.data(),
					    (const unsigned char *)pb.data(), len) != 0,
			  differ);
	}
}

/* A name whose terminator is the last byte before an unmapped page: the
 * word reads stop at the page end, so nothing faults and the hash is the
 * model's. */
TEST(NameHash, NameBeforeUnmappedPageHashesLikeModel)
{
	long page = sysconf(_SC_PAGESIZE);
	char *map = (char *)mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE,
				 MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);

	ASSERT_NE(map, MAP_FAILED);
	ASSERT_EQ(mprotect(map + page, page, PROT_NONE), 0);
	for (size_t len = 0; len <= 17; len++) {
		char *name = map + page - len - 1;

		for (size_t i = 0; i < len; i++)
			name[i] = (char)('k' + i);
		name[len] = '\0';
		EXPECT_EQ(__full_name_hash(nullptr, name, len), model_hash(nullptr, name, len));
		u64 hl = __hashlen_string(nullptr, name);

		EXPECT_EQ(hashlen_len(hl), len);
		EXPECT_EQ(hashlen_hash(hl), model_hash(nullptr, name, len));
		EXPECT_EQ(__hash_name(nullptr, name), hl);
	}
	munmap(map, 2 * page);
}

} /* namespace */
