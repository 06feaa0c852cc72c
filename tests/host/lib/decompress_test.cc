// The start-up decompressors on real data: every method's stream as the
// host's own tool writes it, decoded through both interfaces (whole buffers;
// fill and flush) to the exact input, with the position the unpacker
// resumes from; then each method's failure cases.
#include <tarel/decompress/generic.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "decompress_harness.h"

using namespace dz;

namespace {

struct Method {
	const char *label;
	const char *cmd;		/* compresses ./in to standard output */
	decompress_fn *fn;
	const char *name;		/* decompress_method's name for it */
	size_t piece;			/* the largest piece handed to flush */
	bool exact_pieces;		/* every piece but the last is that large */
	bool fill_pos_total;		/* with fill, the position counts the whole input */
	size_t out_slack;		/* room the whole-buffer decoder may scribble on */
};

// Test names show the method's label.
void PrintTo(const Method &m, std::ostream *os)
{
	*os << m.label;
}

const Method methods[] = {
	{ "gzip", "gzip -c in", gunzip, "gzip", 0x8000, false, false, 0 },
	{ "bzip2", "bzip2 -c in", bunzip2, "bzip2", 4096, true, false, 0 },
	// The default dictionary (8 MiB) is the flush window.
	{ "lzma", "lzma -c in", unlzma, "lzma", 8 << 20, true, false, 0 },
	// A 4 KiB window wraps many times, and matches read across the wrap.
	{ "lzma_4k_window", "xz --format=lzma --lzma1=preset=6,dict=4KiB -c in", unlzma, "lzma",
	  4096, true, false, 0 },
	{ "xz_crc32", "xz --check=crc32 -c in", unxz, "xz", 4096, true, true, 0 },
	{ "xz_x86_crc64", "xz --x86 --lzma2 -c in", unxz, "xz", 4096, true, true, 0 },
	// The safe block decoder may use its whole 8 MiB of room per block.
	{ "lz4_legacy", "lz4 -l -q -c in", unlz4, "lz4", 8 << 20, true, true, 8 << 20 },
	{ "lzop", "lzop -c in", unlzo, "lzo", 256 << 10, true, true, 0 },
};

struct Input {
	const char *label;
	Bytes data;
};

const std::vector<Input> &inputs()
{
	static const std::vector<Input> all = {
		{ "empty", {} },
		{ "one byte", { 'x' } },
		{ "100 KiB of text", text(100 << 10) },
		{ "10 MiB of mixed data", mixed() },
		{ "a cpio archive", cpio_archive() },
	};
	return all;
}

class RoundTrip : public ::testing::TestWithParam<Method> {};

TEST_P(RoundTrip, HostToolOutputDecodesThroughBothInterfaces)
{
	const Method &m = GetParam();

	for (const Input &in : inputs()) {
		SCOPED_TRACE(in.label);
		Bytes comp = compress(m.cmd, in.data);
		ASSERT_GE(comp.size(), 2u);

		const char *name = nullptr;
		EXPECT_EQ(decompress_method(comp.data(), comp.size(), &name), m.fn);
		EXPECT_STREQ(name, m.name);

		// Whole input, whole output: the exact bytes, nothing written
		// past them, and the position at the end of the stream.
		size_t slack = m.out_slack ? m.out_slack : 4096;
		Outcome w = run_whole(m.fn, comp, in.data.size() + slack);
		EXPECT_EQ(w.ret, 0);
		EXPECT_TRUE(w.errors.empty()) << w.errors[0];
		EXPECT_EQ(w.pos, (long)comp.size());
		EXPECT_TRUE(std::equal(in.data.begin(), in.data.end(), w.out.begin()));
		if (!m.out_slack) {
			EXPECT_TRUE(std::all_of(w.out.begin() + in.data.size(), w.out.end(),
						[](unsigned char c) { return c == 0xa5; }))
				<< "written past the output";
		}
		EXPECT_EQ(w.live_objects, 0);
		EXPECT_EQ(w.live_vmalloc, 0);

		// fill gives what is asked; flush gets buffer-sized pieces.
		Outcome s = run_streamed(m.fn, comp);
		EXPECT_EQ(s.ret, 0);
		EXPECT_TRUE(s.errors.empty()) << s.errors[0];
		EXPECT_TRUE(s.out == in.data) << "streamed output differs";
		for (size_t i = 0; i < s.pieces.size(); i++) {
			EXPECT_LE(s.pieces[i], m.piece);
			if (m.exact_pieces && i + 1 < s.pieces.size()) {
				EXPECT_EQ(s.pieces[i], m.piece) << "piece " << i;
			}
		}
		if (m.fill_pos_total) {
			EXPECT_EQ(s.pos, (long)comp.size());
		}
		EXPECT_EQ(s.live_objects, 0);
		EXPECT_EQ(s.live_vmalloc, 0);
	}
}

INSTANTIATE_TEST_SUITE_P(Methods, RoundTrip, ::testing::ValuesIn(methods),
			 [](const auto &info) { return std::string(info.param.label); });

TEST(DecompressMethod, PicksByTheFirstTwoBytes)
{
	struct {
		Bytes in;
		decompress_fn *fn;
		const char *name;
	} cases[] = {
		{ bytes({ 0x1f }), nullptr, nullptr },	// one byte: nothing
		{ bytes({}), nullptr, nullptr },
		{ bytes({ 0x00, 0x00 }), nullptr, nullptr },	// no such method
		{ bytes({ 0x30, 0x37 }), nullptr, nullptr },
		{ bytes({ 0x1f, 0x8b }), gunzip, "gzip" },
		{ bytes({ 0x1f, 0x9e }), gunzip, "gzip" },
		{ bytes({ 'B', 'Z', 'h' }), bunzip2, "bzip2" },
		{ bytes({ 0x5d, 0x00 }), unlzma, "lzma" },
		{ bytes({ 0xfd, 0x37, 0x7a }), unxz, "xz" },
		{ bytes({ 0x89, 0x4c }), unlzo, "lzo" },
		{ bytes({ 0x02, 0x21 }), unlz4, "lz4" },
	};

	for (auto &c : cases) {
		const char *name = "unset";

		EXPECT_EQ(decompress_method(c.in.data(), c.in.size(), &name), c.fn);
		EXPECT_STREQ(name, c.name);
		// The name pointer is optional.
		EXPECT_EQ(decompress_method(c.in.data(), c.in.size(), nullptr), c.fn);
	}
}

// The gzip header: the fixed part must come whole, only the file-name flag
// is followed.
TEST(Gunzip, HeaderFailures)
{
	Bytes named = bytes({ 0x1f, 0x8b, 0x08, 0x08, 0, 0, 0, 0, 0, 3 });
	for (char c : std::string("a-name-without-its-end"))
		named.push_back(c);

	struct {
		const char *what;
		Bytes in;
		const char *msg;
	} cases[] = {
		{ "old packed magic", bytes({ 0x1f, 0x9e, 0x08, 0, 0, 0, 0, 0, 0, 3, 1, 2 }),
		  "Not a gzip file" },
		{ "method not deflate", bytes({ 0x1f, 0x8b, 0x07, 0, 0, 0, 0, 0, 0, 3, 1, 2 }),
		  "Not a gzip file" },
		{ "header cut short", bytes({ 0x1f, 0x8b, 0x08, 0, 0, 0, 0, 0, 0 }), "Not a gzip file" },
		{ "file name running to the end", named, "header error" },
		{ "deflate data corrupt", bytes({ 0x1f, 0x8b, 0x08, 0, 0, 0, 0, 0, 0, 3, 0xff, 0xff }),
		  "uncompression error" },
	};

	for (auto &c : cases) {
		SCOPED_TRACE(c.what);
		Outcome r = run_whole(gunzip, c.in);
		EXPECT_NE(r.ret, 0);
		ASSERT_EQ(r.errors.size(), 1u);
		EXPECT_EQ(r.errors[0], c.msg);
		EXPECT_EQ(r.live_objects, 0);
	}
	EXPECT_EQ(run_whole(gunzip, cases[0].in).pos, 0);
}

// The trailer is not read: a member cut inside it still decodes, and a
// corrupt CRC passes (the deflate data itself is what fails on damage).
TEST(Gunzip, TrailerIsNotChecked)
{
	Bytes data = text(5000);
	Bytes comp = compress("gzip -n -c in", data);

	for (size_t cut : { (size_t)0, (size_t)3, (size_t)8 }) {
		Bytes in(comp.begin(), comp.end() - cut);
		Outcome r = run_whole(gunzip, in);
		EXPECT_EQ(r.ret, 0) << "cut " << cut;
		EXPECT_TRUE(r.out == data);
		EXPECT_EQ(r.pos, (long)comp.size());
	}
	comp[comp.size() - 5] ^= 0xff;	// the CRC
	EXPECT_EQ(run_whole(gunzip, comp).ret, 0);
}

TEST(Unlz4, ZeroPaddingEndsTheStream)
{
	Bytes data = text(30000);
	Bytes comp = compress("lz4 -l -q -c in", data);
	Bytes padded = comp;
	padded.resize(comp.size() + 512, 0);

	Outcome r = run_whole(unlz4, padded);
	EXPECT_EQ(r.ret, 0);
	EXPECT_TRUE(r.errors.empty());
	EXPECT_TRUE(r.out == data);
	EXPECT_EQ(r.pos, (long)comp.size());

	// A repeated magic between blocks (two frames back to back) is skipped.
	Bytes twice = comp;
	twice.insert(twice.end(), comp.begin(), comp.end());
	r = run_whole(unlz4, twice);
	EXPECT_EQ(r.ret, 0);
	EXPECT_EQ(r.out.size(), 2 * data.size());
	EXPECT_EQ(r.pos, (long)twice.size());
}

TEST(Unlz4, Failures)
{
	Bytes comp = compress("lz4 -l -q -c in", text(3000));
	Bytes bad_magic = comp;
	bad_magic[0] ^= 1;
	Bytes long_block = comp;	// the block's length runs past the input
	long_block[4] += 1;
	Bytes corrupt = comp;		// the block's first token claims a long match
	corrupt[8] = 0x0f;
	corrupt[9] = 0xff;
	corrupt[10] = 0xff;

	struct {
		const char *what;
		Bytes in;
		const char *msg;
	} cases[] = {
		{ "wrong magic", bad_magic, "invalid header" },
		{ "block longer than the input", long_block, "data corrupted" },
		{ "shorter than a magic", bytes({ 0x02, 0x21 }), "data corrupted" },
		{ "corrupt block", corrupt, "Decoding failed" },
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.what);
		Outcome r = run_whole(unlz4, c.in);
		EXPECT_NE(r.ret, 0);
		ASSERT_EQ(r.errors.size(), 1u);
		EXPECT_EQ(r.errors[0], c.msg);
		EXPECT_EQ(r.live_vmalloc, 0);
	}

