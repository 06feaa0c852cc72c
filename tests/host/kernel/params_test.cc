// Command-line parameter parsing and the standard parameter types.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#define MODULE_PARAM_PREFIX "mp."
#include <asm/irqflags.h>
#include <tarel/err.h>
#include <tarel/errno.h>
#include <tarel/moduleparam.h>
#include <tarel/panic.h>

// ---- Host stand-ins the parser reports through ----

static std::string g_log;
static std::vector<unsigned int> g_taints;

extern "C" int printk(const char *fmt, ...)
{
	char buf[2048];
	va_list ap;

	va_start(ap, fmt);
	int n = vsnprintf(buf, sizeof(buf), fmt, ap);
	va_end(ap);
	g_log += buf;
	return n;
}

extern "C" void add_taint(unsigned int flag, enum lockdep_ok)
{
	g_taints.push_back(flag);
}

// ---- The variables and their table ----

static unsigned char v_byte;
static short v_short;
static unsigned short v_ushort;
static int v_int, v_ab, v_level2, v_unsafe, v_bint;
static unsigned int v_uint;
static long v_long;
static unsigned long v_ulong;
static unsigned long long v_ullong;
static bool v_bool, v_invbool, v_enable_only;
static char *v_charp;
static char v_string[8];
static int v_arr[3];
static unsigned int v_arr_num;
static unsigned char v_bytes[4]; // array without a count

static const struct kparam_string string_desc = { sizeof(v_string), v_string };
static const struct kparam_array arr_desc = { 3, sizeof(int), &v_arr_num, &param_ops_int, v_arr };
static const struct kparam_array bytes_desc = { 4, 1, nullptr, &param_ops_byte, v_bytes };

#define P(name, ops, var) { name, nullptr, &ops, 0644, -1, 0, { .arg = &var } }

static const struct kernel_param table[] = {
	P("t.byte", param_ops_byte, v_byte),
	P("t.short", param_ops_short, v_short),
	P("t.ushort", param_ops_ushort, v_ushort),
	P("t.int", param_ops_int, v_int),
	P("t.uint", param_ops_uint, v_uint),
	P("t.long", param_ops_long, v_long),
	P("t.ulong", param_ops_ulong, v_ulong),
	P("t.ullong", param_ops_ullong, v_ullong),
	P("t.bool", param_ops_bool, v_bool),
	P("t.invbool", param_ops_invbool, v_invbool),
	P("t.enable_only", param_ops_bool_enable_only, v_enable_only),
	P("t.bint", param_ops_bint, v_bint),
	P("t.charp", param_ops_charp, v_charp),
	P("a_b", param_ops_int, v_ab),
	{ "t.string", nullptr, &param_ops_string, 0644, -1, 0, { .str = &string_desc } },
	{ "t.arr", nullptr, &param_array_ops, 0644, -1, 0, { .arr = &arr_desc } },
	{ "t.bytes", nullptr, &param_array_ops, 0644, -1, 0, { .arr = &bytes_desc } },
	{ "t.level2", nullptr, &param_ops_int, 0644, 2, 0, { .arg = &v_level2 } },
	{ "t.unsafe", nullptr, &param_ops_int, 0644, -1, KERNEL_PARAM_FL_UNSAFE,
	  { .arg = &v_unsafe } },
};

// The unknown-word handler used by the cases that pass one.
struct unknown_call {
	std::string param;
	bool has_val;
	std::string val;
	std::string doing;
};
static std::vector<unknown_call> g_unknown;
static int g_unknown_result;
static bool g_unknown_enables_irqs;

static int record_unknown(char *param, char *val, const char *doing, void *arg)
{
	g_unknown.push_back({ param, val != nullptr, val ? val : "", doing });
	if (g_unknown_enables_irqs)
		tarel_host_eflags |= X86_EFLAGS_IF;
	return g_unknown_result;
}

class ParamsTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		g_log.clear();
		g_taints.clear();
		g_unknown.clear();
		g_unknown_result = 0;
		g_unknown_enables_irqs = false;
		tarel_host_eflags = X86_EFLAGS_IF;
		v_byte = 0;
		v_short = 0;
		v_ushort = 0;
		v_int = v_ab = v_level2 = v_unsafe = v_bint = 0;
		v_uint = 0;
		v_long = 0;
		v_ulong = 0;
		v_ullong = 0;
		v_bool = v_invbool = v_enable_only = false;
		memset(v_string, 0, sizeof(v_string));
		memset(v_arr, 0, sizeof(v_arr));
		v_arr_num = 0;
		memset(v_bytes, 0, sizeof(v_bytes));
	}
	void TearDown() override
	{
		// Releases a heap copy of the charp value, if one was made.
		destroy_params(table, ARRAY_SIZE(table));
		v_charp = nullptr;
	}

	// Parses a copy of line that outlives the call (charp values and the
	// returned rest point into it).
	char *parse(const char *line, s16 min_level = -1, s16 max_level = -1,
		    parse_unknown_fn unknown = nullptr)
	{
		lines_.emplace_back(line, line + strlen(line) + 1);
		return parse_args("test", lines_.back().data(), table, ARRAY_SIZE(table), min_level,
				  max_level, nullptr, unknown);
	}

	std::vector<std::vector<char>> lines_;
};

static long result_errno(char *ret)
{
	return IS_ERR(ret) ? PTR_ERR(ret) : 0;
}

#define KERR "\0013"
#define KWARN "\0014"
#define KNOTICE "\0015"

// One command line, its result and what it leaves behind.
struct parse_case {
	const char *what;
	const char *line;
	long err;		// expected error, 0 for NULL (whole line parsed)
	const char *log;	// exact log text
	std::function<void()> check;
};

