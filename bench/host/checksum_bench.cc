/* The checksum hot paths over 4 KiB: crc32_le against zlib's crc32, and
 * csum_partial and __crc32c_le against plain C loops (a 16-bit word sum
 * with end-around carry, a byte-at-a-time table CRC). */
#include "hostbench.h"

#include <asm/checksum.h>
#include <tarel/crc32.h>

#include <zlib.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr size_t kLen = 4096;

std::shared_ptr<std::vector<unsigned char>> random_block()
{
	auto v = std::make_shared<std::vector<unsigned char>>(kLen);
	std::mt19937 rng(4);
	for (auto &b : *v)
		b = (unsigned char)rng();
	return v;
}

uint32_t plain_csum(const unsigned char *p, size_t len)
{
	uint64_t acc = 0;
	for (size_t i = 0; i + 1 < len; i += 2)
		acc += p[i] | (uint32_t)p[i + 1] << 8;
	while (acc >> 32)
		acc = (acc & 0xffffffff) + (acc >> 32);
	return (uint32_t)acc;
}

uint32_t plain_crc32c(uint32_t crc, const unsigned char *p, size_t len)
{
	static uint32_t table[256];
	if (!table[1])
		for (uint32_t i = 0; i < 256; i++) {
			uint32_t c = i;
			for (int b = 0; b < 8; b++)
				c = (c >> 1) ^ ((c & 1) ? 0x82f63b78U : 0);
			table[i] = c;
		}
	for (size_t i = 0; i < len; i++)
		crc = (crc >> 8) ^ table[(crc ^ p[i]) & 0xff];
	return crc;
}

} // namespace

HOST_BENCH(checksum_rows)
{
	auto data = random_block();
	hostbench::add({"crc32_le/4096", "zlib crc32",
			[data](size_t n) {
				for (size_t i = 0; i < n; i++)
					hostbench::keep(crc32_le(~0U, data->data(), kLen));
			},
			[data](size_t n) {
				auto fn = hostbench::opaque(&crc32);
				for (size_t i = 0; i < n; i++)
					hostbench::keep(fn(0, data->data(), kLen));
			}});
	hostbench::add({"csum_partial/4096", "16-bit word loop",
			[data](size_t n) {
				for (size_t i = 0; i < n; i++)
					hostbench::keep(csum_partial(data->data(), kLen, 0));
			},
			[data](size_t n) {
				auto fn = hostbench::opaque(&plain_csum);
				for (size_t i = 0; i < n; i++)
					hostbench::keep(fn(data->data(), kLen));
			}});
	hostbench::add({"__crc32c_le/4096", "byte table loop",
			[data](size_t n) {
				for (size_t i = 0; i < n; i++)
					hostbench::keep(__crc32c_le(~0U, data->data(), kLen));
			},
			[data](size_t n) {
				auto fn = hostbench::opaque(&plain_crc32c);
				for (size_t i = 0; i < n; i++)
					hostbench::keep(fn(~0U, data->data(), kLen));
			}});
}
