/* In-image checks of the parameter parser and of the image's parameter
 * table as the linker laid it out. */
#include <tarel/err.h>
#include <tarel/errno.h>
#include <tarel/kernel.h>
#include <tarel/ktest.h>
#include <tarel/moduleparam.h>
#include <tarel/string.h>

static int kt_int;
static bool kt_bool;
static char *kt_charp;
static char kt_string[6];
static int kt_arr[3];
static unsigned int kt_arr_num;

static const struct kparam_string kt_string_desc = { sizeof(kt_string), kt_string };
static const struct kparam_array kt_arr_desc = { 3, sizeof(int), &kt_arr_num, &param_ops_int,
						 kt_arr };

static const struct kernel_param kt_table[] = {
	{ "kt.int", nullptr, &param_ops_int, 0, -1, 0, { .arg = &kt_int } },
	{ "kt.flag_on", nullptr, &param_ops_bool, 0, -1, 0, { .arg = &kt_bool } },
	{ "kt.charp", nullptr, &param_ops_charp, 0, -1, 0, { .arg = &kt_charp } },
	{ "kt.string", nullptr, &param_ops_string, 0, -1, 0, { .str = &kt_string_desc } },
	{ "kt.arr", nullptr, &param_array_ops, 0, -1, 0, { .arr = &kt_arr_desc } },
};

static void parse_known_words(struct ktest_case *tc)
{
	char line[] = "  kt.int=0x20 kt.flag-on kt.charp=\"two words\" kt.string=abcde kt.arr=1,2 "
		      "-- rest=1";
	char *rest;

	rest = parse_args("ktest", line, kt_table, ARRAY_SIZE(kt_table), -1, -1, nullptr, nullptr);
	KTEST_ASSERT(tc, !IS_ERR_OR_NULL(rest));
	KTEST_EXPECT(tc, strcmp(rest, "rest=1") == 0);
	KTEST_EXPECT_EQ(tc, kt_int, 32);
	KTEST_EXPECT(tc, kt_bool);
	KTEST_EXPECT(tc, kt_charp && strcmp(kt_charp, "two words") == 0);
	KTEST_EXPECT(tc, strcmp(kt_string, "abcde") == 0);
	KTEST_EXPECT_EQ(tc, kt_arr_num, 2u);
	KTEST_EXPECT_EQ(tc, kt_arr[1], 2);
	destroy_params(kt_table, ARRAY_SIZE(kt_table));
}

static void parse_errors_keep_going(struct ktest_case *tc)
{
	char line[] = "kt.string=toolong kt.nosuch kt.int=7 kt.arr=1,2,3,4";
	char *ret;

	kt_int = 0;
	ret = parse_args("ktest", line, kt_table, ARRAY_SIZE(kt_table), -1, -1, nullptr, nullptr);
	KTEST_EXPECT(tc, IS_ERR(ret) && PTR_ERR(ret) == -EINVAL);
	KTEST_EXPECT_EQ(tc, kt_int, 7);
	KTEST_EXPECT_EQ(tc, kt_arr_num, 3u);
}

/* Every descriptor in the image's table must be whole: a padded or
 * misaligned section would show up here as garbage names or types. */
static void builtin_table_is_well_formed(struct ktest_case *tc)
{
	for (const struct kernel_param *kp = __start___param; kp < __stop___param; kp++) {
		KTEST_ASSERT(tc, kp->name && kp->name[0]);
		KTEST_ASSERT(tc, kp->ops && kp->ops->set);
		KTEST_EXPECT(tc, kp->level >= -1 && kp->level <= 7);
		KTEST_EXPECT(tc, (kp->perm & ~0777) == 0);
	}
	KTEST_EXPECT(tc, (size_t)((const char *)__stop___param - (const char *)__start___param) %
				 sizeof(struct kernel_param) == 0);
}

static struct ktest_case params_cases[] = {
	KTEST_CASE(parse_known_words),
	KTEST_CASE(parse_errors_keep_going),
	KTEST_CASE(builtin_table_is_well_formed),
};
KTEST_SUITE(params, params_cases);