TEST_F(ParamsTest, CommandLines)
{
	const std::vector<parse_case> cases = {
		{ "decimal int", "t.int=42", 0, "", [] { EXPECT_EQ(v_int, 42); } },
		{ "0x prefix is hexadecimal", "t.int=0x10", 0, "", [] { EXPECT_EQ(v_int, 16); } },
		{ "leading 0 is octal", "t.int=010", 0, "", [] { EXPECT_EQ(v_int, 8); } },
		{ "negative int", "t.int=-7", 0, "", [] { EXPECT_EQ(v_int, -7); } },
		{ "trailing garbage is invalid", "t.int=1x", -EINVAL,
		  KERR "test: `1x' invalid for parameter `t.int'\n", [] { EXPECT_EQ(v_int, 0); } },
		{ "empty int value is invalid", "t.int=", -EINVAL,
		  KERR "test: `' invalid for parameter `t.int'\n", nullptr },
		{ "int without a value is refused", "t.int", -EINVAL,
		  KERR "test: `' invalid for parameter `t.int'\n", nullptr },
		{ "short out of range is refused, not truncated", "t.short=40000", -ERANGE,
		  KERR "test: `40000' invalid for parameter `t.short'\n",
		  [] { EXPECT_EQ(v_short, 0); } },
		{ "short minimum", "t.short=-32768", 0, "", [] { EXPECT_EQ(v_short, -32768); } },
		{ "byte maximum, ushort one past its maximum", "t.byte=255 t.ushort=65536", -ERANGE,
		  KERR "test: `65536' invalid for parameter `t.ushort'\n",
		  [] { EXPECT_EQ(v_byte, 255); } },
		{ "uint refuses a sign", "t.uint=-1", -EINVAL,
		  KERR "test: `-1' invalid for parameter `t.uint'\n", nullptr },
		{ "uint maximum", "t.uint=4294967295", 0, "", [] { EXPECT_EQ(v_uint, 4294967295u); } },
		{ "uint one past its maximum", "t.uint=4294967296", -ERANGE,
		  KERR "test: `4294967296' invalid for parameter `t.uint'\n", nullptr },
		{ "long, ulong and ullong are 64-bit",
		  "t.long=-9223372036854775808 t.ulong=0xffffffffffffffff t.ullong=18446744073709551615",
		  0, "", [] {
			  EXPECT_EQ(v_long, LONG_MIN);
			  EXPECT_EQ(v_ulong, ~0UL);
			  EXPECT_EQ(v_ullong, ~0ULL);
		  } },
		{ "a trailing newline is accepted", "t.int=5\n", 0, "", [] { EXPECT_EQ(v_int, 5); } },

		{ "hyphen and underscore are one character", "a-b=3", 0, "", [] { EXPECT_EQ(v_ab, 3); } },
		{ "underscore in the table, underscore given", "a_b=4", 0, "",
		  [] { EXPECT_EQ(v_ab, 4); } },
		{ "a dot is not an underscore", "a.b=5", -ENOENT,
		  KERR "test: Unknown parameter `a.b'\n", [] { EXPECT_EQ(v_ab, 0); } },
		{ "hyphen in a prefixed name", "t.enable-only", 0, "",
		  [] { EXPECT_TRUE(v_enable_only); } },
		{ "unknown word without a handler", "nosuch=1", -ENOENT,
		  KERR "test: Unknown parameter `nosuch'\n", nullptr },
		{ "a prefix of a name is unknown", "t.in=1", -ENOENT,
		  KERR "test: Unknown parameter `t.in'\n", nullptr },
		{ "errors do not stop the parse; the last error is returned",
		  "nosuch t.int=zz t.uint=9", -EINVAL,
		  KERR "test: Unknown parameter `nosuch'\n" KERR
		       "test: `zz' invalid for parameter `t.int'\n",
		  [] { EXPECT_EQ(v_uint, 9u); } },

		{ "bool without a value is true", "t.bool", 0, "", [] { EXPECT_TRUE(v_bool); } },
		{ "bool forms", "t.bool=on t.bool=n t.bool=Yes", 0, "", [] { EXPECT_TRUE(v_bool); } },
		{ "bool of", "t.bool=1 t.bool=of", 0, "", [] { EXPECT_FALSE(v_bool); } },
		{ "bool refuses other text", "t.bool=x", -EINVAL,
		  KERR "test: `x' invalid for parameter `t.bool'\n", nullptr },
		{ "bool empty value", "t.bool=", -EINVAL,
		  KERR "test: `' invalid for parameter `t.bool'\n", nullptr },
		{ "invbool stores the opposite", "t.invbool=0", 0, "", [] { EXPECT_TRUE(v_invbool); } },
		{ "invbool without a value is invalid", "t.invbool", -EINVAL,
		  KERR "test: `' invalid for parameter `t.invbool'\n", [] { EXPECT_FALSE(v_invbool); } },
		{ "bint without a value is 1", "t.bint", 0, "", [] { EXPECT_EQ(v_bint, 1); } },
		{ "bint stores 0 or 1", "t.bint=Y t.bint=n", 0, "", [] { EXPECT_EQ(v_bint, 0); } },
		{ "enable-only: on then off is refused", "t.enable_only=1 t.enable_only=0", -EROFS,
		  KERR "test: `0' invalid for parameter `t.enable_only'\n",
		  [] { EXPECT_TRUE(v_enable_only); } },
		{ "enable-only: off on off and on again are fine",
		  "t.enable_only=0 t.enable_only=1 t.enable_only=1", 0, "",
		  [] { EXPECT_TRUE(v_enable_only); } },

		{ "charp", "t.charp=hello", 0, "", [] { EXPECT_STREQ(v_charp, "hello"); } },
		{ "charp empty value", "t.charp=", 0, "", [] { EXPECT_STREQ(v_charp, ""); } },
		{ "charp replaced", "t.charp=one t.charp=two", 0, "",
		  [] { EXPECT_STREQ(v_charp, "two"); } },
		{ "quoted value keeps its blank", "t.charp=\"a b\"", 0, "",
		  [] { EXPECT_STREQ(v_charp, "a b"); } },
		{ "quoted word", "\"t.charp=x  y\" t.int=1", 0, "", [] {
			  EXPECT_STREQ(v_charp, "x  y");
			  EXPECT_EQ(v_int, 1);
		  } },
		{ "string fits with its NUL", "t.string=abcdefg", 0, "",
		  [] { EXPECT_STREQ(v_string, "abcdefg"); } },
		{ "string one too long", "t.string=abcdefgh", -ENOSPC,
		  KERR "t.string: string doesn't fit in 7 chars.\n" KERR
		       "test: `abcdefgh' too large for parameter `t.string'\n",
		  [] { EXPECT_STREQ(v_string, ""); } },
		{ "string empty value", "t.string=", 0, "", [] { EXPECT_STREQ(v_string, ""); } },
		{ "string without a value is invalid", "t.string", -EINVAL,
		  KERR "test: `' invalid for parameter `t.string'\n", nullptr },

		{ "array of three", "t.arr=1,2,3", 0, "", [] {
			  EXPECT_EQ(v_arr_num, 3u);
			  EXPECT_EQ(v_arr[0], 1);
			  EXPECT_EQ(v_arr[1], 2);
			  EXPECT_EQ(v_arr[2], 3);
		  } },
		{ "array with fewer elements counts them", "t.arr=0x7,-1", 0, "", [] {
			  EXPECT_EQ(v_arr_num, 2u);
			  EXPECT_EQ(v_arr[0], 7);
			  EXPECT_EQ(v_arr[1], -1);
		  } },
		{ "array of three given four", "t.arr=1,2,3,4", -EINVAL,
		  KERR "t.arr: can only take 3 arguments\n" KERR
		       "test: `1' invalid for parameter `t.arr'\n",
		  [] {
			  EXPECT_EQ(v_arr_num, 3u);
			  EXPECT_EQ(v_arr[2], 3);
		  } },
		{ "array stops at an empty piece", "t.arr=1,,3", -EINVAL,
		  KERR "test: `1' invalid for parameter `t.arr'\n", [] {
			  EXPECT_EQ(v_arr_num, 1u);
			  EXPECT_EQ(v_arr[0], 1);
			  EXPECT_EQ(v_arr[2], 0);
		  } },
		{ "array empty value is one empty element", "t.arr=", -EINVAL,
		  KERR "test: `' invalid for parameter `t.arr'\n",
		  [] { EXPECT_EQ(v_arr_num, 0u); } },
		{ "array element out of range", "t.bytes=1,256", -ERANGE,
		  KERR "test: `1' invalid for parameter `t.bytes'\n", [] { EXPECT_EQ(v_bytes[0], 1); } },
		{ "array without a count", "t.bytes=9,8,7,6", 0, "", [] {
			  EXPECT_EQ(v_bytes[0], 9);
			  EXPECT_EQ(v_bytes[3], 6);
		  } },

		{ "parameter of another level is skipped", "t.level2=5", 0, "",
		  [] { EXPECT_EQ(v_level2, 0); } },
		{ "unsafe parameter taints and is set", "t.unsafe=2", 0,
		  KNOTICE "Setting dangerous option t.unsafe - tainting kernel\n", [] {
			  EXPECT_EQ(v_unsafe, 2);
			  ASSERT_EQ(g_taints.size(), 1u);
			  EXPECT_EQ(g_taints[0], (unsigned)TAINT_USER);
		  } },
		{ "white space of any kind between words", " \t t.int=1\n\tt.uint=2  ", 0, "", [] {
			  EXPECT_EQ(v_int, 1);
			  EXPECT_EQ(v_uint, 2u);
		  } },
		{ "empty line", "   ", 0, "", nullptr },
	};

	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		SetUp();
		char *ret = parse(c.line);
		if (c.err) {
			EXPECT_EQ(result_errno(ret), c.err);
		} else {
			EXPECT_EQ(ret, nullptr);
		}
		EXPECT_EQ(g_log, c.log);
		if (c.check)
			c.check();
		TearDown();
	}
}

