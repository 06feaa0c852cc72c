/* printk: message levels, continuation lines, when consoles are called,
 * the deferred and killed paths, and the safe and NMI side buffers. */
#include <gtest/gtest.h>
#include <string.h>

#include <tarel/cpumask.h>
#include <tarel/irq_work.h>
#include <tarel/sched.h>

#include "printk_host.h"

namespace {

/* The log's deferred works are not for hard-interrupt context: the
 * interrupt hands them to the timer soft interrupt, which runs them. */
void run_irq_works()
{
	irq_work_run();
	irq_work_tick_soft();
}

class Printk : public ::testing::Test {
protected:
	alignas(8) char buf[16384];
	fake_console con{ "fake", CON_ENABLED, 0 };
	struct task_struct other_task = {};

	void SetUp() override
	{
		/* End any line a previous test left open, then start empty. */
		printk(KERN_CONT "\n");
		use_log_buffer(buf, sizeof(buf));
		console_drivers = nullptr;
		nr_ext_console_drivers = 0;
		exclusive_console = nullptr;
		tarel_host_eflags = X86_EFLAGS_IF;
		tarel_host_clock_ns = 0;
		__printk_percpu_data_ready = false;
		printk_safe_init();
		__printk_percpu_data_ready = true;
		run_irq_works();
		use_log_buffer(buf, sizeof(buf));
	}

	void TearDown() override
	{
		printk(KERN_CONT "\n");
		console_drivers = nullptr;
		nr_ext_console_drivers = 0;
		this_cpu_write(current_task, &init_task);
		tarel_host_eflags = X86_EFLAGS_IF;
		printk_time = true;
	}

