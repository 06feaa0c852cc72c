/* Parameter parsing: the command-line parser every pass over a command line
 * uses (early options, the boot pass, the per-level passes, a module's load
 * arguments) and the standard parameter types with their text formats. */
#include <tarel/bug.h>
#include <tarel/ctype.h>
#include <tarel/err.h>
#include <tarel/errno.h>
#include <tarel/irqflags.h>
#include <tarel/kernel.h>
#include <tarel/kstrtox.h>
#include <tarel/list.h>
#include <tarel/moduleparam.h>
#include <tarel/mutex.h>
#include <tarel/panic.h>
#include <tarel/printk.h>
#include <tarel/slab.h>
#include <tarel/spinlock.h>
#include <tarel/sprintf.h>
#include <tarel/string.h>

/* The size of the buffer a get function writes into (one sysfs page). */
static constexpr size_t PARAM_BUF_SIZE = 4096;

/* Longest value a charp parameter takes. */
static constexpr size_t CHARP_MAX_LEN = 1024;

/* Serialises setting and reading of the image's parameters.  A module's
 * parameters have their own lock inside the module; until the module loader
 * exists every parameter belongs to the image. */
static DEFINE_MUTEX(param_lock);

static struct mutex *kparam_mutex(struct module *mod)
{
	(void)mod;
	return &param_lock;
}

extern "C" void kernel_param_lock(struct module *mod)
{
	mutex_lock(kparam_mutex(mod));
}

extern "C" void kernel_param_unlock(struct module *mod)
{
	mutex_unlock(kparam_mutex(mod));
}

/* The array routines touch elements that sysfs may read concurrently: the
 * parser and sysfs always hold the owner's lock around them. */
static void check_kparam_locked(struct module *mod)
{
	BUG_ON(!mutex_is_locked(kparam_mutex(mod)));
}

/* ---- Names ---- */

static inline char dash2underscore(char c)
{
	return c == '-' ? '_' : c;
}

extern "C" bool parameqn(const char *a, const char *b, size_t n)
{
	for (size_t i = 0; i < n; i++) {
		if (dash2underscore(a[i]) != dash2underscore(b[i]))
			return false;
		/* Both ended together: nothing beyond may be read. */
		if (!a[i])
			return true;
	}
	return true;
}

extern "C" bool parameq(const char *a, const char *b)
{
	return parameqn(a, b, strlen(a) + 1);
}

/* ---- Splitting the command line ---- */

/* Words end at white space outside double quotes.  The first "=" (not as
 * the word's first byte) splits name from value; quotes around the whole
 * word or around the value are dropped.  Writes NULs into args. */
extern "C" char *next_arg(char *args, char **param, char **val)
{
	size_t i, equals = 0;
	bool in_quote = false, quoted = false;

	if (*args == '"') {
		args++;
		in_quote = true;
		quoted = true;
	}

	for (i = 0; args[i]; i++) {
		if (isspace(args[i]) && !in_quote)
			break;
		if (equals == 0 && args[i] == '=')
			equals = i;
		if (args[i] == '"')
			in_quote = !in_quote;
	}

	*param = args;
	if (!equals) {
		*val = nullptr;
	} else {
		args[equals] = '\0';
		*val = args + equals + 1;

		/* A quoted value: drop its quotes. */
		if (**val == '"') {
			(*val)++;
			if (args[i - 1] == '"')
				args[i - 1] = '\0';
		}
	}
	if (quoted && i > 0 && args[i - 1] == '"')
		args[i - 1] = '\0';

	if (args[i]) {
		args[i] = '\0';
		args += i + 1;
	} else {
		args += i;
	}

	return skip_spaces(args);
}

/* ---- The parser ---- */

static void param_check_unsafe(const struct kernel_param *kp)
{
	if (kp->flags & KERNEL_PARAM_FL_UNSAFE) {
		pr_notice("Setting dangerous option %s - tainting kernel\n", kp->name);
		add_taint(TAINT_USER, LOCKDEP_STILL_OK);
	}
}

