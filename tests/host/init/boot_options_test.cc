// The boot pass's fallback: words that no parameter claims become boot
// options, environment variables or arguments of the first user program.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <tarel/err.h>
#include <tarel/init_args.h>
#include <tarel/moduleparam.h>
#include <tarel/printk.h>

namespace {

class BootPass : public ::testing::Test {
protected:
	void SetUp() override
	{
		for (auto &a : argv_init)
			a = nullptr;
		for (auto &e : envp_init)
			e = nullptr;
		argv_init[0] = "init";
		envp_init[0] = "HOME=/";
		envp_init[1] = "TERM=tarel";
		panic_later = panic_param = nullptr;
		execute_command = ramdisk_execute_command = nullptr;
		reset_devices = 0;
		rodata_enabled = true;
	}

	// Runs the boot pass (and the init-argument pass after "--") the way
	// start-up does, on a copy of line that outlives the test.
	void boot(const std::string &line)
	{
		lines.emplace_back(line.begin(), line.end());
		lines.back().push_back('\0');
		char *after = parse_args("Booting kernel", lines.back().data(), nullptr, 0, -1, -1,
					 nullptr, unknown_bootoption);
		if (after && !IS_ERR(after))
			parse_args("Setting init args", after, nullptr, 0, -1, -1, nullptr, set_init_arg);
	}

	static std::vector<std::string> vec(const char *const *v)
	{
		std::vector<std::string> out;
		for (; *v; v++)
			out.emplace_back(*v);
		return out;
	}

	std::vector<std::vector<char>> lines;
};

using V = std::vector<std::string>;

TEST_F(BootPass, WordsBecomeEnvironmentAndArguments)
{
	boot("foo FOO=1 bar FOO=2 HOME=/root ab=1.2");
	EXPECT_EQ(vec(argv_init), (V{ "init", "foo", "bar" }));
	EXPECT_EQ(vec(envp_init), (V{ "HOME=/root", "TERM=tarel", "FOO=2", "ab=1.2" }));
	EXPECT_EQ(panic_later, nullptr);
}

TEST_F(BootPass, ModuleParametersAreIgnored)
{
	boot("a.b=1 a.b c=1.2");
	EXPECT_EQ(vec(argv_init), (V{ "init" }));
	EXPECT_EQ(vec(envp_init), (V{ "HOME=/", "TERM=tarel", "c=1.2" }));
}

TEST_F(BootPass, QuotedValueIsOneEntry)
{
	boot("x=\"a b\"");
	EXPECT_EQ(vec(envp_init), (V{ "HOME=/", "TERM=tarel", "x=a b" }));
}

TEST_F(BootPass, ThirtyOneEnvironmentWordsFitTheThirtySecondPanics)
{
	std::string line;
	for (int i = 1; i <= 31; i++)
		line += "e" + std::to_string(i) + "=1 ";
	boot(line);
	EXPECT_EQ(panic_later, nullptr);
	EXPECT_EQ(vec(envp_init).size(), 33u);
	boot("e32=1 e33=1");
	ASSERT_NE(panic_later, nullptr);
	EXPECT_STREQ(panic_later, "env");
	EXPECT_STREQ(panic_param, "e32=1");
	// The vector stays terminated.
	EXPECT_EQ(envp_init[MAX_INIT_ENVS + 1], nullptr);
}

TEST_F(BootPass, ThirtyThirdArgumentSetsTheInitOverflow)
{
	std::string line;
	for (int i = 1; i <= 32; i++)
		line += "a" + std::to_string(i) + " ";
	boot(line);
	EXPECT_EQ(panic_later, nullptr);
	EXPECT_EQ(vec(argv_init).size(), 33u);
	boot("a33");
	ASSERT_NE(panic_later, nullptr);
	EXPECT_STREQ(panic_later, "init");
	EXPECT_STREQ(panic_param, "a33");
	EXPECT_EQ(argv_init[MAX_INIT_ARGS + 1], nullptr);
}

TEST_F(BootPass, WordsAfterDashesAreArgumentsOnly)
{
	boot("foo -- rodata=off x=1 quiet");
	EXPECT_EQ(vec(argv_init), (V{ "init", "foo", "rodata=off", "x=1", "quiet" }));
	EXPECT_EQ(vec(envp_init), (V{ "HOME=/", "TERM=tarel" }));
	EXPECT_TRUE(rodata_enabled);
}

TEST_F(BootPass, InitOptionsDropEarlierArguments)
{
	boot("init=/bin/sh foo rdinit=/x");
	EXPECT_STREQ(execute_command, "/bin/sh");
	EXPECT_STREQ(ramdisk_execute_command, "/x");
	EXPECT_EQ(vec(argv_init), (V{ "init" }));
	SetUp();
	boot("init=/bin/sh rdinit=/x foo");
	EXPECT_EQ(vec(argv_init), (V{ "init", "foo" }));
}

TEST_F(BootPass, StartupOptions)
{
	boot("reset-devices rodata=off");
	EXPECT_EQ(reset_devices, 1u);
	EXPECT_FALSE(rodata_enabled);
	SetUp();
	boot("rodata=maybe");
	EXPECT_TRUE(rodata_enabled);
	EXPECT_EQ(vec(argv_init), (V{ "init" }));
}

TEST_F(BootPass, EarlyOptionsAreConsumedButTheirPrefixesAreNot)
{
	// "quiet" and "loglevel=3" were handled by the early pass; "quietx" is
	// no option at all and reaches the first program.
	boot("quiet loglevel=3 quietx");
	EXPECT_EQ(vec(argv_init), (V{ "init", "quietx" }));
	EXPECT_EQ(vec(envp_init), (V{ "HOME=/", "TERM=tarel" }));
}

TEST(RepairEnvString, PutsWordsBackTogether)
{
	char plain[] = "name\0value";
	repair_env_string(plain, plain + 5, nullptr, nullptr);
	EXPECT_STREQ(plain, "name=value");

	char quoted[] = "name\0\"a b";
	repair_env_string(quoted, quoted + 6, nullptr, nullptr);
	EXPECT_STREQ(quoted, "name=a b");

	char flag[] = "flag";
	repair_env_string(flag, nullptr, nullptr, nullptr);
	EXPECT_STREQ(flag, "flag");
}

} // namespace
