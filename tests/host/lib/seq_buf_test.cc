// Sequence buffers on a 10-byte buffer inside guard bytes, reading out to
// "user" memory (the host stand-in's range check gives -EFAULT), and
// printing into the sequential-file stand-in.
#include <tarel/errno.h>
#include <tarel/seq_buf.h>
#include <tarel/seq_file.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

struct Fixture {
	char mem[30];
	char *buf = mem + 10;
	seq_buf s;

	Fixture()
	{
		memset(mem, 'G', sizeof(mem));
		seq_buf_init(&s, buf, 10);
	}
	bool guards_intact() const
	{
		for (int i = 0; i < 10; i++)
			if (mem[i] != 'G' || mem[20 + i] != 'G')
				return false;
		return true;
	}
};

TEST(SeqBuf, FormattedAppendsNeedOneByteToSpare)
{
	Fixture f;
	EXPECT_EQ(seq_buf_printf(&f.s, "%s", "123456789"), 0);
	EXPECT_EQ(f.s.len, 9U);
	EXPECT_EQ(seq_buf_printf(&f.s, "%d", 0), -1); // would fill the room exactly
	EXPECT_EQ(f.s.len, 11U);
	EXPECT_TRUE(seq_buf_has_overflowed(&f.s));
	EXPECT_EQ(seq_buf_putc(&f.s, 'x'), -1); // sticky
	EXPECT_EQ(seq_buf_used(&f.s), 10U);
	EXPECT_TRUE(f.guards_intact());

	Fixture g;
	EXPECT_EQ(seq_buf_printf(&g.s, "%s", "1234567890"), -1);
	EXPECT_EQ(g.s.len, 11U);
	EXPECT_TRUE(g.guards_intact());
	seq_buf_clear(&g.s);
	EXPECT_EQ(seq_buf_printf(&g.s, "ab"), 0);
	EXPECT_EQ(g.s.len, 2U);
}

TEST(SeqBuf, PutsKeepsTheTerminatorPutcAndPutmemFillToTheEnd)
{
	Fixture f;
	EXPECT_EQ(seq_buf_puts(&f.s, "123456789"), 0);
	EXPECT_EQ(f.s.len, 9U);
	EXPECT_EQ(f.buf[9], '\0');
	EXPECT_EQ(seq_buf_puts(&f.s, "x"), -1); // no room for it and a terminator

	Fixture g;
	EXPECT_EQ(seq_buf_putmem(&g.s, "0123456789", 10), 0);
	EXPECT_EQ(g.s.len, 10U);
	EXPECT_FALSE(seq_buf_has_overflowed(&g.s));
	EXPECT_EQ(seq_buf_putmem(&g.s, "x", 1), -1);

	Fixture h;
	for (int i = 0; i < 10; i++)
		EXPECT_EQ(seq_buf_putc(&h.s, 'a' + i), 0);
	EXPECT_EQ(seq_buf_putc(&h.s, 'k'), -1);
	EXPECT_TRUE(h.guards_intact());
}

TEST(SeqBuf, HexWordsAreReversedChunksOfEight)
{
	char mem[64];
	seq_buf s;
	seq_buf_init(&s, mem, sizeof(mem));
	const unsigned char bytes[10] = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 };
	EXPECT_EQ(seq_buf_putmem_hex(&s, bytes, 10), 0);
	EXPECT_EQ(std::string(mem, s.len), "0807060504030201 0a09 ");

	Fixture f; // the first word (17 bytes) does not fit
	EXPECT_EQ(seq_buf_putmem_hex(&f.s, bytes, 4), 0);
	EXPECT_EQ(std::string(f.buf, f.s.len), "04030201 ");
	EXPECT_EQ(seq_buf_putmem_hex(&f.s, bytes, 1), -1);
	EXPECT_TRUE(f.guards_intact());
}

TEST(SeqBuf, ToUserReadsOnceThenIsBusy)
{
	Fixture f;
	ASSERT_EQ(seq_buf_printf(&f.s, "%s", "123456789012"), -1); // overflowed
	char out[32];
	memset(out, 0, sizeof(out));
	EXPECT_EQ(seq_buf_to_user(&f.s, (char __user *)out, 0), 0);
	EXPECT_EQ(seq_buf_to_user(&f.s, (char __user *)out, 4), 4);
	EXPECT_EQ(seq_buf_to_user(&f.s, (char __user *)(out + 4), 100), 6); // at most size in all
	EXPECT_EQ(seq_buf_to_user(&f.s, (char __user *)out, 1), -EBUSY);
	EXPECT_EQ(std::string(out, 10), std::string(f.buf, 10));

	Fixture g;
	ASSERT_EQ(seq_buf_puts(&g.s, "abc"), 0);
	// An address past the user range cannot be written.
	EXPECT_EQ(seq_buf_to_user(&g.s, (char __user *)~0UL, 3), -EFAULT);
	EXPECT_EQ(g.s.readpos, 0);
}

TEST(SeqBuf, PrintSeqOfAnOverflowedBufferWritesExactlySize)
{
	Fixture f;
	ASSERT_EQ(seq_buf_printf(&f.s, "%s", "abcdefghijklmnop"), -1);
	char page[64];
	memset(page, 0, sizeof(page));
	seq_file m = {};
	m.buf = page;
	m.size = sizeof(page);
	m.count = 3;
	EXPECT_EQ(seq_buf_print_seq(&m, &f.s), 0);
	EXPECT_EQ(m.count, 13U);
	EXPECT_EQ(std::string(page + 3, 10), std::string(f.buf, 10));

	// A sequential file with too little room overflows.
	seq_file small = {};
	small.buf = page;
	small.size = 10;
	EXPECT_EQ(seq_buf_print_seq(&small, &f.s), -1);
	EXPECT_TRUE(seq_has_overflowed(&small));
}

TEST(SeqFile, AppendsOverflowInsteadOfCuttingText)
{
	char page[8];
	seq_file m = {};
	m.buf = page;
	m.size = sizeof(page);
	seq_puts(&m, "abc");
	seq_putc(&m, 'd');
	seq_printf(&m, "%d", 12);
	EXPECT_EQ(m.count, 6U);
	EXPECT_EQ(std::string(page, 6), "abcd12");
	seq_printf(&m, "%d", 34); // 6 + 2 is not below 8
	EXPECT_TRUE(seq_has_overflowed(&m));
	m.count = 7;
	seq_puts(&m, "x");
	EXPECT_TRUE(seq_has_overflowed(&m));
}

} // namespace
