/* Initcall levels: process 1 runs every registered initialisation
 * function, level by level, each through do_one_initcall's checks, with
 * the optional blacklist and timing trace. */

#include <tarel/bug.h>
#include <tarel/errno.h>
#include <tarel/init.h>
#include <tarel/init_args.h>
#include <tarel/irqflags.h>
#include <tarel/kallsyms.h>
#include <tarel/kernel.h>
#include <tarel/timekeeping.h>
#include <tarel/list.h>
#include <tarel/memblock.h>
#include <tarel/moduleparam.h>
#include <tarel/preempt.h>
#include <tarel/printk.h>
#include <tarel/random.h>
#include <tarel/sched.h>
#include <tarel/start_kernel.h>
#include <tarel/string.h>
#include <tarel/tracepoint.h>
#include <trace/events/initcall.h>

DEFINE_TRACE(initcall_level);
DEFINE_TRACE(initcall_start);
DEFINE_TRACE(initcall_finish);

extern "C" {
extern initcall_entry_t __initcall_start[];
extern initcall_entry_t __initcall0_start[];
extern initcall_entry_t __initcall1_start[];
extern initcall_entry_t __initcall2_start[];
extern initcall_entry_t __initcall3_start[];
extern initcall_entry_t __initcall4_start[];
extern initcall_entry_t __initcall5_start[];
extern initcall_entry_t __initcall6_start[];
extern initcall_entry_t __initcall7_start[];
extern initcall_entry_t __initcall_end[];

bool initcall_debug;
}
core_param(initcall_debug, initcall_debug, bool, 0644);

struct blacklist_entry {
	struct list_head next;
	char *buf;
};

static LIST_HEAD(blacklisted_initcalls);

/* Splits the value at every comma (empty pieces included) and puts each
 * name at the head of the blacklist. */
static int __init initcall_blacklist(char *str)
{
	char *str_entry;

	do {
		str_entry = strsep(&str, ",");
		if (str_entry) {
			pr_debug("blacklisting initcall %s\n", str_entry);
			struct blacklist_entry *entry = (struct blacklist_entry *)memblock_virt_alloc(
				sizeof(*entry), 0);
			entry->buf = (char *)memblock_virt_alloc(strlen(str_entry) + 1, 0);
			strcpy(entry->buf, str_entry);
			list_add(&entry->next, &blacklisted_initcalls);
		}
	} while (str_entry);

	return 1;
}
__setup("initcall_blacklist=", initcall_blacklist);

extern "C" bool __init_or_module initcall_blacklisted(initcall_t fn)
{
	char fn_name[KSYM_SYMBOL_LEN];

	if (list_empty(&blacklisted_initcalls))
		return false;

	sprint_symbol_no_offset(fn_name, (unsigned long)fn);
	/* A module's symbol carries " [module]": compare the name only. */
	strreplace(fn_name, ' ', '\0');

	struct blacklist_entry *entry;
	list_for_each_entry(entry, &blacklisted_initcalls, next) {
		if (!strcmp(fn_name, entry->buf)) {
			pr_debug("initcall %s blacklisted\n", fn_name);
			return true;
		}
	}
	return false;
}

/* Timing of initcall_debug: one start time, since initcalls never overlap. */
static ktime_t initcall_calltime;

static __init_or_module void trace_initcall_start_cb(void *data, initcall_t fn)
{
	ktime_t *calltime = (ktime_t *)data;

	printk(KERN_DEBUG "calling  %pF @ %i\n", fn, current->pid);
	*calltime = ktime_get();
}

static __init_or_module void trace_initcall_finish_cb(void *data, initcall_t fn, int ret)
{
	ktime_t *calltime = (ktime_t *)data;
	ktime_t rettime = ktime_get();
	/* Nanoseconds divided by 1024, not 1000. */
	unsigned long long duration = (unsigned long long)(rettime - *calltime) >> 10;

	printk(KERN_DEBUG "initcall %pF returned %d after %lld usecs\n", fn, ret, duration);
}

/* Start-up step: with initcall_debug set, the two probes frame every
 * initcall with its timing lines. */
extern "C" void __init initcall_debug_enable(void)
{
	int ret;

	ret = register_trace_initcall_start(trace_initcall_start_cb, &initcall_calltime);
	ret |= register_trace_initcall_finish(trace_initcall_finish_cb, &initcall_calltime);
	WARN(ret, "Failed to register initcall tracepoints\n");
}

extern "C" int __init_or_module do_one_initcall(initcall_t fn)
{
	int count = preempt_count();
	char msgbuf[64];
	int ret;

	if (initcall_blacklisted(fn))
		return -EPERM;

	trace_initcall_start(fn);
	ret = fn();
	trace_initcall_finish(fn, ret);

	msgbuf[0] = 0;
	if (preempt_count() != count) {
		strlcpy(msgbuf, "preemption imbalance ", sizeof(msgbuf));
		preempt_count_set(count);
	}
	if (irqs_disabled()) {
		strlcat(msgbuf, "disabled interrupts ", sizeof(msgbuf));
		local_irq_enable();
	}
	WARN(msgbuf[0], "initcall %pF returned with %s\n", fn, msgbuf);

	add_device_randomness(nullptr, 0);
	return ret;
}

static initcall_entry_t *initcall_levels[] __initdata = {
	__initcall0_start, __initcall1_start, __initcall2_start, __initcall3_start,
	__initcall4_start, __initcall5_start, __initcall6_start, __initcall7_start,
	__initcall_end,
};

static const char *initcall_level_names[] __initdata = {
	"pure", "core", "postcore", "arch", "subsys", "fs", "device", "late",
};

/* Refilled before each level's parameter pass, which cuts it up. */
static char *initcall_command_line;

static void __init do_initcall_level(int level)
{
	strcpy(initcall_command_line, saved_command_line);
	parse_args(initcall_level_names[level], initcall_command_line, __start___param,
		   __stop___param - __start___param, level, level, nullptr, &repair_env_string);

	trace_initcall_level(initcall_level_names[level]);
	for (initcall_entry_t *fn = initcall_levels[level]; fn < initcall_levels[level + 1]; fn++)
		do_one_initcall(initcall_from_entry(fn));
}

extern "C" void __init do_initcalls(void)
{
	for (int level = 0; level < (int)ARRAY_SIZE(initcall_levels) - 1; level++)
		do_initcall_level(level);
}

extern "C" void __init do_pre_smp_initcalls(void)
{
	trace_initcall_level("early");
	for (initcall_entry_t *fn = __initcall_start; fn < __initcall0_start; fn++)
		do_one_initcall(initcall_from_entry(fn));
}

/* Start-up step: the command-line copies; initcall_command_line has the
 * length of saved_command_line. */
extern "C" void __init initcall_command_line_alloc(size_t len)
{
	initcall_command_line = (char *)memblock_virt_alloc(len, 0);
}