TEST_F(ParamsTest, CharpTooLong)
{
	std::string line = "t.charp=" + std::string(1024, 'x');
	EXPECT_EQ(parse(line.c_str()), nullptr);
	EXPECT_EQ(strlen(v_charp), 1024u);

	g_log.clear();
	line = "t.charp=" + std::string(1025, 'y');
	EXPECT_EQ(result_errno(parse(line.c_str())), -ENOSPC);
	EXPECT_EQ(g_log, KERR "t.charp: string parameter too long\n" KERR "test: `" +
				 std::string(1025, 'y') + "' too large for parameter `t.charp'\n");
	// The earlier value is kept.
	EXPECT_EQ(strlen(v_charp), 1024u);
}

TEST_F(ParamsTest, LevelWindow)
{
	EXPECT_EQ(parse("t.level2=5 t.int=1", 2, 2), nullptr);
	EXPECT_EQ(v_level2, 5);
	EXPECT_EQ(v_int, 0) << "an ordinary parameter belongs to level -1";

	EXPECT_EQ(parse("t.level2=6", -1, 1), nullptr);
	EXPECT_EQ(v_level2, 5);
	EXPECT_EQ(parse("t.level2=7 t.int=2", -1, 7), nullptr);
	EXPECT_EQ(v_level2, 7);
	EXPECT_EQ(v_int, 2);
}