	// With fill: a block cut short, a piece of a length word.
	for (size_t keep : { comp.size() - 2, (size_t)6 }) {
		Outcome r = run_streamed(unlz4, Bytes(comp.begin(), comp.begin() + keep));
		EXPECT_NE(r.ret, 0) << keep;
		ASSERT_EQ(r.errors.size(), 1u);
		EXPECT_EQ(r.errors[0], "data corrupted");
	}

	// The interface's misuses.
	Outcome r;
	g_run = &r;
	unsigned char buf[16] = {};
	EXPECT_EQ(unlz4(comp.data(), comp.size(), fill_fn, flush_fn, nullptr, nullptr, error_fn),
		  -1);
	EXPECT_EQ(unlz4(nullptr, 0, nullptr, flush_fn, nullptr, nullptr, error_fn), -1);
	EXPECT_EQ(unlz4(comp.data(), comp.size(), nullptr, nullptr, nullptr, nullptr, error_fn), -1);
	EXPECT_EQ(unlz4(buf, 0, nullptr, nullptr, buf, nullptr, error_fn), -1);
	g_run = nullptr;
	std::vector<std::string> want = {
		"Both input pointer and fill function provided,",
		"NULL input pointer and missing fill function",
		"NULL output pointer and no flush function provided",
		"data corrupted",
	};
	EXPECT_EQ(r.errors, want);
	EXPECT_EQ(tarel_host_vmalloc_live(), 0u);
}