static int parse_one(char *param, char *val, const char *doing,
		     const struct kernel_param *params, unsigned int num_params,
		     s16 min_level, s16 max_level, void *arg, parse_unknown_fn handle_unknown)
{
	for (unsigned int i = 0; i < num_params; i++) {
		const struct kernel_param *kp = &params[i];
		int err;

		if (!parameq(param, kp->name))
			continue;
		/* The word belongs to another pass. */
		if (kp->level < min_level || kp->level > max_level)
			return 0;
		if (!val && !(kp->ops->flags & KERNEL_PARAM_OPS_FL_NOARG))
			return -EINVAL;
		pr_debug("handling %s with %p\n", param, (void *)kp->ops->set);
		kernel_param_lock(kp->mod);
		param_check_unsafe(kp);
		err = kp->ops->set(val, kp);
		kernel_param_unlock(kp->mod);
		return err;
	}

	if (handle_unknown) {
		pr_debug("doing %s: %s='%s'\n", doing, param, val);
		return handle_unknown(param, val, doing, arg);
	}

	pr_debug("Unknown argument '%s'\n", param);
	return -ENOENT;
}

extern "C" char *parse_args(const char *doing, char *args, const struct kernel_param *params,
			    unsigned int num, s16 min_level, s16 max_level, void *arg,
			    parse_unknown_fn unknown)
{
	char *param, *val, *err = nullptr;

	args = skip_spaces(args);
	if (*args)
		pr_debug("doing %s, parsing ARGS: '%s'\n", doing, args);

	while (*args) {
		bool irq_was_disabled;
		int ret;

		args = next_arg(args, &param, &val);
		/* A lone "--" hands the rest of the line to the caller. */
		if (!val && strcmp(param, "--") == 0)
			return err ?: args;

		irq_was_disabled = irqs_disabled();
		ret = parse_one(param, val, doing, params, num, min_level, max_level, arg, unknown);
		if (irq_was_disabled && !irqs_disabled())
			pr_warn("%s: option '%s' enabled irq's!\n", doing, param);

		switch (ret) {
		case 0:
			continue;
		case -ENOENT:
			pr_err("%s: Unknown parameter `%s'\n", doing, param);
			break;
		case -ENOSPC:
			pr_err("%s: `%s' too large for parameter `%s'\n", doing, val ?: "", param);
			break;
		default:
			pr_err("%s: `%s' invalid for parameter `%s'\n", doing, val ?: "", param);
			break;
		}

		/* The result travels as an error pointer: a handler that reports
		 * failure with a positive number must not come back looking like
		 * the rest of the line. */
		if (ret > 0 || ret < -MAX_ERRNO)
			ret = -EINVAL;
		err = static_cast<char *>(ERR_PTR(ret));
	}

	return err;
}

/* ---- Numbers ---- */

/* Strict conversion with base detection straight into the variable; the
 * variable is left alone on error. */
template <typename T, typename P, int (*parse)(const char *, unsigned int, P *)>
static int param_set_number(const char *val, const struct kernel_param *kp)
{
	P v;
	int ret;

	if (!val)
		return -EINVAL;
	ret = parse(val, 0, &v);
	if (ret)
		return ret;
	*static_cast<T *>(kp->arg) = static_cast<T>(v);
	return 0;
}

#define STANDARD_PARAM_DEF(name, type, format, parsetype, parsefn)                \
	extern "C" int param_set_##name(const char *val, const struct kernel_param *kp) \
	{                                                                        \
		return param_set_number<type, parsetype, parsefn>(val, kp);      \
	}                                                                        \
	extern "C" int param_get_##name(char *buffer, const struct kernel_param *kp) \
	{                                                                        \
		return scnprintf(buffer, PARAM_BUF_SIZE, format "\n",            \
				 *static_cast<type *>(kp->arg));                 \
	}                                                                        \
	extern "C" const struct kernel_param_ops param_ops_##name = {            \
		.flags = 0, .set = param_set_##name, .get = param_get_##name,    \
		.free = nullptr,                                                 \
	}

STANDARD_PARAM_DEF(byte, unsigned char, "%hhu", u8, kstrtou8);
STANDARD_PARAM_DEF(short, short, "%hi", s16, kstrtos16);
STANDARD_PARAM_DEF(ushort, unsigned short, "%hu", u16, kstrtou16);
STANDARD_PARAM_DEF(int, int, "%i", int, kstrtoint);
STANDARD_PARAM_DEF(uint, unsigned int, "%u", unsigned int, kstrtouint);
STANDARD_PARAM_DEF(long, long, "%li", long long, kstrtoll);
STANDARD_PARAM_DEF(ulong, unsigned long, "%lu", unsigned long long, kstrtoull);
STANDARD_PARAM_DEF(ullong, unsigned long long, "%llu", unsigned long long, kstrtoull);

/* ---- charp ---- */

/* A heap copy of a charp value; the variable points at val. */
struct kmalloced_param {
	struct list_head list;
	char val[];
};

