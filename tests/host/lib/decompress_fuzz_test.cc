// Truncated and corrupted streams of every method, under AddressSanitizer
// and UBSan: every truncation length of a small stream and random byte
// flips, input whole and output through flush (the whole-buffer output has
// no limit, so a corrupt stream may rightly write past any fixed area).
// Each run must end cleanly: an error, or success where the format allows
// it; never a read outside the input, a write outside a buffer or a leak.
#include <tarel/decompress/generic.h>

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "decompress_harness.h"

using namespace dz;

namespace {

enum Check {
	CHECKED,	// a flip that changes the output is always caught
	UNCHECKED,	// flips may change the output undetected
};

struct Method {
	const char *label;
	const char *cmd;
	decompress_fn *fn;
	Check check;
	// Truncations that may succeed: those keeping at least this many
	// bytes less than the whole stream ...
	size_t ok_cut_from_end;
	// ... and, from the front, those keeping between these many bytes
	// (a stream cut between blocks), with no output.
	size_t ok_keep_lo, ok_keep_hi;
	// Bytes at the front not flipped at random (covered by the header
	// tables): the LZMA header's sizes would ask for up to 4 GiB.
	size_t flip_from;
};

// Test names show the method's label.
void PrintTo(const Method &m, std::ostream *os)
{
	*os << m.label;
}

const Method methods[] = {
	// The trailer (8 bytes) is not read.
	{ "gzip", "gzip -c in", gunzip, UNCHECKED, 8, 0, 0, 0 },
	{ "bzip2", "bzip2 -c in", bunzip2, CHECKED, 0, 0, 0, 0 },
	{ "lzma", "xz --format=lzma --lzma1=preset=6,dict=4KiB -c in", unlzma, UNCHECKED, 0, 0, 0,
	  13 },
	{ "xz", "xz --check=crc32 -c in", unxz, CHECKED, 0, 0, 0, 0 },
	{ "xz_x86", "xz --x86 --lzma2 -c in", unxz, CHECKED, 0, 0, 0, 0 },
	// After the magic, fewer than 4 bytes end the stream.
	{ "lz4", "lz4 -l -q -c in", unlz4, UNCHECKED, 0, 4, 8, 0 },
	{ "lzop", "lzop -c in", unlzo, UNCHECKED, 0, 0, 0, 0 },
};

Bytes sample()
{
	Bytes b = text(500, 3);
	Bytes r = random_bytes(120, 5);

	b.insert(b.begin() + 200, r.begin(), r.end());
	b.insert(b.end(), 64, 'z');
	return b;
}

class Fuzz : public ::testing::TestWithParam<Method> {
protected:
	void SetUp() override
	{
		// Corrupt sizes may ask for absurd amounts: they fail as the
		// kernel's allocator would.
		tarel_host_slab_fail_above = 64 << 20;
	}
	void TearDown() override { tarel_host_slab_fail_above = ~(size_t)0; }
};

TEST_P(Fuzz, EveryTruncation)
{
	const Method &m = GetParam();
	Bytes data = sample();
	Bytes comp = compress(m.cmd, data);
	ASSERT_GT(comp.size(), 16u);

	for (size_t keep = 0; keep < comp.size(); keep++) {
		SCOPED_TRACE(keep);
		Outcome r = run_whole(m.fn, Bytes(comp.begin(), comp.begin() + keep));
		EXPECT_EQ(r.live_objects, 0);
		EXPECT_EQ(r.live_vmalloc, 0);
		if (r.ret != 0) {
			EXPECT_FALSE(r.errors.empty() && m.fn != bunzip2) << "a failure without a message";
			continue;
		}
		if (keep + m.ok_cut_from_end >= comp.size())
			EXPECT_EQ(r.out, data);
		else if (keep >= m.ok_keep_lo && keep < m.ok_keep_hi)
			EXPECT_TRUE(r.out.empty());
		else
			ADD_FAILURE() << "a stream cut short decoded successfully";
	}
}

TEST_P(Fuzz, RandomByteFlips)
{
	const Method &m = GetParam();
	Bytes data = sample();
	Bytes comp = compress(m.cmd, data);
	std::mt19937 rng(1234);

	for (int i = 0; i < 400; i++) {
		Bytes bad = comp;
		size_t at = m.flip_from + rng() % (comp.size() - m.flip_from);
		int flips = 1 + rng() % 3;

		for (int f = 0; f < flips; f++) {
			bad[at] ^= 1 + rng() % 255;
			at = m.flip_from + rng() % (comp.size() - m.flip_from);
		}
		SCOPED_TRACE(i);
		Outcome r = run_whole(m.fn, bad);
		EXPECT_EQ(r.live_objects, 0);
		EXPECT_EQ(r.live_vmalloc, 0);
		if (r.ret) {
			EXPECT_FALSE(r.errors.empty() && m.fn != bunzip2);
		} else if (m.check == CHECKED) {
			EXPECT_EQ(r.out, data) << "a changed output passed the checks";
		}
	}
}

INSTANTIATE_TEST_SUITE_P(Methods, Fuzz, ::testing::ValuesIn(methods),
			 [](const auto &info) { return std::string(info.param.label); });

} // namespace