// lzop stores a block it cannot shrink: both lengths equal, copied as is.
TEST(Unlzo, StoredBlockIsCopied)
{
	Bytes data = random_bytes(3000, 42);
	Bytes comp = compress("lzop -c in", data);

	// The block is the data itself, just before the 4-byte end marker.
	ASSERT_GT(comp.size(), data.size() + 4);
	EXPECT_TRUE(std::equal(data.begin(), data.end(), comp.end() - 4 - data.size()));

	Outcome r = run_whole(unlzo, comp);
	EXPECT_EQ(r.ret, 0);
	EXPECT_TRUE(r.out == data);
	EXPECT_EQ(r.pos, (long)comp.size());
}

TEST(Unlzo, Failures)
{
	Bytes data = text(3000);
	Bytes comp = compress("lzop -c in", data);
	Bytes stored = compress("lzop -c in", random_bytes(100, 1));
	// The first block's lengths follow the header, which ends at the
	// first block: find it from the end of the stored stream, whose
	// layout is header, 12 bytes, 100 bytes, 4-byte end.
	size_t hdr = stored.size() - 4 - 100 - 12;
	size_t chdr = hdr;	// same name and options, so the same header length

	auto set_be32 = [](Bytes &b, size_t at, uint32_t v) {
		b[at] = v >> 24;
		b[at + 1] = v >> 16;
		b[at + 2] = v >> 8;
		b[at + 3] = v;
	};

	Bytes big = comp;
	set_be32(big, chdr, (256 << 10) + 1);
	Bytes zero_src = comp;
	set_be32(zero_src, chdr + 4, 0);
	Bytes src_over_dst = stored;
	set_be32(src_over_dst, hdr + 4, 101);
	Bytes cut(comp.begin(), comp.end() - 100);
	Bytes violation = comp;
	for (size_t i = chdr + 12; i < chdr + 40; i++)
		violation[i] = 0xff;
	Bytes bad_magic = comp;
	bad_magic[1] = 'X';

	struct {
		const char *what;
		Bytes in;
		const char *msg;
	} cases[] = {
		{ "block longer than 256 KiB", big, "dest len longer than block size" },
		{ "compressed length 0", zero_src, "file corrupted" },
		{ "compressed longer than uncompressed", src_over_dst, "file corrupted" },
		{ "cut inside a block", cut, "file corrupted" },
		{ "corrupt compressed data", violation, "Compressed data violation" },
		{ "wrong magic", bad_magic, "invalid header" },
		{ "header cut short", Bytes(comp.begin(), comp.begin() + 20), "invalid header" },
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.what);
		Outcome r = run_whole(unlzo, c.in);
		EXPECT_NE(r.ret, 0);
		ASSERT_EQ(r.errors.size(), 1u);
		EXPECT_EQ(r.errors[0], c.msg);
		EXPECT_EQ(r.live_objects, 0);
		r = run_streamed(unlzo, c.in);
		EXPECT_NE(r.ret, 0);
		ASSERT_EQ(r.errors.size(), 1u);
		EXPECT_EQ(r.errors[0], c.msg);
		EXPECT_EQ(r.live_objects, 0);
	}

	// A refused write fails without a message of its own.
	g_flush_limit = 10;
	Outcome r = run_whole(unlzo, comp);
	g_flush_limit = -1;
	EXPECT_EQ(r.ret, -1);
	EXPECT_TRUE(r.errors.empty());
}