TEST_F(ParamsTest, DoubleDashEndsTheArguments)
{
	char *rest = parse("t.int=1 -- t.int=2 x=\"y z\"");
	ASSERT_FALSE(IS_ERR_OR_NULL(rest));
	EXPECT_STREQ(rest, "t.int=2 x=\"y z\"") << "the rest is returned unparsed";
	EXPECT_EQ(v_int, 1);

	// An earlier error wins over the rest of the line.
	EXPECT_EQ(result_errno(parse("nosuch -- t.int=3")), -ENOENT);
	EXPECT_EQ(v_int, 1);

	// "--" with a value is an ordinary word.
	g_log.clear();
	EXPECT_EQ(result_errno(parse("--=x t.int=4")), -ENOENT);
	EXPECT_EQ(g_log, KERR "test: Unknown parameter `--'\n");
	EXPECT_EQ(v_int, 4);

	// "--" at the very end leaves an empty rest.
	rest = parse("t.int=5 --");
	ASSERT_FALSE(IS_ERR_OR_NULL(rest));
	EXPECT_STREQ(rest, "");
}

TEST_F(ParamsTest, UnknownWordHandler)
{
	EXPECT_EQ(parse("t.int=1 foo bar=baz t.int=2 q=\"a b\"", -1, -1, record_unknown), nullptr);
	EXPECT_EQ(v_int, 2);
	ASSERT_EQ(g_unknown.size(), 3u);
	EXPECT_EQ(g_unknown[0].param, "foo");
	EXPECT_FALSE(g_unknown[0].has_val);
	EXPECT_EQ(g_unknown[0].doing, "test");
	EXPECT_EQ(g_unknown[1].param, "bar");
	EXPECT_EQ(g_unknown[1].val, "baz");
	EXPECT_EQ(g_unknown[2].param, "q");
	EXPECT_EQ(g_unknown[2].val, "a b");
	EXPECT_EQ(g_log, "");

	// A known parameter never reaches the handler, even at another level.
	g_unknown.clear();
	EXPECT_EQ(parse("t.level2=1", -1, -1, record_unknown), nullptr);
	EXPECT_TRUE(g_unknown.empty());

	// The handler's error is reported like a parameter's.
	g_unknown_result = -ENOSPC;
	EXPECT_EQ(result_errno(parse("big=1", -1, -1, record_unknown)), -ENOSPC);
	EXPECT_EQ(g_log, KERR "test: `1' too large for parameter `big'\n");

	g_log.clear();
	g_unknown_result = -ENOENT;
	EXPECT_EQ(result_errno(parse("gone", -1, -1, record_unknown)), -ENOENT);
	EXPECT_EQ(g_log, KERR "test: Unknown parameter `gone'\n");

	// A positive result is a failure too, and must not come back as a
	// pointer into the line.
	g_log.clear();
	g_unknown_result = 1;
	EXPECT_EQ(result_errno(parse("odd=2", -1, -1, record_unknown)), -EINVAL);
	EXPECT_EQ(g_log, KERR "test: `2' invalid for parameter `odd'\n");
}

TEST_F(ParamsTest, HandlerThatEnablesInterruptsIsReported)
{
	g_unknown_enables_irqs = true;
	tarel_host_eflags &= ~X86_EFLAGS_IF;
	EXPECT_EQ(parse("sti=1", -1, -1, record_unknown), nullptr);
	EXPECT_EQ(g_log, KWARN "test: option 'sti' enabled irq's!\n");

	// With interrupts on before the word there is nothing to say.
	g_log.clear();
	EXPECT_EQ(parse("sti=1", -1, -1, record_unknown), nullptr);
	EXPECT_EQ(g_log, "");
}

// ---- Reading values back ----

static std::string get(const struct kernel_param &kp)
{
	std::vector<char> buf(4096, '\xee');
	int n = kp.ops->get(buf.data(), &kp);
	EXPECT_GE(n, 0);
	EXPECT_EQ(strlen(buf.data()), (size_t)n) << "get must return what it wrote";
	return std::string(buf.data(), n);
}

