/* The log buffer: record layout, space accounting, wrap-around, dropping
 * and truncation; the buffer-size option; and the two text forms of a
 * record. */
#include <gtest/gtest.h>
#include <string.h>

#include "printk_host.h"

namespace {

/* A log of a few hundred bytes, so wrap-around and dropping are easy to
 * reach. */
class LogBuffer : public ::testing::Test {
protected:
	alignas(8) char buf[256];

	void SetUp() override
	{
		memset(buf, 0x5a, sizeof(buf));
		use_log_buffer(buf, sizeof(buf));
		tarel_host_clock_ns = 777;
	}

	u32 store(const std::string &text, int level = 6, int flags = LOG_NEWLINE,
		  const std::string &dict = "", u64 ts = 1000)
	{
		return log_store(0, level, (enum log_flags)flags, ts, dict.data(), dict.size(),
				 text.data(), text.size());
	}
};

TEST_F(LogBuffer, RecordLayoutIsThePublishedFormat)
{
	ASSERT_EQ(store("abcde", 0x0b, 0xff, std::string("K=v", 3), 0), 5u);
	const struct printk_log *m = (const struct printk_log *)buf;

	EXPECT_EQ(m->len, 24u) << "16 + 5 + 3 = 24, already a multiple of 4";
	EXPECT_EQ(m->text_len, 5u);
	EXPECT_EQ(m->dict_len, 3u);
	EXPECT_EQ(m->level, 3u) << "level is masked to 3 bits";
	EXPECT_EQ(m->flags, 0x1fu) << "flags are masked to 5 bits";
	EXPECT_EQ(m->ts_nsec, 777u) << "a zero time stamp means the clock now";
	EXPECT_EQ((unsigned char)buf[15], (3u << 5) | 0x1f);
	EXPECT_EQ(std::string(buf + 16, 8), "abcdeK=v");
	EXPECT_EQ(log_next_idx, 24u);
	EXPECT_EQ(log_next_seq, 1u);

	/* Padding is zeroed. */
	ASSERT_EQ(store("x"), 1u);
	const struct printk_log *n = (const struct printk_log *)(buf + 24);
	EXPECT_EQ(n->len, 20u);
	EXPECT_EQ(std::string(buf + 24 + 17, 3), std::string(3, '\0'));
}

TEST_F(LogBuffer, SpaceAccountingKeepsRoomForAWrapMarker)
{
	struct {
		u32 first, next;
		bool empty;
		u32 size;
		bool fits;
		const char *what;
	} cases[] = {
		{ 0, 0, true, 240, true, "empty: free 256 = 240 + 16" },
		{ 0, 0, true, 241, false, "empty: one byte more" },
		{ 0, 100, false, 140, true, "tail 156 = 140 + 16" },
		{ 0, 100, false, 141, false, "tail too short, nothing before first" },
		{ 120, 200, false, 104, true, "head 120 beats tail 56: 104 + 16" },
		{ 120, 200, false, 105, false, "neither head nor tail" },
		{ 200, 40, false, 144, true, "wrapped: gap 160 = 144 + 16" },
		{ 200, 40, false, 145, false, "wrapped: gap one short" },
		{ 64, 64, true, 176, true, "empty in the middle: the tail counts" },
	};

	for (auto &c : cases) {
		log_first_idx = c.first;
		log_next_idx = c.next;
		EXPECT_EQ(logbuf_has_space(c.size, c.empty), c.fits) << c.what;
	}
}

TEST_F(LogBuffer, ExactFitKeepsOldRecordsOneByteMoreDropsTheOldest)
{
	/* Two records of 64 bytes: next_idx 128, free tail 128. */
	store(std::string(48, 'a'));
	store(std::string(48, 'b'));
	ASSERT_EQ(log_next_idx, 128u);

	/* 112 + 16 = 128: fits exactly, nothing dropped. */
	store(std::string(96, 'c'));
	EXPECT_EQ(log_first_seq, 0u);
	EXPECT_EQ(log_next_seq, 3u);
	EXPECT_EQ(log_next_idx, 240u);

	/* Any further record must drop the oldest first; 44 + 16 fits into
	 * the 64 bytes it frees at the start. */
	store(std::string(28, 'd')); /* 44 bytes */
	EXPECT_EQ(log_first_seq, 1u);
	auto r = log_records();
	ASSERT_EQ(r.size(), 3u);
	EXPECT_EQ(r[0].text, std::string(48, 'b'));
	EXPECT_EQ(r[2].text, std::string(28, 'd'));
	EXPECT_EQ(log_next_idx, 44u);
}

TEST_F(LogBuffer, WrapLeavesAZeroHeaderAndContinuesAtZero)
{
	store(std::string(84, 'a')); /* 100 bytes at 0 */
	store(std::string(84, 'b')); /* 100 bytes at 100 */
	ASSERT_EQ(log_next_idx, 200u);

	/* 60 bytes: 200 + 60 + 16 > 256, so a marker at 200, record at 0,
	 * after dropping the record that was there. */
	store(std::string(44, 'c'));
	EXPECT_EQ(std::string(buf + 200, 16), std::string(16, '\0'));
	EXPECT_EQ(log_next_idx, 60u);
	EXPECT_EQ(log_first_idx, 100u);
	EXPECT_EQ(log_first_seq, 1u);

	struct printk_log *at_marker = log_from_idx(200);
	EXPECT_EQ((char *)at_marker, buf) << "the marker leads to the record at 0";
	EXPECT_EQ(log_next(200), 60u) << "index behind the record at 0";
	EXPECT_EQ(log_next(100), 200u);

	auto r = log_records();
	ASSERT_EQ(r.size(), 2u);
	EXPECT_EQ(r[0].text, std::string(84, 'b'));
	EXPECT_EQ(r[1].text, std::string(44, 'c'));
}

TEST_F(LogBuffer, DroppingMovesClearSeqAlongNeverPast)
{
	store(std::string(84, 'a'));
	store(std::string(84, 'b'));
	clear_seq = 0;
	clear_idx = 0;
	store(std::string(44, 'c'));
	EXPECT_EQ(clear_seq, log_first_seq);
	EXPECT_EQ(clear_idx, log_first_idx);

	/* A clear mark ahead of the oldest record stays where it is. */
	clear_seq = 2;
	clear_idx = 0;
	store(std::string(4, 'd'));
	EXPECT_EQ(clear_seq, 2u);
}

TEST_F(LogBuffer, TooLargeRecordIsCutToAQuarterWithMarkerAndNoDictionary)
{
	store("old");
	u32 n = store(std::string(300, 'x'), 2, LOG_PREFIX | LOG_NEWLINE, "A=1");
	EXPECT_EQ(n, 64u + 11u);

	auto r = log_records();
	ASSERT_EQ(r.size(), 1u) << "the empty buffer was not enough: the old record went too";
	EXPECT_EQ(r[0].text, std::string(64, 'x') + "<truncated>");
	EXPECT_EQ(r[0].dict, "");
	EXPECT_EQ(r[0].flags, LOG_PREFIX | LOG_NEWLINE);
	EXPECT_EQ(r[0].level, 2);
}

TEST(LogBufferTiny, RecordThatDoesNotFitEvenCutIsDropped)
{
	alignas(8) char tiny[32];
	use_log_buffer(tiny, sizeof(tiny));

	/* 32 / 4 = 8 bytes of text + 11 + 16 = 35 -> 36, plus 16 > 32. */
	EXPECT_EQ(log_store(0, 6, LOG_NEWLINE, 1, nullptr, 0, "0123456789", 10), 0u);
	EXPECT_EQ(log_next_seq, 0u);
	EXPECT_EQ(log_next_idx, 0u);
}

TEST(LogBufferLarge, RecordBeyondTheLengthFieldIsCutNotWrapped)
{
	static char big[1 << 20] __attribute__((aligned(8)));
	use_log_buffer(big, sizeof(big));
	std::string text(65535, 't');
	std::string dict(1000, 'd');

	/* 16 + 65535 + 1000 does not fit the 16-bit record length. */
	u32 n = log_store(0, 6, LOG_NEWLINE, 1, dict.data(), dict.size(), text.data(), text.size());
	ASSERT_GT(n, 0u);
	auto r = log_records();
	ASSERT_EQ(r.size(), 1u);
	const struct printk_log *m = (const struct printk_log *)big;
	EXPECT_LE(m->len, 0xfffcu);
	EXPECT_EQ(m->len % 4, 0u);
	EXPECT_EQ(16u + m->text_len + m->dict_len, m->len - (m->len - 16 - m->text_len));
	EXPECT_EQ(r[0].dict, "");
	EXPECT_EQ(r[0].text.substr(r[0].text.size() - 11), "<truncated>");
	EXPECT_EQ(log_next_idx, m->len);
}

TEST(LogBufLen, OptionRoundsUpAndOnlyGrows)
{
	struct {
		u64 size;
		unsigned long want;
	} cases[] = {
		{ 3000, 0 },		/* 4096 < 131072: nothing */
		{ 131072, 0 },		/* equal: nothing */
		{ 200000, 262144 },
		{ 262144, 262144 },
		{ 3ULL << 31, 1UL << 31 }, /* capped at 2 GiB */
	};

	for (auto &c : cases) {
		log_buf_len = 131072;
		new_log_buf_len = 0;
		log_buf_len_update(c.size);
		EXPECT_EQ(new_log_buf_len, c.want) << c.size;
	}
	new_log_buf_len = 0;
}

/* ---- Rendering ------------------------------------------------------- */

class Render : public ::testing::Test {
protected:
	alignas(8) char buf[1024];
	alignas(8) char rec[512];

