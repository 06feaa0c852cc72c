/* Start-up code and data: placed in sections that are freed once start-up
 * ends, and the tables through which subsystems hand start-up work in. */
#ifndef _TAREL_INIT_H
#define _TAREL_INIT_H

#include <tarel/compiler.h>
#include <tarel/types.h>

#define __init __section(".init.text") __cold notrace
#define __initdata __section(".init.data")
#define __initconst __section(".init.rodata")
#define __exitdata __section(".exit.data")
#define __exit __section(".exit.text") __cold notrace
#define __ref __section(".ref.text") noinline
#define __refdata __section(".ref.data")
#define __head __section(".head.text")
/* Code the module loader calls too: kept after start-up. */
#define __init_or_module

/* Sections that hold tables read by start-up.  In a host test build the
 * linker's own __start_/__stop_ symbols bound them, so the names are plain
 * identifiers there. */
#ifdef TAREL_HOSTED
#define TAREL_TABLE_SECTION(kernel_name, host_name) __section(#host_name)
#else
#define TAREL_TABLE_SECTION(kernel_name, host_name) __section(kernel_name)
#endif

typedef int (*initcall_t)(void);
typedef void (*exitcall_t)(void);
typedef int initcall_entry_t;

/* The function an initcall entry points to: the entry holds the signed
 * offset from itself to the function. */
static inline initcall_t initcall_from_entry(const initcall_entry_t *entry)
{
	return (initcall_t)((unsigned long)entry + *entry);
}

/* Initcalls: one 32-bit self-relative entry per function in the level's
 * section, in link order.  The entry is emitted by a never-called helper
 * whose assembly names the function, so static functions work as well.
 * Host test builds (position-independent) keep only the type check. */
#ifdef TAREL_HOSTED
#define ___define_initcall(fn, id, sec)                                          \
	static_assert(__same_type(&(fn), initcall_t), "initcall type")
#else
#define ___define_initcall(fn, id, sec)                                          \
	static_assert(__same_type(&(fn), initcall_t), "initcall type");          \
	static void __used __section(".discard.initcall")                       \
		__PASTE(__initcall_emit_##fn, id)(void)                          \
	{                                                                        \
		__asm__ __volatile__(".pushsection \"" sec "\", \"a\"\n"          \
				     ".balign 4\n"                                \
				     ".long %c0 - .\n"                           \
				     ".popsection\n"                             \
				     : : "i"(fn));                               \
	}
#endif
#define __define_initcall(fn, id) ___define_initcall(fn, id, ".initcall" #id ".init")

#define early_initcall(fn) ___define_initcall(fn, early, ".initcallearly.init")
#define pure_initcall(fn) __define_initcall(fn, 0)
#define core_initcall(fn) __define_initcall(fn, 1)
#define core_initcall_sync(fn) __define_initcall(fn, 1s)
#define postcore_initcall(fn) __define_initcall(fn, 2)
#define postcore_initcall_sync(fn) __define_initcall(fn, 2s)
#define arch_initcall(fn) __define_initcall(fn, 3)
#define arch_initcall_sync(fn) __define_initcall(fn, 3s)
#define subsys_initcall(fn) __define_initcall(fn, 4)
#define subsys_initcall_sync(fn) __define_initcall(fn, 4s)
#define fs_initcall(fn) __define_initcall(fn, 5)
#define fs_initcall_sync(fn) __define_initcall(fn, 5s)
#define rootfs_initcall(fn) __define_initcall(fn, rootfs)
#define device_initcall(fn) __define_initcall(fn, 6)
#define device_initcall_sync(fn) __define_initcall(fn, 6s)
#define late_initcall(fn) __define_initcall(fn, 7)
#define late_initcall_sync(fn) __define_initcall(fn, 7s)
#define __initcall(fn) device_initcall(fn)
#define console_initcall(fn) ___define_initcall(fn, con, ".con_initcall.init")

extern "C" {
extern char boot_command_line[];
extern char *saved_command_line;
extern unsigned int reset_devices;
}

/* Boot options: a fixed table of option texts with handlers, filled at build
 * time by __setup and early_param next to each handler and walked by the
 * start-up passes over the command line.  Rows, texts and handlers are all
 * start-up data and code, gone once start-up ends. */
struct obs_kernel_param {
	const char *str;
	int (*setup_func)(char *);
	int early;
};

#ifdef TAREL_HOSTED
/* The host linker bounds the section by its own names; weak so that a test
 * program without rows sees an empty table instead of failing to link. */
#define __setup_start __start_init_setup
#define __setup_end __stop_init_setup
extern "C" {
extern const struct obs_kernel_param __setup_start[] __attribute__((__weak__));
extern const struct obs_kernel_param __setup_end[] __attribute__((__weak__));
}
#else
extern "C" {
extern const struct obs_kernel_param __setup_start[], __setup_end[];
}
#endif

/* One row.  The option text lives in start-up data beside it; rows are
 * pointer-aligned and a whole number of pointers long, so the section is a
 * plain array. */
#define __setup_param(str, unique_id, fn, early)                                 \
	static const char __setup_str_##unique_id[] __initconst = str;          \
	static const struct obs_kernel_param __setup_##unique_id __used          \
		TAREL_TABLE_SECTION(".init.setup", init_setup)                  \
		__aligned(sizeof(void *)) = { __setup_str_##unique_id, fn, early }

/* An ordinary option: the handler gets the text after the option text and
 * returns non-zero when it consumed the word. */
#define __setup(str, fn) __setup_param(str, fn, fn, 0)

/* An early option, handled from architecture set-up: the handler gets the
 * value after "=" or NULL and returns non-zero when the value is malformed. */
#define early_param(str, fn) __setup_param(str, fn, fn, 1)

static_assert(sizeof(struct obs_kernel_param) % sizeof(void *) == 0,
	      "boot option rows must pack without gaps");

extern "C" {
/* The early pass over boot_command_line; only the first call does anything. */
void parse_early_param(void);
/* The early pass over a writable command line. */
void parse_early_options(char *cmdline);
/* The early pass's handler for every word; always 0. */
int do_early_param(char *param, char *val, const char *unused, void *arg);
}

#endif
