/* Interrupt descriptors: one per interrupt number, holding the line's data,
 * its flow handler, its actions and its state.  Looked up without a lock;
 * a descriptor outlives its number by an RCU grace period. */
#ifndef _TAREL_IRQDESC_H
#define _TAREL_IRQDESC_H

#include <tarel/atomic.h>
#include <tarel/irq.h>
#include <tarel/mutex.h>
#include <tarel/spinlock.h>
#include <tarel/types.h>
#include <tarel/wait.h>

struct irqaction;
struct irq_affinity_notify;
struct proc_dir_entry;
struct module;

/* Numbers: 256 vectors plus 64 per possible processor for 512 processors,
 * and a margin for dynamically allocated lines. */
#define NR_IRQS 33024
#define IRQ_BITMAP_BITS (NR_IRQS + 8196)

struct irq_desc {
	struct irq_common_data irq_common_data;
	struct irq_data irq_data;
	unsigned int __percpu *kstat_irqs;
	irq_flow_handler_t handle_irq;
	struct irqaction *action;
	unsigned int status_use_accessors;
	unsigned int core_internal_state__do_not_mess_with_it;
	unsigned int depth;
	unsigned int wake_depth;
	unsigned int tot_count;
	unsigned int irq_count;
	unsigned long last_unhandled;
	unsigned int irqs_unhandled;
	atomic_t threads_handled;
	int threads_handled_last;
	raw_spinlock_t lock;
	struct cpumask *percpu_enabled;
	const struct cpumask *percpu_affinity;
	const struct cpumask *affinity_hint;
	struct irq_affinity_notify *affinity_notify;
	cpumask_var_t pending_mask;
	unsigned long threads_oneshot;
	atomic_t threads_active;
	wait_queue_head_t wait_for_threads;
	unsigned int nr_actions;
	unsigned int no_suspend_depth;
	unsigned int cond_suspend_depth;
	unsigned int force_resume_depth;
	struct proc_dir_entry *dir;
	struct callback_head rcu;
	struct mutex request_mutex;
	int parent_irq;
	struct module *owner;
	const char *name;
};

extern "C" {
extern int nr_irqs;
extern struct cpumask irq_default_affinity;

struct irq_desc *irq_to_desc(unsigned int irq);
int generic_handle_irq(unsigned int irq);
void irq_lock_sparse(void);
void irq_unlock_sparse(void);
}

static inline struct irq_data *irq_desc_get_irq_data(struct irq_desc *desc)
{
	return &desc->irq_data;
}
static inline struct irq_chip *irq_desc_get_chip(struct irq_desc *desc)
{
	return desc->irq_data.chip;
}
static inline void *irq_desc_get_chip_data(struct irq_desc *desc)
{
	return desc->irq_data.chip_data;
}
static inline void *irq_desc_get_handler_data(struct irq_desc *desc)
{
	return desc->irq_common_data.handler_data;
}
static inline unsigned int irq_desc_get_irq(struct irq_desc *desc)
{
	return desc->irq_data.irq;
}
static inline void generic_handle_irq_desc(struct irq_desc *desc)
{
	desc->handle_irq(desc);
}
static inline bool irq_desc_has_action(const struct irq_desc *desc)
{
	return desc->action != nullptr;
}

#endif