TEST(Unxz, SettingsThisDecoderDoesNotSupport)
{
	const char *unsupported = "Input was encoded with settings that are not supported by this XZ decoder";
	Bytes data = text(20000);

	struct {
		const char *cmd;
		const char *msg;
	} cases[] = {
		{ "xz --check=sha256 -c in", unsupported },
		{ "xz --delta --lzma2 -c in", unsupported },
		{ "xz --arm --lzma2 -c in", unsupported },
		{ "xz --check=none -c in", nullptr },
		{ "xz --check=crc64 -c in", nullptr },
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.cmd);
		Bytes comp = compress(c.cmd, data);
		for (Outcome r : { run_whole(unxz, comp, data.size() + 64), run_streamed(unxz, comp) }) {
			if (c.msg) {
				EXPECT_EQ(r.ret, -1);
				ASSERT_EQ(r.errors.size(), 1u);
				EXPECT_EQ(r.errors[0], c.msg);
			} else {
				EXPECT_EQ(r.ret, 0);
				EXPECT_TRUE(std::equal(data.begin(), data.end(), r.out.begin()));
			}
			EXPECT_EQ(r.live_objects, 0);
		}
	}
}

TEST(Unxz, CorruptAndForeignData)
{
	Bytes data = text(20000);
	Bytes comp = compress("xz -c in", data);
	Bytes flipped = comp;
	flipped[comp.size() / 2] ^= 0x10;
	Bytes cut(comp.begin(), comp.end() - 30);
	Bytes foreign = bytes({ 0xfd, 0x37, 'n', 'o', 't', ' ', 'x', 'z', 0, 0, 0, 0, 0, 0 });

	struct {
		const char *what;
		Bytes in;
		const char *msg;
	} cases[] = {
		{ "a flipped bit", flipped, "XZ-compressed data is corrupt" },
		{ "cut short", cut, "XZ-compressed data is corrupt" },
		{ "not xz", foreign, "Input is not in the XZ format (wrong magic bytes)" },
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.what);
		for (Outcome r : { run_whole(unxz, c.in, data.size() + 64), run_whole(unxz, c.in),
			       run_streamed(unxz, c.in) }) {
			EXPECT_EQ(r.ret, -1);
			ASSERT_EQ(r.errors.size(), 1u);
			EXPECT_EQ(r.errors[0], c.msg);
			EXPECT_EQ(r.live_objects, 0);
		}
	}

	// What follows the stream (here padding) is not consumed.
	Bytes padded = comp;
	padded.resize(comp.size() + 8, 0);
	Outcome r = run_whole(unxz, padded, data.size() + 64);
	EXPECT_EQ(r.ret, 0);
	EXPECT_EQ(r.pos, (long)comp.size());
}

