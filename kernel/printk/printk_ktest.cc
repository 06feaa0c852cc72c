/* In-kernel tests of the kernel log: the image's own buffer, printk and
 * console output through a capturing console. */
#include <tarel/console.h>
#include <tarel/kernel.h>
#include <tarel/ktest.h>
#include <tarel/string.h>

#include "internal.h"

/* Copies the newest record's text into out (NUL-terminated); returns its
 * level, or -1 when the log is empty. */
static int newest_record(char *out, size_t size, u64 *seq_out)
{
	unsigned long flags;
	int level = -1;

	logbuf_lock_irqsave(flags);
	if (log_first_seq != log_next_seq) {
		u32 idx = log_first_idx;
		for (u64 seq = log_first_seq; seq + 1 < log_next_seq; seq++)
			idx = log_next(idx);
		const struct printk_log *msg = log_from_idx(idx);
		size_t n = min((size_t)msg->text_len, size - 1);
		memcpy(out, log_text(msg), n);
		out[n] = 0;
		level = msg->level;
		*seq_out = log_next_seq - 1;
	}
	logbuf_unlock_irqrestore(flags);
	return level;
}

static void printk_stores_level_and_text(struct ktest_case *tc)
{
	char text[64];
	u64 seq = 0, before = log_next_seq;

	printk(KERN_ERR "ktest printk %d\n", 42);
	KTEST_EXPECT_EQ(tc, newest_record(text, sizeof(text), &seq), 3);
	KTEST_EXPECT(tc, strcmp(text, "ktest printk 42") == 0);
	KTEST_EXPECT_EQ(tc, seq, before);
}

static void continuation_joins_one_line(struct ktest_case *tc)
{
	char text[64];
	u64 seq;

	printk(KERN_INFO "ktest part one,");
	pr_cont(" part two\n");
	KTEST_EXPECT_EQ(tc, newest_record(text, sizeof(text), &seq), 6);
	KTEST_EXPECT(tc, strcmp(text, "ktest part one, part two") == 0);
}

static void walk_matches_sequence_numbers(struct ktest_case *tc)
{
	unsigned long flags;
	u64 n = 0;

	logbuf_lock_irqsave(flags);
	u32 idx = log_first_idx;
	for (u64 seq = log_first_seq; seq < log_next_seq && n < 1000000; seq++, n++) {
		const struct printk_log *msg = log_from_idx(idx);
		if (msg->len < sizeof(*msg) || msg->len % 4)
			break;
		idx = log_next(idx);
	}
	bool ok = n == log_next_seq - log_first_seq && idx == log_next_idx;
	logbuf_unlock_irqrestore(flags);
	KTEST_EXPECT(tc, ok);
}

static void console_prints_pending_records(struct ktest_case *tc)
{
	bool saved_time = printk_time;

	ktest_log_start();
	printk_time = false;
	printk(KERN_WARNING "ktest to the consoles\n");
	ktest_log_stop();
	printk_time = saved_time;

	KTEST_EXPECT(tc, ktest_log_has("ktest to the consoles\n"));
}

static struct ktest_case printk_cases[] = {
	KTEST_CASE(printk_stores_level_and_text),
	KTEST_CASE(continuation_joins_one_line),
	KTEST_CASE(walk_matches_sequence_numbers),
	KTEST_CASE(console_prints_pending_records),
};
KTEST_SUITE(printk, printk_cases);
