/* Block copy and fill, every body the image can select, against the C
 * library's; string length and bounded copy. */
#include "hostbench.h"
#include "khost.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <sys/types.h>

extern "C" {
void *memcpy_orig(void *to, const void *from, size_t len);
void *memcpy_rep_good(void *to, const void *from, size_t len);
void *memcpy_erms(void *to, const void *from, size_t len);
void *memset_orig(void *s, int c, size_t n);
void *memset_rep_good(void *s, int c, size_t n);
void *memset_erms(void *s, int c, size_t n);
void *memmove_orig(void *dest, const void *src, size_t count);
void *memmove_erms(void *dest, const void *src, size_t count);
ssize_t strscpy(char *dest, const char *src, size_t count);
}

namespace {

using copy_fn = void *(*)(void *, const void *, size_t);
using fill_fn = void *(*)(void *, int, size_t);

constexpr size_t kSizes[] = {8, 64, 256, 4096, 65536};
/* How far memmove's destination lies below (forward) or above (backward)
 * its source: the two overlap for every size above it. */
constexpr size_t kShift = 16;

alignas(4096) unsigned char src_buf[65536 + 64];
alignas(4096) unsigned char dst_buf[65536 + 64];
alignas(4096) char str_buf[4096 + 64];

template <typename F> hostbench::Ops copies(F fn, void *dst, const void *src, size_t len)
{
	return [=](size_t n) {
		F f = hostbench::opaque(fn);
		for (size_t i = 0; i < n; i++) {
			f(dst, src, len);
			benchmark::ClobberMemory();
		}
	};
}

hostbench::Ops fills(fill_fn fn, void *dst, size_t len)
{
	return [=](size_t n) {
		fill_fn f = hostbench::opaque(fn);
		for (size_t i = 0; i < n; i++) {
			f(dst, 0x5a, len);
			benchmark::ClobberMemory();
		}
	};
}

std::string sized(const std::string &name, size_t len)
{
	return name + "/" + std::to_string(len);
}

/* What a bounded copy costs with the C library: it has no strscpy or
 * strlcpy, so measure the length within the bound, then copy. */
ssize_t libc_strscpy(char *dest, const char *src, size_t count)
{
	size_t len = strnlen(src, count);
	if (len == count) {
		memcpy(dest, src, count - 1);
		dest[count - 1] = '\0';
		return -7; /* -E2BIG */
	}
	memcpy(dest, src, len + 1);
	return len;
}

} // namespace

HOST_BENCH(copy_rows)
{
	const struct {
		const char *name;
		copy_fn fn;
	} bodies[] = {{"memcpy_orig", memcpy_orig}, {"memcpy_rep_good", memcpy_rep_good},
		      {"memcpy_erms", memcpy_erms}};
	memset(src_buf, 0xa5, sizeof(src_buf));
	for (const auto &body : bodies)
		for (size_t len : kSizes)
			hostbench::add({sized(body.name, len), "memcpy", copies(body.fn, dst_buf, src_buf, len),
					copies<copy_fn>(memcpy, dst_buf, src_buf, len)});
}

HOST_BENCH(move_rows)
{
	const struct {
		const char *name;
		copy_fn fn;
	} bodies[] = {{"memmove_orig", memmove_orig}, {"memmove_erms", memmove_erms}};
	for (const auto &body : bodies)
		for (size_t len : kSizes) {
			unsigned char *src = src_buf + kShift;
			hostbench::add({sized(std::string(body.name) + "/fwd", len), "memmove",
					copies(body.fn, src - kShift, src, len),
					copies<copy_fn>(memmove, src - kShift, src, len)});
			hostbench::add({sized(std::string(body.name) + "/bwd", len), "memmove",
					copies(body.fn, src + kShift, src, len),
					copies<copy_fn>(memmove, src + kShift, src, len)});
		}
}

HOST_BENCH(fill_rows)
{
	const struct {
		const char *name;
		fill_fn fn;
	} bodies[] = {{"memset_orig", memset_orig}, {"memset_rep_good", memset_rep_good},
		      {"memset_erms", memset_erms}};
	for (const auto &body : bodies)
		for (size_t len : kSizes)
			hostbench::add({sized(body.name, len), "memset", fills(body.fn, dst_buf, len),
					fills(memset, dst_buf, len)});
}

HOST_BENCH(string_rows)
{
	using len_fn = size_t (*)(const char *);
	using scpy_fn = ssize_t (*)(char *, const char *, size_t);

	for (size_t len : {8, 64, 256, 4096}) {
		auto lengths = [len](len_fn fn) -> hostbench::Ops {
			return [=](size_t n) {
				memset(str_buf, 'x', len);
				str_buf[len] = '\0';
				len_fn f = hostbench::opaque(fn);
				for (size_t i = 0; i < n; i++)
					hostbench::keep(f(str_buf));
			};
		};
		hostbench::add({sized("strlen", len), "strlen", lengths(k_strlen), lengths(strlen)});

		/* The whole string fits the destination. */
		auto copies = [len](scpy_fn fn) -> hostbench::Ops {
			return [=](size_t n) {
				memset(str_buf, 'x', len);
				str_buf[len] = '\0';
				scpy_fn f = hostbench::opaque(fn);
				for (size_t i = 0; i < n; i++) {
					hostbench::keep(f((char *)dst_buf, str_buf, len + 1));
					benchmark::ClobberMemory();
				}
			};
		};
		hostbench::add({sized("strscpy", len), "strnlen+memcpy", copies(strscpy), copies(libc_strscpy)});
	}
}