/* A range encoder whose every decision has the model's starting
 * probability: enough to write the first symbols of a crafted stream. */
struct EvenRangeEncoder {
	uint64_t low = 0;
	uint32_t range = 0xffffffff;
	uint8_t cache = 0;
	uint64_t cache_size = 1;
	Bytes out;

	void shift_low()
	{
		if ((uint32_t)low < 0xff000000u || (low >> 32)) {
			uint8_t carry = low >> 32;
			uint8_t temp = cache;
			do {
				out.push_back(temp + carry);
				temp = 0xff;
			} while (--cache_size);
			cache = (uint8_t)(low >> 24);
		}
		cache_size++;
		low = (low & 0x00ffffff) << 8;
	}
	void bit(int b)
	{
		uint32_t bound = (range >> 11) * 1024;
		if (!b) {
			range = bound;
		} else {
			low += bound;
			range -= bound;
		}
		while (range < (1u << 24)) {
			range <<= 8;
			shift_low();
		}
	}
	void bits(int n, uint32_t v)
	{
		while (n--)
			bit((v >> n) & 1);
	}
	Bytes finish()
	{
		for (int i = 0; i < 5; i++)
			shift_low();
		return out;
	}
};

Bytes lzma_header(uint8_t props, uint32_t dict, uint64_t size)
{
	Bytes h = { props };
	for (int i = 0; i < 4; i++)
		h.push_back(dict >> (8 * i));
	for (int i = 0; i < 8; i++)
		h.push_back(size >> (8 * i));
	return h;
}