static LIST_HEAD(kmalloced_params);
static DEFINE_SPINLOCK(kmalloced_params_lock);

static char *kmalloc_parameter(size_t size)
{
	struct kmalloced_param *p;

	p = static_cast<struct kmalloced_param *>(kmalloc(sizeof(*p) + size, GFP_KERNEL));
	if (!p)
		return nullptr;

	spin_lock(&kmalloced_params_lock);
	list_add(&p->list, &kmalloced_params);
	spin_unlock(&kmalloced_params_lock);

	return p->val;
}

/* Frees param only if it is one of our heap copies: a value that points
 * into the command line (set before the allocator existed) stays. */
static void maybe_kfree_parameter(void *param)
{
	struct kmalloced_param *p;

	spin_lock(&kmalloced_params_lock);
	list_for_each_entry(p, &kmalloced_params, list) {
		if (p->val == param) {
			list_del(&p->list);
			kfree(p);
			break;
		}
	}
	spin_unlock(&kmalloced_params_lock);
}

extern "C" int param_set_charp(const char *val, const struct kernel_param *kp)
{
	char **var = static_cast<char **>(kp->arg);
	size_t len;

	if (!val)
		return -EINVAL;
	len = strlen(val);
	if (len > CHARP_MAX_LEN) {
		pr_err("%s: string parameter too long\n", kp->name);
		return -ENOSPC;
	}

	maybe_kfree_parameter(*var);

	/* Before the slab allocator exists the value stays where it is: the
	 * command line it points into is never freed. */
	if (slab_is_available()) {
		*var = kmalloc_parameter(len + 1);
		if (!*var)
			return -ENOMEM;
		strcpy(*var, val);
	} else {
		*var = const_cast<char *>(val);
	}
	return 0;
}

extern "C" int param_get_charp(char *buffer, const struct kernel_param *kp)
{
	return scnprintf(buffer, PARAM_BUF_SIZE, "%s\n", *static_cast<char **>(kp->arg));
}

extern "C" void param_free_charp(void *arg)
{
	maybe_kfree_parameter(*static_cast<char **>(arg));
}

extern "C" const struct kernel_param_ops param_ops_charp = {
	.flags = 0, .set = param_set_charp, .get = param_get_charp, .free = param_free_charp,
};

/* ---- Booleans ---- */

extern "C" int param_set_bool(const char *val, const struct kernel_param *kp)
{
	/* A bare word means "on". */
	if (!val)
		val = "1";
	return kstrtobool(val, static_cast<bool *>(kp->arg));
}

extern "C" int param_get_bool(char *buffer, const struct kernel_param *kp)
{
	return scnprintf(buffer, PARAM_BUF_SIZE, "%c\n", *static_cast<bool *>(kp->arg) ? 'Y' : 'N');
}

extern "C" const struct kernel_param_ops param_ops_bool = {
	.flags = KERNEL_PARAM_OPS_FL_NOARG, .set = param_set_bool, .get = param_get_bool,
	.free = nullptr,
};

/* Once on, stays on. */
extern "C" int param_set_bool_enable_only(const char *val, const struct kernel_param *kp)
{
	bool *var = static_cast<bool *>(kp->arg);
	bool new_value;
	struct kernel_param dummy = *kp;
	int err;

	dummy.arg = &new_value;
	err = param_set_bool(val, &dummy);
	if (err)
		return err;
	if (!new_value && *var)
		return -EROFS;
	*var = new_value;
	return 0;
}

extern "C" const struct kernel_param_ops param_ops_bool_enable_only = {
	.flags = KERNEL_PARAM_OPS_FL_NOARG, .set = param_set_bool_enable_only,
	.get = param_get_bool, .free = nullptr,
};

extern "C" int param_set_invbool(const char *val, const struct kernel_param *kp)
{
	bool boolval;
	int ret;

	ret = kstrtobool(val, &boolval);
	if (ret == 0)
		*static_cast<bool *>(kp->arg) = !boolval;
	return ret;
}

extern "C" int param_get_invbool(char *buffer, const struct kernel_param *kp)
{
	return scnprintf(buffer, PARAM_BUF_SIZE, "%c\n", *static_cast<bool *>(kp->arg) ? 'N' : 'Y');
}

extern "C" const struct kernel_param_ops param_ops_invbool = {
	.flags = 0, .set = param_set_invbool, .get = param_get_invbool, .free = nullptr,
};