static const struct kernel_param &find(const char *name)
{
	for (const auto &kp : table)
		if (parameq(kp.name, name))
			return kp;
	abort();
}

TEST_F(ParamsTest, GetFormats)
{
	ASSERT_EQ(parse("t.byte=200 t.short=-5 t.ushort=65535 t.int=-3 t.uint=7 t.long=-1 "
			"t.ulong=18446744073709551615 t.ullong=1 t.bool t.invbool=y t.bint "
			"t.charp=hi t.string=str"),
		  nullptr);
	EXPECT_EQ(get(find("t.byte")), "200\n");
	EXPECT_EQ(get(find("t.short")), "-5\n");
	EXPECT_EQ(get(find("t.ushort")), "65535\n");
	EXPECT_EQ(get(find("t.int")), "-3\n");
	EXPECT_EQ(get(find("t.uint")), "7\n");
	EXPECT_EQ(get(find("t.long")), "-1\n");
	EXPECT_EQ(get(find("t.ulong")), "18446744073709551615\n");
	EXPECT_EQ(get(find("t.ullong")), "1\n");
	EXPECT_EQ(get(find("t.bool")), "Y\n");
	EXPECT_EQ(get(find("t.invbool")), "Y\n") << "invbool=y stores false";
	EXPECT_EQ(get(find("t.bint")), "1\n");
	EXPECT_EQ(get(find("t.charp")), "hi\n");
	EXPECT_EQ(get(find("t.string")), "str\n");
	v_bool = false;
	v_invbool = true;
	EXPECT_EQ(get(find("t.bool")), "N\n");
	EXPECT_EQ(get(find("t.invbool")), "N\n");
}

TEST_F(ParamsTest, ArrayGet)
{
	// The reading side runs under the parameter lock, as sysfs does.
	kernel_param_lock(nullptr);
	v_arr[0] = 5;
	v_arr[1] = 6;
	v_arr_num = 2;
	EXPECT_EQ(get(find("t.arr")), "5,6\n");
	v_arr_num = 0;
	EXPECT_EQ(get(find("t.arr")), "");
	// Without a count every element is read.
	v_bytes[0] = 1;
	v_bytes[3] = 255;
	EXPECT_EQ(get(find("t.bytes")), "1,0,0,255\n");
	kernel_param_unlock(nullptr);
}

// ---- Names and words ----

TEST(ParamNames, Parameq)
{
	struct {
		const char *a, *b;
		bool eq;
	} cases[] = {
		{ "a_b", "a-b", true },  { "a-b", "a_b", true },   { "a-b", "a-b", true },
		{ "a.b", "a_b", false }, { "ab", "a_b", false },   { "a_b", "a_bc", false },
		{ "a_bc", "a_b", false }, { "", "", true },        { "Abc", "abc", false },
	};
	for (const auto &c : cases)
		EXPECT_EQ(parameq(c.a, c.b), c.eq) << c.a << " vs " << c.b;

	EXPECT_TRUE(parameqn("reset-devices", "reset_devices", 13));
	EXPECT_TRUE(parameqn("root=/dev/sda", "root=", 5));
	EXPECT_FALSE(parameqn("roo", "root=", 5));
	EXPECT_TRUE(parameqn("quietx", "quiet", 5)) << "only the first n characters count";
	// Both texts ending before n: equal, and nothing beyond is read.
	EXPECT_TRUE(parameqn("a-b", "a_b", 100));
}

