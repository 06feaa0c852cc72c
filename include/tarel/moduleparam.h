/* Typed parameters of the image and of modules: settable from the command
 * line (or a module's load arguments) and, when they have a mode, through
 * sysfs.
 *
 * A parameter is a constant descriptor in the "__param" section naming a
 * variable and its type (a kernel_param_ops).  Declaring one is a single
 * line next to the variable:
 *
 *	static int delay = 5;
 *	module_param(delay, int, 0644);
 *
 * A unit built into the image names its parameters "<module>.<name>" by
 * defining MODULE_PARAM_PREFIX (or TAREL_MODNAME) before including this
 * header; without either the name has no prefix, as for parameters of the
 * image itself ("panic"). */
#ifndef _TAREL_MODULEPARAM_H
#define _TAREL_MODULEPARAM_H

#include <tarel/compiler.h>
#include <tarel/init.h>
#include <tarel/kernel.h>
#include <tarel/types.h>

#ifndef MODULE_PARAM_PREFIX
#if defined(MODULE) || !defined(TAREL_MODNAME)
#define MODULE_PARAM_PREFIX ""
#else
#define MODULE_PARAM_PREFIX TAREL_MODNAME "."
#endif
#endif

#ifndef THIS_MODULE
/* The owner of parameters declared in the image; a module's build points
 * it at its own module before this header is read. */
#define THIS_MODULE ((struct module *)0)
#endif

struct module;
struct kernel_param;

/* kernel_param_ops.flags: the parameter may be given without "=value". */
#define KERNEL_PARAM_OPS_FL_NOARG (1U << 0)

struct kernel_param_ops {
	unsigned int flags;
	/* Returns 0 or a negative errno; val is NULL for a bare word. */
	int (*set)(const char *val, const struct kernel_param *kp);
	/* Writes into a 4096-byte buffer; returns the characters written. */
	int (*get)(char *buffer, const struct kernel_param *kp);
	/* Releases what set allocated for the variable; may be absent. */
	void (*free)(void *arg);
};

/* kernel_param.flags */
#define KERNEL_PARAM_FL_UNSAFE (1U << 0)	/* setting it taints the kernel */
#define KERNEL_PARAM_FL_HWPARAM (1U << 1)	/* describes hardware; no effect */

struct kparam_string {
	unsigned int maxlen;	/* buffer size, NUL included */
	char *string;
};

struct kparam_array {
	unsigned int max;	/* capacity in elements */
	unsigned int elemsize;
	unsigned int *num;	/* elements set; may be NULL */
	const struct kernel_param_ops *ops;
	void *elem;
};

struct kernel_param {
	const char *name;
	struct module *mod;
	const struct kernel_param_ops *ops;
	u16 perm;	/* sysfs mode; 0 = not in sysfs */
	s8 level;	/* -1, or the initcall level it is set before */
	u8 flags;
	union {
		void *arg;
		const struct kparam_string *str;
		const struct kparam_array *arr;
	};
};

static_assert(sizeof(struct kernel_param) % sizeof(void *) == 0,
	      "parameter rows must pack without gaps");

#ifdef TAREL_HOSTED
/* The host linker's bounds of the section share the image's names; weak so
 * that a program without parameters sees an empty table. */
extern "C" {
extern const struct kernel_param __start___param[] __attribute__((__weak__));
extern const struct kernel_param __stop___param[] __attribute__((__weak__));
}
#else
extern "C" {
extern const struct kernel_param __start___param[], __stop___param[];
}
#endif

/* One descriptor.  The "arg" argument is either a pointer to the variable or
 * a designated union member (".str = &...", ".arr = &..."). */
#define __module_param_call(prefix, name, ops, arg, perm, level, flags)         \
	static_assert(((perm) & ~0777) == 0, "parameter mode is not a file mode"); \
	static const char __param_str_##name[] = prefix #name;                  \
	static const struct kernel_param __param_##name __used                   \
		TAREL_TABLE_SECTION("__param", __param)                         \
		__aligned(sizeof(void *)) = {                                    \
			__param_str_##name, THIS_MODULE, ops, (u16)(perm),       \
			(s8)(level), (u8)(flags), { arg } }

/* Compile-time check that a variable has the type its parameter type
 * stores: a mismatch (or a const variable) does not compile. */
