/* Consoles: the "console=" option, choosing and registering consoles, boot
 * console hand-over, the replay for a new console, and what the printing
 * loop shows. */
#include <gtest/gtest.h>
#include <string.h>

#include "printk_host.h"
#include "../../../../kernel/printk/braille.h"

/* A fake braille display driver in place of the real one: records what it
 * was handed and answers as told. */
namespace fake_braille {
struct console *attached, *detached;
int index;
std::string options, brl_options;
int register_result, unregister_result;
} // namespace fake_braille

int braille_register_console(struct console *console, int index, char *console_options,
			     char *braille_options)
{
	fake_braille::attached = console;
	fake_braille::index = index;
	fake_braille::options = console_options ? console_options : "(null)";
	fake_braille::brl_options = braille_options ? braille_options : "(null)";
	return fake_braille::register_result;
}

int braille_unregister_console(struct console *console)
{
	fake_braille::detached = console;
	return fake_braille::unregister_result;
}

namespace {

class Consoles : public ::testing::Test {
protected:
	alignas(8) char buf[16384];

	void SetUp() override
	{
		use_log_buffer(buf, sizeof(buf));
		console_drivers = nullptr;
		memset(console_cmdline, 0, sizeof(console_cmdline));
		preferred_console = -1;
		console_set_on_cmdline = 0;
		nr_ext_console_drivers = 0;
		exclusive_console = nullptr;
		keep_bootcon = 0;
		console_msg_format = 0;
		printk_time = false;
	}

	void TearDown() override
	{
		console_drivers = nullptr;
		nr_ext_console_drivers = 0;
		printk_time = true;
	}