/* A boolean kept in an int: always 0 or 1. */
extern "C" int param_set_bint(const char *val, const struct kernel_param *kp)
{
	bool v;
	struct kernel_param dummy = *kp;
	int ret;

	dummy.arg = &v;
	ret = param_set_bool(val, &dummy);
	if (ret == 0)
		*static_cast<int *>(kp->arg) = v;
	return ret;
}

extern "C" const struct kernel_param_ops param_ops_bint = {
	.flags = KERNEL_PARAM_OPS_FL_NOARG, .set = param_set_bint, .get = param_get_int,
	.free = nullptr,
};

/* ---- Fixed string buffer ---- */

extern "C" int param_set_string(const char *val, const struct kernel_param *kp)
{
	const struct kparam_string *kps = kp->str;

	if (!val)
		return -EINVAL;
	/* maxlen counts the NUL; compared so that maxlen 0 cannot wrap. */
	if (strlen(val) >= kps->maxlen) {
		pr_err("%s: string doesn't fit in %u chars.\n", kp->name, kps->maxlen - 1);
		return -ENOSPC;
	}
	strcpy(kps->string, val);
	return 0;
}

extern "C" int param_get_string(char *buffer, const struct kernel_param *kp)
{
	return scnprintf(buffer, PARAM_BUF_SIZE, "%s\n", kp->str->string);
}

extern "C" const struct kernel_param_ops param_ops_string = {
	.flags = 0, .set = param_set_string, .get = param_get_string, .free = nullptr,
};

/* ---- Arrays ---- */

static void *array_elem(const struct kparam_array *arr, unsigned int i)
{
	return static_cast<char *>(arr->elem) + static_cast<size_t>(arr->elemsize) * i;
}

/* The elements in use: the recorded count, or the whole array. */
static unsigned int array_count(const struct kparam_array *arr)
{
	return arr->num ? *arr->num : arr->max;
}

/* Comma-separated pieces, each set through the element type.  Elements set
 * before a failure stay set, and so does the count of them.  The commas in
 * val are replaced by NULs: the pieces may be kept by the elements. */
static int param_array_set(const char *val, const struct kernel_param *kp)
{
	const struct kparam_array *arr = kp->arr;
	unsigned int temp_num;
	unsigned int *num = arr->num ? arr->num : &temp_num;
	struct kernel_param elem_kp = {};
	char *piece = const_cast<char *>(val);
	char save;

	if (!val)
		return -EINVAL;

	elem_kp.name = kp->name;
	elem_kp.mod = kp->mod;
	elem_kp.level = kp->level;

	*num = 0;
	do {
		size_t len;
		int ret;

		if (*num == arr->max) {
			pr_err("%s: can only take %i arguments\n", kp->name, (int)arr->max);
			return -EINVAL;
		}
		len = strcspn(piece, ",");
		save = piece[len];
		piece[len] = '\0';

		check_kparam_locked(kp->mod);
		elem_kp.arg = array_elem(arr, *num);
		ret = arr->ops->set(piece, &elem_kp);
		if (ret != 0)
			return ret;
		piece += len + 1;
		(*num)++;
	} while (save == ',');

	return 0;
}

/* The elements one after another, each element's closing newline turned
 * into the separator: "1,2,3\n". */
static int param_array_get(char *buffer, const struct kernel_param *kp)
{
	const struct kparam_array *arr = kp->arr;
	struct kernel_param elem_kp = *kp;
	unsigned int n = array_count(arr);
	int off = 0;

	for (unsigned int i = 0; i < n; i++) {
		int ret;

		if (i && off > 0)
			buffer[off - 1] = ',';
		elem_kp.arg = array_elem(arr, i);
		check_kparam_locked(kp->mod);
		ret = arr->ops->get(buffer + off, &elem_kp);
		if (ret < 0)
			return ret;
		off += ret;
	}
	buffer[off] = '\0';
	return off;
}

static void param_array_free(void *arg)
{
	const struct kparam_array *arr = static_cast<const struct kparam_array *>(arg);

	if (!arr->ops->free)
		return;
	for (unsigned int i = 0, n = array_count(arr); i < n; i++)
		arr->ops->free(array_elem(arr, i));
}

extern "C" const struct kernel_param_ops param_array_ops = {
	.flags = 0, .set = param_array_set, .get = param_array_get, .free = param_array_free,
};

/* ---- Tables ---- */

extern "C" void destroy_params(const struct kernel_param *params, unsigned int num)
{
	for (unsigned int i = 0; i < num; i++)
		if (params[i].ops->free)
			params[i].ops->free(params[i].arg);
}
