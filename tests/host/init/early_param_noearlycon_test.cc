// The early pass of a system without an early console row: "console=" is an
// ordinary option there and the early pass has nothing to run for it.
#include <gtest/gtest.h>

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

static std::vector<std::string> g_calls;

static int opt_console(char *val)
{
	g_calls.push_back(std::string("console=") + (val ? val : "null"));
	return 1;
}
__setup("console=", opt_console);

static int opt_quiet(char *val)
{
	g_calls.push_back("quiet");
	return 0;
}
early_param("quiet", opt_quiet);

TEST(EarlyParamWithoutEarlycon, ConsoleRunsNothingEarly)
{
	char line[] = "console=ttyS0,115200 console quiet";
	g_log.clear();
	parse_early_options(line);
	EXPECT_EQ(g_calls, std::vector<std::string>{ "quiet" });
	EXPECT_EQ(g_log, "");
}
