/* NMI handlers: registered by type, called from the NMI handler. */
#ifndef _ASM_X86_NMI_H
#define _ASM_X86_NMI_H

#include <tarel/compiler.h>
#include <tarel/list.h>
#include <tarel/types.h>

struct pt_regs;

/* Handler types, in the order default_do_nmi offers an NMI to them:
 * local sources (performance counters, back-trace requests), then the
 * platform's external reasons, finally the handlers of last resort. */
enum {
	NMI_LOCAL = 0,
	NMI_UNKNOWN,
	NMI_SERR,
	NMI_IO_CHECK,
	NMI_MAX
};

#define NMI_ACTION_AT_HEAD (1UL << 0)

#define NMI_DONE 0
#define NMI_HANDLED 1

/* Returns the number of events handled, 0 for none.  Runs in NMI
 * context: no locks, no sleeping. */
typedef int (*nmi_handler_t)(unsigned int type, struct pt_regs *regs);

struct nmiaction {
	struct list_head list;
	nmi_handler_t handler;
	/* Longest run seen, in nanoseconds. */
	u64 max_duration;
	unsigned long flags;
	/* The key for unregistering. */
	const char *name;
};

/* Per-processor counts of what default_do_nmi did. */
struct nmi_stats {
	unsigned int normal;
	unsigned int unknown;
	unsigned int external;
	unsigned int swallow;
};

extern "C" {
/* 0, or -EINVAL without a handler.  May sleep. */
[[nodiscard]] int __register_nmi_handler(unsigned int type, struct nmiaction *action);
/* Waits until no NMI runs the handler any more, so it sleeps. */
void unregister_nmi_handler(unsigned int type, const char *name);

void stop_nmi(void);
void restart_nmi(void);
void local_touch_nmi(void);

int nmi_handle(unsigned int type, struct pt_regs *regs);

extern int unknown_nmi_panic;
extern int panic_on_unrecovered_nmi;
extern int panic_on_io_nmi;
extern u64 nmi_longest_ns;
}

/* register_nmi_handler(type, fn, flags, "name"): a static action per call
 * site. */
#define register_nmi_handler(t, fn, fg, n, ...)                                  \
	({                                                                       \
		static struct nmiaction init_##fn = {                            \
			.list = { NULL, NULL },                                  \
			.handler = (fn),                                         \
			.max_duration = 0,                                       \
			.flags = (fg),                                           \
			.name = (n),                                             \
		};                                                               \
		__register_nmi_handler((t), &init_##fn);                         \
	})

#endif