	/* console_setup works in place on the command line, like the boot
	 * pass hands it a word of the command line. */
	int setup(const char *value)
	{
		static char words[16][64];
		static int next;
		char *w = words[next++ % 16];

		strncpy(w, value, 63);
		return console_setup(w);
	}
};

TEST_F(Consoles, ConsoleOptionTable)
{
	struct {
		const char *value;
		const char *name;
		int index;
		const char *options;
		const char *brl;
	} cases[] = {
		{ "ttyS0,115200n8", "ttyS", 0, "115200n8", nullptr },
		{ "1,9600", "ttyS", 1, "9600", nullptr },
		{ "3", "ttyS", 3, nullptr, nullptr },
		{ "tty0", "tty", 0, nullptr, nullptr },
		{ "tty", "tty", 0, nullptr, nullptr },
		{ "hvc12,x", "hvc", 12, "x", nullptr },
		{ "", "ttynull", 0, nullptr, nullptr },
		{ "null", "ttynull", 0, nullptr, nullptr },
		{ "brl,ttyS0", "ttyS", 0, nullptr, "" },
		{ "brl=usb,ttyS2,38400", "ttyS", 2, "38400", "usb" },
		{ "averyveryverylongconsolename7", "averyveryverylo", 0, nullptr, nullptr },
	};

	for (auto &c : cases) {
		memset(console_cmdline, 0, sizeof(console_cmdline));
		preferred_console = -1;
		EXPECT_EQ(setup(c.value), 1) << c.value;
		EXPECT_STREQ(console_cmdline[0].name, c.name) << c.value;
		EXPECT_EQ(console_cmdline[0].index, c.index) << c.value;
		if (c.options)
			EXPECT_STREQ(console_cmdline[0].options, c.options) << c.value;
		else
			EXPECT_EQ(console_cmdline[0].options, nullptr) << c.value;
		if (c.brl) {
			ASSERT_NE(console_cmdline[0].brl_options, nullptr) << c.value;
			EXPECT_STREQ(console_cmdline[0].brl_options, c.brl);
			EXPECT_EQ(preferred_console, -1) << "braille choices are never preferred";
		} else {
			EXPECT_EQ(preferred_console, 0) << c.value;
		}
	}
	EXPECT_EQ(console_set_on_cmdline, 1);
}

TEST_F(Consoles, MalformedBrailleChoiceIsDropped)
{
	EXPECT_EQ(setup("brl=ttyS1"), 1);
	EXPECT_EQ(console_cmdline[0].name[0], '\0');
	EXPECT_EQ(preferred_console, -1);
}

/* A braille choice hands the matching console to the braille driver, with
 * the choice's index and both option strings; the driver's refusal keeps
 * the console out, and only a braille console is detached from it again. */
TEST_F(Consoles, BrailleChoiceGoesToTheBrailleDriver)
{
	struct {
		const char *value;
		int driver_says;
		const char *options, *brl_options;
	} cases[] = {
		{ "brl,ttyS0", 0, "(null)", "" },
		{ "brl=usb,ttyS0,9600", 0, "9600", "usb" },
		{ "brl,ttyS0", -ENODEV, "(null)", "" },
	};
	for (auto &c : cases) {
		SetUp();
		fake_braille::attached = fake_braille::detached = nullptr;
		fake_braille::register_result = c.driver_says;
		fake_braille::unregister_result = 0;
		setup(c.value);
		fake_console serial{ "ttyS", 0, -1, true };

		register_console(&serial.con);
		EXPECT_EQ(fake_braille::attached, &serial.con) << c.value;
		EXPECT_EQ(fake_braille::index, 0) << c.value;
		EXPECT_EQ(fake_braille::options, c.options) << c.value;
		EXPECT_EQ(fake_braille::brl_options, c.brl_options) << c.value;
		EXPECT_TRUE(serial.con.flags & CON_BRL) << c.value;
		if (c.driver_says) {
			EXPECT_EQ(console_drivers, nullptr) << c.value;
			continue;
		}
		EXPECT_EQ(console_drivers, &serial.con) << c.value;
		EXPECT_EQ(serial.last_options, c.options) << c.value;

		/* Detaching is refused: the console stays registered. */
		fake_braille::unregister_result = -EINVAL;
		EXPECT_EQ(unregister_console(&serial.con), -EINVAL) << c.value;
		EXPECT_EQ(console_drivers, &serial.con) << c.value;
		fake_braille::unregister_result = 0;
		EXPECT_EQ(unregister_console(&serial.con), 0) << c.value;
		EXPECT_EQ(fake_braille::detached, &serial.con) << c.value;
		EXPECT_EQ(console_drivers, nullptr) << c.value;
	}

	/* An ordinary console never reaches the braille driver. */
	SetUp();
	fake_braille::attached = fake_braille::detached = nullptr;
	setup("ttyS0");
	fake_console plain{ "ttyS", 0, -1, true };
	register_console(&plain.con);
	EXPECT_EQ(unregister_console(&plain.con), 0);
	EXPECT_EQ(fake_braille::attached, nullptr);
	EXPECT_EQ(fake_braille::detached, nullptr);
	EXPECT_FALSE(plain.con.flags & CON_BRL);
}

TEST_F(Consoles, RepeatedChoiceBecomesPreferredAndANinthIsRefused)
{
	setup("ttyS0");
	setup("tty0");
	setup("ttyS0,9600");
	EXPECT_EQ(preferred_console, 0) << "the same name and index only move the preference";
	EXPECT_EQ(console_cmdline[2].name[0], '\0');

	for (int i = 2; i < 8; i++) {
		char name[8] = "ttyS";
		name[4] = '0' + i;
		EXPECT_EQ(add_preferred_console((char *)"ttyS", i, nullptr), 0);
	}
	EXPECT_EQ(add_preferred_console((char *)"lp", 0, nullptr), -E2BIG);
	EXPECT_EQ(preferred_console, 7);
}

TEST_F(Consoles, LastChoiceIsTheSystemConsoleWhateverTheRegistrationOrder)
{
	for (int order = 0; order < 2; order++) {
		SetUp();
		setup("ttyS0,115200");
		setup("tty0");
		fake_console serial{ "ttyS", 0, -1, true };
		fake_console vt{ "tty", 0, -1, true };

		if (order == 0) {
			register_console(&serial.con);
			register_console(&vt.con);
		} else {
			register_console(&vt.con);
			register_console(&serial.con);
		}

		EXPECT_EQ(console_drivers, &vt.con) << "order " << order;
		EXPECT_TRUE(vt.con.flags & CON_CONSDEV);
		EXPECT_FALSE(serial.con.flags & CON_CONSDEV);
		EXPECT_TRUE(serial.con.flags & CON_ENABLED);
		EXPECT_EQ(serial.last_options, "115200");
		EXPECT_EQ(serial.con.index, 0);
		int idx = -1;
		EXPECT_EQ(console_device(&idx), (struct tty_driver *)&vt.con);
		EXPECT_EQ(idx, 0);
		console_drivers = nullptr;
	}
}

TEST_F(Consoles, WithoutChoicesTheFirstAcceptingConsoleIsEnabled)
{
	fake_console refuses{ "ref", 0, -1, true };
	refuses.setup_result = -19;
	fake_console first{ "one", 0, -1, true };
	fake_console second{ "two", 0, -1, true };

	register_console(&refuses.con);
	EXPECT_EQ(console_drivers, nullptr) << "a refusing console is not registered";

	register_console(&first.con);
	register_console(&second.con);
	EXPECT_TRUE(first.con.flags & CON_ENABLED);
	EXPECT_TRUE(first.con.flags & CON_CONSDEV);
	EXPECT_EQ(first.con.index, 0);
	EXPECT_FALSE(second.con.flags & CON_ENABLED) << "a system console was found already";
	EXPECT_EQ(console_drivers, &first.con);
	EXPECT_EQ(first.con.next, nullptr);
}

TEST_F(Consoles, RealConsoleRetiresTheBootConsole)
{
	for (int keep = 0; keep < 2; keep++) {
		SetUp();
		keep_bootcon = keep;
		fake_console boot{ "early", CON_PRINTBUFFER | CON_BOOT, -1 };
		fake_console real{ "ttyS", CON_PRINTBUFFER, -1, true };

		printk(KERN_INFO "before\n");
		register_console(&boot.con);
		EXPECT_EQ(boot.out, "before\nbootconsole [early0] enabled\n");

		register_console(&real.con);
		EXPECT_EQ(real.out.find("before"), std::string::npos)
			<< "the real console does not repeat what the boot console showed";
		EXPECT_NE(boot.out.find("console [ttyS0] enabled\n"), std::string::npos);
		EXPECT_NE(real.out.find("console [ttyS0] enabled\n"), std::string::npos);
		if (!keep) {
			EXPECT_NE(boot.out.find("bootconsole [early0] disabled\n"), std::string::npos);
			EXPECT_EQ(console_drivers, &real.con);
			EXPECT_EQ(real.con.next, nullptr);
			EXPECT_FALSE(boot.con.flags & CON_ENABLED);
		} else {
			EXPECT_EQ(boot.out.find("disabled"), std::string::npos);
			EXPECT_EQ(real.con.next, &boot.con);
		}
		console_drivers = nullptr;
	}
}

TEST_F(Consoles, BootConsoleAfterARealOneIsTooLate)
{
	fake_console real{ "ttyS", 0, -1, true };
	fake_console boot{ "early", CON_BOOT, -1 };
	register_console(&real.con);
	register_console(&boot.con);
	EXPECT_EQ(console_drivers, &real.con);
	EXPECT_EQ(real.con.next, nullptr);
	EXPECT_NE(real.out.find("Too late to register bootconsole early-1\n"), std::string::npos);
}

TEST_F(Consoles, NewConsoleReplaysAloneFromTheSyslogPosition)
{
	fake_console old{ "old", 0, -1, true };
	register_console(&old.con);
	printk(KERN_INFO "r1\n");
	/* The syslog reader has consumed everything up to r1. */
	syslog_seq = log_next_seq;
	syslog_idx = log_next_idx;
	printk(KERN_INFO "r2\n");
	old.out.clear();

	fake_console fresh{ "new", CON_PRINTBUFFER, -1 };
	setup("new0");
	register_console(&fresh.con);
	EXPECT_EQ(fresh.out.substr(0, 3), "r2\n") << "from the syslog position";
	EXPECT_EQ(fresh.out.find("r1"), std::string::npos);
	EXPECT_EQ(old.out.find("r2"), std::string::npos) << "the replay goes to the new console alone";
	EXPECT_NE(old.out.find("console [new0] enabled"), std::string::npos);
	EXPECT_EQ(exclusive_console, nullptr);
}

TEST_F(Consoles, PrintingLoopTable)
{
	fake_console con{ "c", 0, -1, true };
	register_console(&con.con);
	con.out.clear();

	/* Dropped records: one line in front of the next printed record. */
	use_log_buffer(buf, sizeof(buf));
	console_lock();
	printk(KERN_INFO "lost\n");
	printk(KERN_INFO "kept\n");
	log_first_seq = 1; /* as if "lost" had been overwritten */
	log_first_idx = log_next(0);
	console_unlock();
	EXPECT_EQ(con.out, "** 1 printk messages dropped **\nkept\n");

	/* Syslog format. */
	con.out.clear();
	console_msg_format = 1;
	printk(KERN_NOTICE "syslog form\n");
	console_msg_format = 0;
	EXPECT_EQ(con.out, "<5>syslog form\n");

	/* In hard-interrupt context records are consumed unseen. */
	con.out.clear();
	console_lock();
	printk(KERN_INFO "in irq\n");
	preempt_count_add(HARDIRQ_OFFSET);
	console_unlock();
	preempt_count_sub(HARDIRQ_OFFSET);
	EXPECT_EQ(con.out, "");
	EXPECT_EQ(console_seq, log_next_seq);

	/* A stopped console shows nothing until started again. */
	console_stop(&con.con);
	printk(KERN_INFO "while stopped\n");
	console_start(&con.con);
	printk(KERN_INFO "started\n");
	EXPECT_EQ(con.out, "started\n");
}

TEST_F(Consoles, ExtendedConsoleGetsTheExtendedForm)
{
	fake_console ext{ "ext", CON_EXTENDED, -1, true };
	register_console(&ext.con);
	EXPECT_EQ(nr_ext_console_drivers, 1);
	ext.out.clear();
	u64 seq = log_next_seq;
	printk(KERN_ERR "a\tb\n");
	EXPECT_EQ(ext.out, "3," + std::to_string(seq) + ",0,-;a\\x09b\n");
	EXPECT_EQ(unregister_console(&ext.con), 0);
	EXPECT_EQ(nr_ext_console_drivers, 0);
	EXPECT_EQ(unregister_console(&ext.con), 1) << "not registered any more";
}

TEST_F(Consoles, SuspendedConsolesAccumulateUntilResumed)
{
	fake_console con{ "c", 0, -1, true };
	register_console(&con.con);
	suspend_console();
	con.out.clear();
	printk(KERN_INFO "asleep\n");
	EXPECT_EQ(con.out, "");
	EXPECT_EQ(console_trylock(), 0);
	resume_console();
	EXPECT_NE(con.out.find("asleep\n"), std::string::npos);
}

} // namespace
