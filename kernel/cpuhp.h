/* The hot-plug state machine's per-processor state and internal steps,
 * shared by its units and their tests. */
#ifndef _KERNEL_CPUHP_H
#define _KERNEL_CPUHP_H

#include <tarel/completion.h>
#include <tarel/cpuhotplug.h>
#include <tarel/list.h>
#include <tarel/types.h>

struct task_struct;

/* One processor's place in the walk.  Written by the controlling
 * processor before it kicks the hot-plug thread and read by the thread
 * after the wake-up; full barriers on both sides order should_run
 * against the rest. */
struct cpuhp_cpu_state {
	enum cpuhp_state state;
	enum cpuhp_state target;
	/* A state made to fail once (CPUHP_INVALID: none). */
	enum cpuhp_state fail;
	struct task_struct *thread;
	bool should_run;
	/* The current work undoes a failed one. */
	bool rollback;
	/* The work is one callback (cb_state), not a walk. */
	bool single;
	bool bringup;
	/* The processor ran its starting states at least once. */
	bool booted_once;
	struct hlist_node *node;
	/* The first instance not done by a partial multi-instance step. */
	struct hlist_node *last;
	enum cpuhp_state cb_state;
	int result;
	struct completion done_up;
	struct completion done_down;
};

/* A step's callback: single, or taking an instance node. */
union cpuhp_cb {
	int (*single)(unsigned int cpu);
	int (*multi)(unsigned int cpu, struct hlist_node *node);
};

struct cpuhp_step {
	/* NULL: the step is free. */
	const char *name;
	union cpuhp_cb startup;
	union cpuhp_cb teardown;
	struct hlist_head list;
	/* Not a target a user may ask for. */
	bool cant_stop;
	bool multi_instance;
};

extern "C" {
struct cpuhp_cpu_state *cpuhp_cpu_state_of(unsigned int cpu);
struct cpuhp_step *cpuhp_get_step(enum cpuhp_state state);
int cpuhp_invoke_callback(unsigned int cpu, enum cpuhp_state state, bool bringup,
			  struct hlist_node *node, struct hlist_node **lastp);
int cpuhp_issue_call(int cpu, enum cpuhp_state state, bool bringup, struct hlist_node *node);
int cpuhp_kick_ap(struct cpuhp_cpu_state *st, enum cpuhp_state target);
/* The files cpuN/hotplug/{state,target,fail}, hotplug/states and
 * smt/{control,active}, for processor cpu where they are per processor. */
ssize_t show_cpuhp_state(unsigned int cpu, char *buf);
ssize_t show_cpuhp_target(unsigned int cpu, char *buf);
ssize_t show_cpuhp_fail(unsigned int cpu, char *buf);
ssize_t write_cpuhp_target(unsigned int cpu, const char *buf, size_t count);
ssize_t write_cpuhp_fail(unsigned int cpu, const char *buf, size_t count);
ssize_t show_cpuhp_states(char *buf);
ssize_t show_smt_control(char *buf);
ssize_t store_smt_control(const char *buf, size_t count);
ssize_t show_smt_active(char *buf);
}

#endif