TEST(Unlzma, HeaderSizesAndDistances)
{
	Bytes data = text(20000);
	Bytes comp = compress("lzma -c in", data);

	auto with_header = [&](uint8_t props, uint32_t dict, uint64_t size) {
		Bytes b = lzma_header(props, dict, size);
		b.insert(b.end(), comp.begin() + 13, comp.end());
		return b;
	};
	auto set_size = [&](uint64_t size) {
		return with_header(comp[0], comp[1] | comp[2] << 8 | comp[3] << 16 | (uint32_t)comp[4] << 24,
				   size);
	};

	// The tool writes an unknown size and an end marker.
	EXPECT_EQ(Bytes(comp.begin() + 5, comp.begin() + 13), Bytes(8, 0xff));

	// Known exactly: decoding stops there, before the end marker.
	Bytes exact = set_size(data.size());
	Outcome r = run_whole(unlzma, exact, data.size() + 16);
	EXPECT_EQ(r.ret, 0);
	EXPECT_TRUE(std::equal(data.begin(), data.end(), r.out.begin()));
	EXPECT_LT(r.pos, (long)exact.size());
	r = run_streamed(unlzma, exact);
	EXPECT_EQ(r.ret, 0);
	EXPECT_TRUE(r.out == data);

	// Larger than the data: the end marker stops it.
	r = run_streamed(unlzma, set_size(data.size() + 1000));
	EXPECT_EQ(r.ret, 0);
	EXPECT_TRUE(r.out == data);

	// A shorter size cuts the output there.
	r = run_streamed(unlzma, set_size(1234));
	EXPECT_EQ(r.ret, 0);
	EXPECT_TRUE(r.out == Bytes(data.begin(), data.begin() + 1234));

	// Properties: 224 is the largest valid byte.
	r = run_whole(unlzma, with_header(225, 1 << 16, ~0ULL));
	EXPECT_EQ(r.ret, -1);
	EXPECT_EQ(r.errors, std::vector<std::string>{ "bad header" });

	// A dictionary size of 0 works as 1: with flush, a one-byte window.
	Bytes one = compress("lzma -c in", bytes({ 'Q' }));
	Bytes one_dict0 = one;
	for (int i = 1; i < 5; i++)
		one_dict0[i] = 0;
	r = run_streamed(unlzma, one_dict0);
	EXPECT_EQ(r.ret, 0);
	EXPECT_EQ(r.out, bytes({ 'Q' }));
	EXPECT_EQ(r.pieces, std::vector<size_t>{ 1 });

	// Cut short: the input runs out.
	for (size_t keep : { (size_t)5, (size_t)13, comp.size() / 2, comp.size() - 1 }) {
		SCOPED_TRACE(keep);
		for (Outcome c : { run_whole(unlzma, Bytes(comp.begin(), comp.begin() + keep), data.size()),
			       run_streamed(unlzma, Bytes(comp.begin(), comp.begin() + keep)) }) {
			EXPECT_EQ(c.ret, -1);
			ASSERT_GE(c.errors.size(), 1u);
			EXPECT_EQ(c.errors[0], "unexpected EOF");
			EXPECT_EQ(c.live_objects, 0);
			EXPECT_EQ(c.live_vmalloc, 0);
		}
	}
}

// The reported position is the end of the stream, where the unpacker
// resumes: also when the encoder's last renormalisation wrote one byte more
// than the last decision needs.
TEST(Unlzma, PositionIsTheStreamsEnd)
{
	for (unsigned n = 0; n < 48; n++) {
		Bytes data = text(100 + 37 * n, n);
		Bytes comp = compress(n % 2 ? "lzma -c in" : "xz --format=lzma -1 -c in", data);
		Bytes padded = comp;
		padded.resize(comp.size() + 4, 0);
		Outcome r = run_whole(unlzma, padded, data.size() + 16);
		EXPECT_EQ(r.ret, 0) << n;
		EXPECT_EQ(r.pos, (long)comp.size()) << n;
	}
}

// A first symbol that is a match reaches before the start of the output;
// so does a repeat of the starting distance.
TEST(Unlzma, DistanceBeforeTheStartIsCorrupt)
{
	EvenRangeEncoder match;
	match.bit(1);		// is-match
	match.bit(0);		// not a repeat
	match.bit(0);		// length choice: low
	match.bits(3, 0);	// length 2
	match.bits(6, 0);	// position slot 0: distance 1
	EvenRangeEncoder rep;
	rep.bit(1);		// is-match
	rep.bit(1);		// a repeat
	rep.bit(0);		// of rep0
	rep.bit(0);		// one byte

	for (EvenRangeEncoder *e : { &match, &rep }) {
		Bytes s = lzma_header(0x5d, 1 << 16, 100);
		Bytes body = e->finish();
		s.insert(s.end(), body.begin(), body.end());
		s.resize(s.size() + 16, 0);
		for (Outcome r : { run_whole(unlzma, s, 200), run_streamed(unlzma, s) }) {
			EXPECT_EQ(r.ret, -1);
			EXPECT_EQ(r.errors, std::vector<std::string>{ "LZMA data is corrupt" });
			EXPECT_EQ(r.live_vmalloc, 0);
			// Nothing was read from before the area.
			EXPECT_TRUE(r.out.empty() || r.out[0] == 0xa5);
		}
	}
}