TEST(ParamNames, NextArg)
{
	struct {
		const char *what;
		const char *line;
		std::vector<std::pair<std::string, const char *>> words; // name, value or null
	} cases[] = {
		{ "plain words", "a=1 b c=", { { "a", "1" }, { "b", nullptr }, { "c", "" } } },
		{ "quoted value", "a=\"b c\" d", { { "a", "b c" }, { "d", nullptr } } },
		{ "quoted word", "\"a=b c\" d", { { "a", "b c" }, { "d", nullptr } } },
		{ "quoted word without value", "\"a b\"", { { "a b", nullptr } } },
		{ "only the first = splits", "a=b=c", { { "a", "b=c" } } },
		{ "= as the first byte is part of the name", "=x y", { { "=x", nullptr }, { "y", nullptr } } },
		{ "quote inside a value", "a=b\"c d\"e f", { { "a", "b\"c d\"e" }, { "f", nullptr } } },
		{ "unterminated quote runs to the end", "a=\"b c", { { "a", "b c" } } },
		{ "tabs and newlines separate", "a\tb\nc", { { "a", nullptr }, { "b", nullptr }, { "c", nullptr } } },
		{ "lone quote", "\"", { { "", nullptr } } },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		std::vector<char> buf(c.line, c.line + strlen(c.line) + 1);
		char *args = buf.data();
		size_t i = 0;
		do {
			char *param, *val;
			ASSERT_LT(i, c.words.size());
			args = next_arg(args, &param, &val);
			EXPECT_EQ(std::string(param), c.words[i].first);
			if (c.words[i].second) {
				ASSERT_NE(val, nullptr);
				EXPECT_STREQ(val, c.words[i].second);
			} else {
				EXPECT_EQ(val, nullptr);
			}
			i++;
		} while (*args);
		EXPECT_EQ(i, c.words.size());
	}
}

// ---- Descriptors made by the declaration macros ----

static int mp_int = 3;
module_param(mp_int, int, 0644);
static bool mp_flag;
module_param_named(flag, mp_flag, bool, 0444);
static char mp_buf[4];
module_param_string(buf, mp_buf, sizeof(mp_buf), 0600);
static unsigned short mp_list[2];
static unsigned int mp_list_num;
module_param_array(mp_list, ushort, &mp_list_num, 0);
static long mp_core;
core_param(mp_core, mp_core, long, 0644);
static int mp_dangerous;
module_param_unsafe(mp_dangerous, int, 0);
static int mp_late;
late_param_cb(mp_late, &param_ops_int, &mp_late, 0);

TEST_F(ParamsTest, DeclaredParametersLandInTheTable)
{
	const struct kernel_param *start = __start___param, *stop = __stop___param;
	ASSERT_NE(start, nullptr);
	ASSERT_GE(stop - start, 7);

	struct {
		const char *name;
		u16 perm;
		s8 level;
		u8 flags;
	} expected[] = {
		{ "mp.mp_int", 0644, -1, 0 },	{ "mp.flag", 0444, -1, 0 },
		{ "mp.buf", 0600, -1, 0 },	{ "mp.mp_list", 0, -1, 0 },
		{ "mp_core", 0644, -1, 0 },	{ "mp.mp_dangerous", 0, -1, KERNEL_PARAM_FL_UNSAFE },
		{ "mp.mp_late", 0, 7, 0 },
	};
	for (const auto &e : expected) {
		const struct kernel_param *kp = start;
		while (kp < stop && strcmp(kp->name, e.name) != 0)
			kp++;
		ASSERT_LT(kp, stop) << e.name;
		EXPECT_EQ(kp->perm, e.perm) << e.name;
		EXPECT_EQ(kp->level, e.level) << e.name;
		EXPECT_EQ(kp->flags, e.flags) << e.name;
		EXPECT_EQ(kp->mod, nullptr) << e.name;
	}

	char line[] = "mp.mp-int=9 mp.flag mp.buf=abc mp.mp_list=1,65535 mp_core=-2 mp.mp_late=4";
	EXPECT_EQ(parse_args("test", line, start, stop - start, -1, -1, nullptr, nullptr), nullptr);
	EXPECT_EQ(mp_int, 9);
	EXPECT_TRUE(mp_flag);
	EXPECT_STREQ(mp_buf, "abc");
	EXPECT_EQ(mp_list_num, 2u);
	EXPECT_EQ(mp_list[1], 65535);
	EXPECT_EQ(mp_core, -2);
	EXPECT_EQ(mp_late, 0) << "a level-7 parameter waits for its pass";
	EXPECT_EQ(g_log, "");

	char too_long[] = "mp.buf=abcd";
	EXPECT_EQ(result_errno(parse_args("test", too_long, start, stop - start, -1, -1, nullptr,
					  nullptr)),
		  -ENOSPC);
	EXPECT_STREQ(mp_buf, "abc");
}
