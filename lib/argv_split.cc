/* Cutting a command line into a NULL-terminated vector of words.
 *
 * The vector is one allocation with a hidden leading slot that keeps the
 * private copy of the string the words point into; argv_free finds it
 * there.  Words are runs of non-space bytes: no quoting, no escapes. */
#include <tarel/ctype.h>
#include <tarel/export.h>
#include <tarel/slab.h>
#include <tarel/string.h>

/* The largest allocation (4 MiB) holds the copy and its terminator. */
#define ARGV_MAX_COPY ((4UL << 20) - 1)

static int count_argc(const char *str)
{
	int count = 0;
	bool was_space = true;

	for (; *str; str++) {
		if (isspace(*str)) {
			was_space = true;
		} else if (was_space) {
			was_space = false;
			count++;
		}
	}
	return count;
}

extern "C" {

void argv_free(char **argv)
{
	argv--;
	kfree(argv[0]);
	kfree(argv);
}
EXPORT_SYMBOL(argv_free);

char **argv_split(gfp_t gfp, const char *str, int *argcp)
{
	char *argv_str = kstrndup(str, ARGV_MAX_COPY, gfp);
	if (!argv_str)
		return nullptr;

	int argc = count_argc(argv_str);
	char **argv = static_cast<char **>(kmalloc_array(argc + 2, sizeof(*argv), gfp));
	if (!argv) {
		kfree(argv_str);
		return nullptr;
	}

	*argv = argv_str;
	char **argv_ret = ++argv;
	bool was_space = true;
	for (; *argv_str; argv_str++) {
		if (isspace(*argv_str)) {
			was_space = true;
			*argv_str = '\0';
		} else if (was_space) {
			was_space = false;
			*argv++ = argv_str;
		}
	}
	*argv = nullptr;

	if (argcp)
		*argcp = argc;
	return argv_ret;
}
EXPORT_SYMBOL(argv_split);

} /* extern "C" */