#define __param_check(name, p, type)                                            \
	static_assert(__same_type(*(p), type) &&                                 \
		      !tarel_is_same<__typeof__(*(p)), const type>::value,       \
		      "parameter " #name " does not have type " #type)

#define param_check_byte(name, p) __param_check(name, p, unsigned char)
#define param_check_short(name, p) __param_check(name, p, short)
#define param_check_ushort(name, p) __param_check(name, p, unsigned short)
#define param_check_int(name, p) __param_check(name, p, int)
#define param_check_uint(name, p) __param_check(name, p, unsigned int)
#define param_check_long(name, p) __param_check(name, p, long)
#define param_check_ulong(name, p) __param_check(name, p, unsigned long)
#define param_check_ullong(name, p) __param_check(name, p, unsigned long long)
#define param_check_charp(name, p) __param_check(name, p, char *)
#define param_check_bool(name, p) __param_check(name, p, bool)
#define param_check_bool_enable_only(name, p) __param_check(name, p, bool)
#define param_check_invbool(name, p) __param_check(name, p, bool)
#define param_check_bint(name, p) __param_check(name, p, int)

/* A parameter with its own type. */
#define module_param_cb(name, ops, arg, perm)                                   \
	__module_param_call(MODULE_PARAM_PREFIX, name, ops, arg, perm, -1, 0)
#define module_param_cb_unsafe(name, ops, arg, perm)                            \
	__module_param_call(MODULE_PARAM_PREFIX, name, ops, arg, perm, -1,      \
			    KERNEL_PARAM_FL_UNSAFE)

/* Parameters set just before the initcalls of one level. */
#define __level_param_cb(name, ops, arg, perm, level)                           \
	__module_param_call(MODULE_PARAM_PREFIX, name, ops, arg, perm, level, 0)
#define core_param_cb(name, ops, arg, perm) __level_param_cb(name, ops, arg, perm, 1)
#define postcore_param_cb(name, ops, arg, perm) __level_param_cb(name, ops, arg, perm, 2)
#define arch_param_cb(name, ops, arg, perm) __level_param_cb(name, ops, arg, perm, 3)
#define subsys_param_cb(name, ops, arg, perm) __level_param_cb(name, ops, arg, perm, 4)
#define fs_param_cb(name, ops, arg, perm) __level_param_cb(name, ops, arg, perm, 5)
#define device_param_cb(name, ops, arg, perm) __level_param_cb(name, ops, arg, perm, 6)
#define late_param_cb(name, ops, arg, perm) __level_param_cb(name, ops, arg, perm, 7)

/* A parameter of a standard type, named after its variable or not. */
#define module_param_named(name, value, type, perm)                             \
	param_check_##type(name, &(value));                                      \
	module_param_cb(name, &param_ops_##type, &(value), perm)
#define module_param_named_unsafe(name, value, type, perm)                      \
	param_check_##type(name, &(value));                                      \
	module_param_cb_unsafe(name, &param_ops_##type, &(value), perm)
#define module_param(name, type, perm) module_param_named(name, name, type, perm)
#define module_param_unsafe(name, type, perm)                                   \
	module_param_named_unsafe(name, name, type, perm)

/* A parameter of the image itself: no module prefix. */
#define core_param(name, var, type, perm)                                       \
	param_check_##type(name, &(var));                                        \
	__module_param_call("", name, &param_ops_##type, &(var), perm, -1, 0)
#define core_param_unsafe(name, var, type, perm)                                \
	param_check_##type(name, &(var));                                        \
	__module_param_call("", name, &param_ops_##type, &(var), perm, -1,      \
			    KERNEL_PARAM_FL_UNSAFE)

/* A text copied into a fixed buffer of len bytes (NUL included). */
#define module_param_string(name, string, len, perm)                            \
	static const struct kparam_string __param_string_##name = { len, string }; \
	__module_param_call(MODULE_PARAM_PREFIX, name, &param_ops_string,       \
			    .str = &__param_string_##name, perm, -1, 0)

/* A comma-separated list into an array; nump (may be NULL) gets the count. */
#define module_param_array_named(name, array, type, nump, perm)                 \
	param_check_##type(name, &(array)[0]);                                   \
	static const struct kparam_array __param_arr_##name = {                  \
		ARRAY_SIZE(array), sizeof((array)[0]), nump, &param_ops_##type,  \
		(array) };                                                       \
	__module_param_call(MODULE_PARAM_PREFIX, name, &param_array_ops,        \
			    .arr = &__param_arr_##name, perm, -1, 0)
#define module_param_array(name, type, nump, perm)                              \
	module_param_array_named(name, name, type, nump, perm)

extern "C" {

/* Splits the first word off a writable command line: *param gets the
 * name, *val the value (NULL without "="); returns the rest of the line. */
char *next_arg(char *args, char **param, char **val);

/* Name equality with "-" and "_" the same character: over the whole of a
 * (terminator included), or over the first n characters. */
bool parameq(const char *a, const char *b);
bool parameqn(const char *a, const char *b, size_t n);

typedef int (*parse_unknown_fn)(char *param, char *val, const char *doing, void *arg);

/* Parses a writable command line against a parameter table.  Returns NULL
 * when the whole line was parsed, the text after a lone "--", or an error
 * pointer carrying the last error (no error stops the parse). */
char *parse_args(const char *doing, char *args, const struct kernel_param *params,
		 unsigned int num, s16 min_level, s16 max_level, void *arg,
		 parse_unknown_fn unknown);

/* Calls the free of every entry whose type has one (a module going away). */
void destroy_params(const struct kernel_param *params, unsigned int num);

/* The parameter lock of a module, or of the image for NULL.  May sleep. */
void kernel_param_lock(struct module *mod);
void kernel_param_unlock(struct module *mod);

extern const struct kernel_param_ops param_ops_byte;
int param_set_byte(const char *val, const struct kernel_param *kp);
int param_get_byte(char *buffer, const struct kernel_param *kp);

extern const struct kernel_param_ops param_ops_short;
int param_set_short(const char *val, const struct kernel_param *kp);
int param_get_short(char *buffer, const struct kernel_param *kp);

extern const struct kernel_param_ops param_ops_ushort;
int param_set_ushort(const char *val, const struct kernel_param *kp);
int param_get_ushort(char *buffer, const struct kernel_param *kp);

extern const struct kernel_param_ops param_ops_int;
int param_set_int(const char *val, const struct kernel_param *kp);
int param_get_int(char *buffer, const struct kernel_param *kp);

extern const struct kernel_param_ops param_ops_uint;
int param_set_uint(const char *val, const struct kernel_param *kp);
int param_get_uint(char *buffer, const struct kernel_param *kp);

extern const struct kernel_param_ops param_ops_long;
int param_set_long(const char *val, const struct kernel_param *kp);
int param_get_long(char *buffer, const struct kernel_param *kp);

extern const struct kernel_param_ops param_ops_ulong;
int param_set_ulong(const char *val, const struct kernel_param *kp);
int param_get_ulong(char *buffer, const struct kernel_param *kp);

extern const struct kernel_param_ops param_ops_ullong;
int param_set_ullong(const char *val, const struct kernel_param *kp);
int param_get_ullong(char *buffer, const struct kernel_param *kp);

extern const struct kernel_param_ops param_ops_charp;
int param_set_charp(const char *val, const struct kernel_param *kp);
int param_get_charp(char *buffer, const struct kernel_param *kp);
void param_free_charp(void *arg);

extern const struct kernel_param_ops param_ops_bool;
int param_set_bool(const char *val, const struct kernel_param *kp);
int param_get_bool(char *buffer, const struct kernel_param *kp);

extern const struct kernel_param_ops param_ops_bool_enable_only;
int param_set_bool_enable_only(const char *val, const struct kernel_param *kp);

extern const struct kernel_param_ops param_ops_invbool;
int param_set_invbool(const char *val, const struct kernel_param *kp);
int param_get_invbool(char *buffer, const struct kernel_param *kp);

extern const struct kernel_param_ops param_ops_bint;
int param_set_bint(const char *val, const struct kernel_param *kp);

extern const struct kernel_param_ops param_ops_string;
int param_set_string(const char *val, const struct kernel_param *kp);
int param_get_string(char *buffer, const struct kernel_param *kp);

extern const struct kernel_param_ops param_array_ops;

} /* extern "C" */

#endif
