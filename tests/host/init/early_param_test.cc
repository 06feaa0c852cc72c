// The early pass over the command line and the boot option table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <asm/setup.h>
#include <tarel/init.h>

static std::string g_log;

extern "C" int printk(const char *fmt, ...)
{
	char buf[1024];
	va_list ap;

	va_start(ap, fmt);
	int n = vsnprintf(buf, sizeof(buf), fmt, ap);
	va_end(ap);
	g_log += buf;
	return n;
}

extern "C" {
char boot_command_line[COMMAND_LINE_SIZE];
}

// Every handler call, as "row(value)" or "row(null)".
static std::vector<std::string> g_calls;

static int record(const char *row, const char *val, int result)
{
	g_calls.push_back(std::string(row) + "(" + (val ? val : "null") + ")");
	return result;
}

// A small fixture of rows: early options, ordinary ones with texts that the
// early pass must leave alone, two early rows sharing a text, and an
// obsolete early row without handler.
static int opt_quiet(char *val) { return record("quiet", val, 0); }
early_param("quiet", opt_quiet);

static int opt_loglevel(char *val) { return record("loglevel", val, val ? 0 : -EINVAL); }
early_param("loglevel", opt_loglevel);

static int opt_earlycon(char *val)
{
	return record("earlycon", val, val && strcmp(val, "bad") == 0 ? -EINVAL : 0);
}
early_param("earlycon", opt_earlycon);

static int opt_console(char *val) { return record("console=", val, 1); }
__setup("console=", opt_console);

static int opt_reset_devices(char *val) { return record("reset_devices", val, 0); }
early_param("reset_devices", opt_reset_devices);

static int opt_late(char *val) { return record("late", val, 1); }
__setup("late", opt_late);

static int opt_dup_a(char *val) { return record("dup.a", val, 1); }
early_param("dup", opt_dup_a);
static int opt_dup_b(char *val) { return record("dup.b", val, 1); }
early_param("dup", opt_dup_b);

__setup_param("obsolete", obsolete, nullptr, 1);

#define KWARN "\0014"

TEST(EarlyParam, TableHoldsTheRows)
{
	// Units linked in from the kernel may add rows of their own, under the
	// same texts too: look only at this file's, by their handlers.
	static int (*const mine[])(char *) = { opt_quiet, opt_loglevel, opt_earlycon, opt_console,
					       opt_reset_devices, opt_late, opt_dup_a, opt_dup_b };
	int rows = 0, early = 0, without_handler = 0;
	for (const struct obs_kernel_param *p = __setup_start; p < __setup_end; p++) {
		bool is_mine = !p->setup_func && strcmp(p->str, "obsolete") == 0;
		for (auto fn : mine)
			is_mine |= p->setup_func == fn;
		if (!is_mine)
			continue;
		rows++;
		early += p->early;
		without_handler += !p->setup_func;
		if (strcmp(p->str, "console=") == 0 || strcmp(p->str, "late") == 0)
			EXPECT_EQ(p->early, 0) << p->str;
	}
	EXPECT_EQ(rows, 9);
	EXPECT_EQ(early, 7);
	EXPECT_EQ(without_handler, 1);
}

TEST(EarlyParam, Words)
{
	struct {
		const char *what;
		const char *line;
		std::vector<std::string> calls;
		const char *log;
		bool any_order = false; // rows of one unit come in the compiler's order
	} cases[] = {
		{ "an early flag word", "quiet", { "quiet(null)" }, "" },
		{ "an early option with a value", "loglevel=7", { "loglevel(7)" }, "" },
		{ "a malformed early option is reported by name", "loglevel",
		  { "loglevel(null)" }, KWARN "Malformed early option 'loglevel'\n" },
		{ "a word that only begins with an early option is not it", "quietx loglevelx", {}, "" },
		{ "console= also reaches the early console row, not the ordinary one",
		  "console=ttyS0,115200", { "earlycon(ttyS0,115200)" }, "" },
		{ "earlycon alone gets no value", "earlycon", { "earlycon(null)" }, "" },
		{ "a malformed console value names console", "console=bad", { "earlycon(bad)" },
		  KWARN "Malformed early option 'console'\n" },
		{ "console must be exact", "console_x=1 Console=1", {}, "" },
		{ "hyphen matches underscore", "reset-devices reset_devices",
		  { "reset_devices(null)", "reset_devices(null)" }, "" },
		{ "every matching row runs, each failure is reported", "dup=1",
		  { "dup.a(1)", "dup.b(1)" },
		  KWARN "Malformed early option 'dup'\n" KWARN "Malformed early option 'dup'\n", true },
		{ "ordinary rows are left to the boot pass", "late late=1", {}, "" },
		{ "an obsolete early row is skipped", "obsolete=1", {}, "" },
		{ "unknown words are silently ignored", "foo bar=1 a.b=2", {}, "" },
		{ "quoted value", "earlycon=\"uart8250,io,0x3f8\"", { "earlycon(uart8250,io,0x3f8)" }, "" },
		{ "the words after -- are not options", "quiet -- loglevel=3", { "quiet(null)" }, "" },
		{ "order is the command line's", "loglevel=1 quiet loglevel=2",
		  { "loglevel(1)", "quiet(null)", "loglevel(2)" }, "" },
	};

	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		g_calls.clear();
		g_log.clear();
		std::vector<char> line(c.line, c.line + strlen(c.line) + 1);
		parse_early_options(line.data());
		if (c.any_order)
			std::sort(g_calls.begin(), g_calls.end());
		EXPECT_EQ(g_calls, c.calls);
		EXPECT_EQ(g_log, c.log);
	}
}

TEST(EarlyParam, DoEarlyParamAlwaysSucceeds)
{
	char name[] = "loglevel";
	g_log.clear();
	EXPECT_EQ(do_early_param(name, nullptr, "early options", nullptr), 0);
	EXPECT_EQ(g_log, KWARN "Malformed early option 'loglevel'\n");
}

TEST(EarlyParam, RunsOnceOverACopyOfTheBootCommandLine)
{
	static const char line[] = "quiet loglevel=3 earlycon=\"a b\"";
	strcpy(boot_command_line, line);
	g_calls.clear();
	g_log.clear();

	parse_early_param();
	EXPECT_EQ(g_calls, (std::vector<std::string>{ "quiet(null)", "loglevel(3)", "earlycon(a b)" }));
	EXPECT_STREQ(boot_command_line, line) << "the parser must not write into the boot line";

	// Later calls do nothing, whatever the line says now.
	g_calls.clear();
	strcpy(boot_command_line, "loglevel=4");
	parse_early_param();
	EXPECT_TRUE(g_calls.empty());
	EXPECT_EQ(g_log, "");
}