	void SetUp() override { printk_time = true; }
	void TearDown() override { printk_time = true; }

	const struct printk_log *make(int facility, int level, u64 ts, const std::string &text,
				      const std::string &dict = "", int flags = 0)
	{
		struct printk_log *m = (struct printk_log *)rec;

		memset(rec, 0, sizeof(rec));
		m->facility = facility;
		m->level = level;
		m->ts_nsec = ts;
		m->flags = flags;
		m->text_len = text.size();
		m->dict_len = dict.size();
		memcpy(rec + 16, text.data(), text.size());
		memcpy(rec + 16 + text.size(), dict.data(), dict.size());
		return m;
	}

	std::string text(const struct printk_log *m, bool syslog, size_t size = 1024)
	{
		size_t n = msg_print_text(m, syslog, buf, size);
		return std::string(buf, n);
	}
};

TEST_F(Render, NormalFormTable)
{
	struct {
		int facility, level;
		u64 ts;
		const char *text;
		bool syslog, time;
		const char *want;
	} cases[] = {
		{ 0, 6, 5500000000ULL, "ab", true, true, "<6>[    5.500000] ab\n" },
		{ 0, 6, 5500000000ULL, "ab", false, true, "[    5.500000] ab\n" },
		{ 1, 5, 0, "u", true, true, "<13>[    0.000000] u\n" },
		{ 23, 7, 0, "z", true, false, "<191>z\n" },
		{ 0, 4, 123456789012345ULL, "x", false, true, "[123456.789012] x\n" },
		{ 0, 3, 1000, "one\ntwo", true, false, "<3>one\n<3>two\n" },
		{ 0, 3, 2000000000ULL, "a\nb", false, true, "[    2.000000] a\n[    2.000000] b\n" },
		{ 0, 4, 0, "", false, false, "\n" },
		{ 0, 4, 0, "t", false, false, "t\n" },
	};

	for (auto &c : cases) {
		printk_time = c.time;
		const struct printk_log *m = make(c.facility, c.level, c.ts, c.text);
		std::string got = text(m, c.syslog);
		EXPECT_EQ(got, c.want);
		EXPECT_EQ(msg_print_text(m, c.syslog, nullptr, 0), got.size())
			<< "length without a buffer agrees: " << c.want;
	}
}

TEST_F(Render, BufferLimitsWriteWholeLinesOnly)
{
	printk_time = false;
	const struct printk_log *m = make(0, 6, 0, "abcd\nefgh");

	/* "<6>abcd\n" is 8 bytes and needs 8 < size. */
	EXPECT_EQ(text(m, true, 8), "") << "first line does not fit";
	EXPECT_EQ(text(m, true, 9), "<6>abcd\n");
	EXPECT_EQ(text(m, true, 16), "<6>abcd\n") << "second line needs one more byte";
	EXPECT_EQ(text(m, true, 17), "<6>abcd\n<6>efgh\n");
	EXPECT_EQ(text(m, true, 0), "");
}

TEST_F(Render, PrefixLengthWithoutFormatting)
{
	printk_time = false;
	struct {
		int facility, level;
		size_t len;
	} cases[] = {
		{ 0, 0, 3 }, { 1, 1, 3 }, { 1, 2, 4 }, { 12, 4, 5 }, { 200, 0, 6 },
	};
	for (auto &c : cases) {
		const struct printk_log *m = make(c.facility, c.level, 0, "");
		EXPECT_EQ(print_prefix(m, true, nullptr), c.len) << c.facility << "/" << c.level;
		EXPECT_EQ(print_prefix(m, true, buf), c.len);
	}
	printk_time = true;
	EXPECT_EQ(print_time(99999000000000ULL, nullptr), 15u);
	EXPECT_EQ(print_time(100000000000000ULL, nullptr), 16u) << "seconds beyond 5 columns";
	EXPECT_EQ(print_time(100000000000000ULL, buf), 16u);
}

TEST_F(Render, ExtendedFormTable)
{
	struct {
		int facility, level, flags;
		u64 seq, ts;
		std::string text, dict, want;
	} cases[] = {
		{ 0, 6, 0, 12, 5500000000ULL, "ab", "", "6,12,5500000,-;ab\n" },
		{ 1, 5, LOG_CONT, 0, 999, "x", "", "13,0,0,c;x\n" },
		{ 0, 4, 0, 1, 0, "a\tb\\c", "", "4,1,0,-;a\\x09b\\x5cc\n" },
		{ 0, 4, 0, 1, 0, "\xc3\xa9\x7f", "", "4,1,0,-;\\xc3\\xa9\\x7f\n" },
		{ 0, 4, 0, 2, 0, "t", std::string("A=1\0B=\n2", 8),
		  "4,2,0,-;t\n A=1\n B=\\x0a2\n" },
	};

	for (auto &c : cases) {
		const struct printk_log *m = make(c.facility, c.level, c.ts, c.text, c.dict, c.flags);
		size_t n = msg_print_ext_header(buf, sizeof(buf), m, c.seq);
		n += msg_print_ext_body(buf + n, sizeof(buf) - n, log_dict(m), m->dict_len,
					log_text(m), m->text_len);
		EXPECT_EQ(std::string(buf, n), c.want);
	}
}

TEST_F(Render, ExtendedBodyNeverRunsPastTheBuffer)
{
	std::string t = "ab\x01\x02";
	for (size_t size = 0; size <= 12; size++) {
		char out[16];
		memset(out, '#', sizeof(out));
		size_t n = msg_print_ext_body(out, size, "", 0, t.data(), t.size());
		EXPECT_LE(n, size);
		for (size_t i = size; i < sizeof(out); i++)
			ASSERT_EQ(out[i], '#') << "byte " << i << " written with size " << size;
	}
}

} // namespace