TEST(Bunzip2, Failures)
{
	Bytes data = text(20000);
	Bytes comp = compress("bzip2 -c in", data);

	// Offsets: "BZh9" (4), block magic (6), block CRC (4), then the
	// randomised bit.
	Bytes crc = comp;
	crc[11] ^= 0x01;
	Bytes randomised = comp;
	randomised[14] |= 0x80;
	Bytes level0 = comp;
	level0[3] = '0';
	Bytes bad_block = comp;
	bad_block[4] = 0x99;
	Bytes cut(comp.begin(), comp.begin() + comp.size() / 2);
	Bytes header_cut(comp.begin(), comp.begin() + 2);
	Bytes flipped = comp;
	flipped[comp.size() / 2] ^= 0x04;

	struct {
		const char *what;
		Bytes in;
		int ret;
		const char *msg;
	} cases[] = {
		{ "block CRC flipped", crc, -1, "Data integrity error when decompressing." },
		{ "stream cut in a block", cut, -3, nullptr },
		{ "header cut", header_cut, -3, nullptr },
		{ "level 0", level0, -2, nullptr },
		{ "not a block marker", bad_block, -2, nullptr },
		{ "randomised block", randomised, -7, nullptr },
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.what);
		for (Outcome r : { run_whole(bunzip2, c.in, data.size()), run_whole(bunzip2, c.in),
			       run_streamed(bunzip2, c.in) }) {
			EXPECT_EQ(r.ret, c.ret);
			if (c.msg)
				EXPECT_EQ(r.errors, std::vector<std::string>{ c.msg });
			else
				EXPECT_TRUE(r.errors.empty()) << r.errors[0];
			EXPECT_EQ(r.live_objects, 0);
			EXPECT_EQ(r.live_vmalloc, 0);
		}
	}

	// Damage inside the data: the block's CRC catches what the coding
	// does not.
	Outcome r = run_whole(bunzip2, flipped);
	EXPECT_NE(r.ret, 0);
	EXPECT_NE(r.out, data);

	// A refused write.
	g_flush_limit = 100;
	r = run_whole(bunzip2, comp);
	g_flush_limit = -1;
	EXPECT_EQ(r.ret, -4);
	EXPECT_EQ(r.errors, std::vector<std::string>{ "Compressed file ends unexpectedly" });
}

TEST(Bunzip2, BlockSizesRunsAndEmptyStreams)
{
	// A level-9 block of 150,000 bytes declared as level 1 does not fit.
	Bytes big = text(150000);
	Bytes comp = compress("bzip2 -9 -c in", big);
	comp[3] = '1';
	Outcome r = run_whole(bunzip2, comp);
	EXPECT_EQ(r.ret, -5);
	EXPECT_TRUE(r.errors.empty());

	// Four equal bytes are followed by a count of 0 more.
	for (Bytes b : { Bytes(4, 'A'), Bytes(5, 'A'), Bytes(260, 'A'), bytes({ 'A', 'A', 'A', 'A', 'B' }) }) {
		r = run_streamed(bunzip2, compress("bzip2 -c in", b));
		EXPECT_EQ(r.ret, 0);
		EXPECT_EQ(r.out, b);
	}

	// An empty stream: its combined CRC is not compared.
	Bytes empty = compress("bzip2 -c in", {});
	ASSERT_EQ(empty.size(), 14u);
	empty[13] ^= 0x5a;
	r = run_whole(bunzip2, empty);
	EXPECT_EQ(r.ret, 0);
	EXPECT_TRUE(r.out.empty());
	EXPECT_EQ(r.pos, 14);
}

// Every wrapper frees what it took when an allocation fails part-way, and
// reports the failure.
TEST(Decompressors, AllocationFailuresUnwind)
{
	Bytes data = text(4000);

	for (const Method &m : methods) {
		SCOPED_TRACE(m.label);
		Bytes comp = compress(m.cmd, data);
		for (long n = 0; n < 40; n++) {
			tarel_host_slab_fail_after = n;
			Outcome w = run_whole(m.fn, comp, data.size() + (m.out_slack ? m.out_slack : 64));
			Outcome s = run_streamed(m.fn, comp);
			tarel_host_slab_fail_after = -1;
			for (Outcome *r : { &w, &s }) {
				EXPECT_EQ(r->live_objects, 0) << n;
				EXPECT_EQ(r->live_vmalloc, 0) << n;
				if (r->ret)
					EXPECT_FALSE(r->errors.empty() && m.fn != bunzip2) << n;
				else
					EXPECT_TRUE(std::equal(data.begin(), data.end(), r->out.begin()));
			}
		}
	}
}

} // namespace