	/* The console, added directly to the list: registration has tests of
	 * its own. */
	void attach_console()
	{
		con.con.next = nullptr;
		console_drivers = &con.con;
	}
};

TEST_F(Printk, LevelPrefixesTable)
{
	struct {
		const char *msg;
		int level, flags;
		const char *text;
	} cases[] = {
		{ KERN_ERR "disk error\n", 3, LOG_PREFIX | LOG_NEWLINE, "disk error" },
		{ "no level\n", 4, LOG_NEWLINE, "no level" },
		{ KERN_DEFAULT "dflt\n", 4, LOG_PREFIX | LOG_NEWLINE, "dflt" },
		{ KERN_INFO KERN_ERR "first wins\n", 6, LOG_PREFIX | LOG_NEWLINE, "first wins" },
		{ KERN_DEFAULT KERN_DEBUG "digit after d\n", 7, LOG_PREFIX | LOG_NEWLINE, "digit after d" },
		{ "\001x not a level\n", 4, LOG_NEWLINE, "\001x not a level" },
		{ "two\nlines\n", 4, LOG_NEWLINE, "two\nlines" },
	};

	for (auto &c : cases) {
		use_log_buffer(buf, sizeof(buf));
		int n = printk("%s", c.msg);
		auto r = log_records();
		ASSERT_EQ(r.size(), 1u) << c.msg;
		EXPECT_EQ(r[0].level, c.level) << c.msg;
		EXPECT_EQ(r[0].flags, c.flags) << c.msg;
		EXPECT_EQ(r[0].text, c.text);
		EXPECT_EQ(n, (int)strlen(c.text));
	}
}

TEST_F(Printk, EmptyMessageStoresNothing)
{
	EXPECT_EQ(printk("%s", ""), 0);
	EXPECT_EQ(printk(KERN_CONT ""), 0);
	EXPECT_EQ(log_next_seq, 0u);
}

TEST_F(Printk, FragmentsOfOneTaskBecomeOneRecordWithTheFirstTimeStamp)
{
	tarel_host_clock_ns = 1000;
	printk(KERN_WARNING "abc");
	tarel_host_clock_ns = 2000;
	printk(KERN_CONT "def");
	EXPECT_EQ(log_next_seq, 0u) << "nothing stored while the line is open";
	tarel_host_clock_ns = 3000;
	printk(KERN_CONT "ghi\n");

	auto r = log_records();
	ASSERT_EQ(r.size(), 1u);
	EXPECT_EQ(r[0].text, "abcdefghi");
	EXPECT_EQ(r[0].ts_nsec, 1000u);
	EXPECT_EQ(r[0].level, 4);
	EXPECT_EQ(r[0].flags, LOG_PREFIX | LOG_NEWLINE);
}

TEST_F(Printk, AnotherTaskInBetweenSplitsTheLine)
{
	printk(KERN_INFO "first");
	this_cpu_write(current_task, &other_task);
	printk(KERN_CONT "second\n");
	this_cpu_write(current_task, &init_task);

	auto r = log_records();
	ASSERT_EQ(r.size(), 2u);
	EXPECT_EQ(r[0].text, "first");
	EXPECT_EQ(r[0].flags & LOG_CONT, 0);
	EXPECT_EQ(r[1].text, "second");
	EXPECT_EQ(r[1].flags, LOG_CONT | LOG_NEWLINE);
}

TEST_F(Printk, MessageWithoutContinuationEndsTheOpenLine)
{
	printk(KERN_INFO "open");
	printk(KERN_INFO "new\n");
	auto r = log_records();
	ASSERT_EQ(r.size(), 2u);
	EXPECT_EQ(r[0].text, "open");
	EXPECT_EQ(r[1].text, "new");
}

TEST_F(Printk, LongContinuedLineIsStoredPast793Bytes)
{
	std::string a(700, 'a'), b(100, 'b');
	printk("%s", a.c_str());
	EXPECT_EQ(log_next_seq, 0u);
	printk(KERN_CONT "%s", b.c_str()); /* 800 > 793: stored now */
	ASSERT_EQ(log_next_seq, 1u);
	printk(KERN_CONT "tail\n");

	auto r = log_records();
	ASSERT_EQ(r.size(), 2u);
	EXPECT_EQ(r[0].text, a + b);
	EXPECT_EQ(r[1].text, "tail");
	EXPECT_EQ(r[1].flags, LOG_CONT | LOG_NEWLINE);
}

TEST_F(Printk, ExtendedConsoleGetsEveryFragmentAsARecord)
{
	nr_ext_console_drivers = 1;
	printk(KERN_INFO "one");
	printk(KERN_CONT "two");
	printk(KERN_CONT "three\n");
	auto r = log_records();
	ASSERT_EQ(r.size(), 3u);
	EXPECT_EQ(r[0].text, "one");
	EXPECT_EQ(r[1].flags, LOG_CONT);
	EXPECT_EQ(r[2].flags, LOG_CONT | LOG_NEWLINE);
}

TEST_F(Printk, DictionaryMarksPrefixAndNewline)
{
	static const char dict[] = "SUBSYSTEM=pci\0DEVICE=+pci:0000:00:1f.3";
	printk_emit(0, 5, dict, sizeof(dict) - 1, "%s", "dev msg");
	auto r = log_records();
	ASSERT_EQ(r.size(), 1u);
	EXPECT_EQ(r[0].flags, LOG_PREFIX | LOG_NEWLINE);
	EXPECT_EQ(r[0].dict, std::string(dict, sizeof(dict) - 1));
	EXPECT_EQ(r[0].level, 5);
}

TEST_F(Printk, OtherFacilitiesKeepTheirPrefixBytes)
{
	printk_emit(1, 6, nullptr, 0, "%s", KERN_ERR "user\n");
	auto r = log_records();
	ASSERT_EQ(r.size(), 1u);
	EXPECT_EQ(r[0].facility, 1);
	EXPECT_EQ(r[0].level, 6);
	EXPECT_EQ(r[0].text, KERN_ERR "user");
}

TEST_F(Printk, PrintsAtOnceOnlyFromPreemptibleContextWithInterruptsOn)
{
	attach_console();
	printk_time = false;

	tarel_host_eflags = 0; /* interrupts off */
	printk(KERN_ERR "stored only\n");
	tarel_host_eflags = X86_EFLAGS_IF;
	EXPECT_EQ(con.out, "");
	EXPECT_EQ(log_next_seq, 1u);

	preempt_disable();
	printk(KERN_ERR "atomic\n");
	preempt_enable();
	EXPECT_EQ(con.out, "");

	printk(KERN_ERR "preemptible\n");
	EXPECT_EQ(con.out, "stored only\natomic\npreemptible\n")
		<< "the next printk that may print takes the pending records along";
}

TEST_F(Printk, ConsoleLevelFiltersWhatConsolesShow)
{
	attach_console();
	printk_time = false;
	printk(KERN_DEBUG "debug\n");
	printk(KERN_INFO "info\n");
	EXPECT_EQ(con.out, "info\n");

	ignore_loglevel = true;
	printk(KERN_DEBUG "debug2\n");
	ignore_loglevel = false;
	EXPECT_EQ(con.out, "info\ndebug2\n");
}

TEST_F(Printk, DeferredNeverCallsTheConsoleItself)
{
	attach_console();
	printk_time = false;
	printk_deferred(KERN_ERR "from the scheduler\n");
	EXPECT_EQ(con.out, "");
	EXPECT_EQ(log_next_seq, 1u);

	run_irq_works(); /* the per-CPU deferred work */
	EXPECT_EQ(con.out, "from the scheduler\n");
}

TEST_F(Printk, KillSwitchBypassesTheLog)
{
	fake_console early{ "early", CON_ENABLED };
	struct console *saved = early_console;
	early_console = &early.con;

	printk_kill();
	EXPECT_EQ(printk(KERN_ERR "after kill %d\n", 7), 1);
	printk_killswitch = false;
	early_console = saved;

	EXPECT_EQ(log_next_seq, 0u);
	EXPECT_EQ(early.out, KERN_ERR "after kill 7\n");
}

/* ---- Safe and NMI buffers -------------------------------------------- */

TEST_F(Printk, MessageInSafeContextReachesTheLogAfterTheFlush)
{
	unsigned long flags;

	printk_safe_enter_irqsave(flags);
	printk(KERN_CRIT "recursive %d\n", 1);
	printk_safe_exit_irqrestore(flags);
	EXPECT_EQ(log_next_seq, 0u);

	run_irq_works();
	auto r = log_records();
	ASSERT_EQ(r.size(), 1u);
	EXPECT_EQ(r[0].text, "recursive 1");
	EXPECT_EQ(r[0].level, 2) << "the level it was printed with";
}

TEST_F(Printk, NmiFragmentsSplitAtALevelPrefix)
{
	printk_nmi_enter();
	printk("first part");
	printk(KERN_WARNING "second part");
	printk_nmi_exit();
	EXPECT_EQ(log_next_seq, 0u);

	printk_safe_flush();
	auto r = log_records();
	ASSERT_EQ(r.size(), 2u);
	EXPECT_EQ(r[0].text, "first part");
	EXPECT_EQ(r[1].text, "second part");
	EXPECT_EQ(r[1].level, 4);
	EXPECT_EQ(r[1].flags & LOG_NEWLINE, LOG_NEWLINE) << "the partial line was ended";
}

TEST_F(Printk, NmiDirectStoresWhenTheLockIsFree)
{
	printk_nmi_enter();
	printk_nmi_direct_enter();
	printk(KERN_INFO "direct\n");
	EXPECT_EQ(log_next_seq, 1u);

	raw_spin_lock(&logbuf_lock);
	printk(KERN_INFO "buffered\n");
	raw_spin_unlock(&logbuf_lock);
	printk_nmi_direct_exit();
	printk_nmi_exit();
	EXPECT_EQ(log_next_seq, 1u);

	printk_safe_flush();
	auto r = log_records();
	ASSERT_EQ(r.size(), 2u);
	EXPECT_EQ(r[1].text, "buffered");
}

TEST_F(Printk, FullSideBufferCountsLostMessages)
{
	std::string line(500, 'x');
	printk_nmi_enter();
	int stored = 0;
	for (int i = 0; i < 20; i++)
		stored += printk("%s\n", line.c_str()) > 0;
	printk_nmi_exit();
	EXPECT_EQ(stored, 17) << "8159 bytes of room: 16 whole lines and a cut one";

	printk_safe_flush();
	auto r = log_records();
	ASSERT_GE(r.size(), 2u);
	EXPECT_EQ(r.back().text, "Lost 3 message(s)!");
	EXPECT_EQ(r[0].text, line);
}

TEST_F(Printk, FlushOnPanicBreaksTheLogLockOnlyWhenAlone)
{
	printk_nmi_enter();
	printk(KERN_EMERG "from nmi\n");
	printk_nmi_exit();

	raw_spin_lock(&logbuf_lock);
	cpumask_set_cpu(1, &__cpu_online_mask);
	printk_safe_flush_on_panic();
	EXPECT_TRUE(raw_spin_is_locked(&logbuf_lock)) << "another CPU may still hold it";
	EXPECT_EQ(log_next_seq, 0u);

	cpumask_clear_cpu(1, &__cpu_online_mask);
	printk_safe_flush_on_panic();
	EXPECT_FALSE(raw_spin_is_locked(&logbuf_lock));
	preempt_enable(); /* the broken lock's holder never releases it */
	auto r = log_records();
	ASSERT_EQ(r.size(), 1u);
	EXPECT_EQ(r[0].text, "from nmi");
}

} // namespace
