/* Processor hot-plug states and their callbacks. */
#ifndef _TAREL_CPUHOTPLUG_H
#define _TAREL_CPUHOTPLUG_H

/* States in the order a processor passes them coming up; taking it down
 * runs the tear-down callbacks in the reverse order. */
enum cpuhp_state {
	CPUHP_INVALID = -1,
	CPUHP_OFFLINE = 0,
	CPUHP_SOFTIRQ_DEAD = 14,
	CPUHP_ONLINE = 202,
};

extern "C" {
/* Installs the callbacks of state, calling startup for the processors
 * already up when invoke is set.  0 or a negative error.  May sleep. */
[[nodiscard]] int __cpuhp_setup_state(enum cpuhp_state state, const char *name, bool invoke,
				      int (*startup)(unsigned int cpu),
				      int (*teardown)(unsigned int cpu), bool multi_instance);
}

static inline int __must_check cpuhp_setup_state(enum cpuhp_state state, const char *name,
						 int (*startup)(unsigned int cpu),
						 int (*teardown)(unsigned int cpu))
{
	return __cpuhp_setup_state(state, name, true, startup, teardown, false);
}

/* The same without calling startup for the processors already up. */
static inline int __must_check cpuhp_setup_state_nocalls(enum cpuhp_state state, const char *name,
							 int (*startup)(unsigned int cpu),
							 int (*teardown)(unsigned int cpu))
{
	return __cpuhp_setup_state(state, name, false, startup, teardown, false);
}

#endif
