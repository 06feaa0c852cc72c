/* What the units of the interrupt core share and nobody else needs: the
 * core state flags, the settings accessors, the line state steps called
 * with the descriptor lock held, and the event, spurious, resend and
 * suspend helpers. */
#ifndef _KERNEL_IRQ_INTERNALS_H
#define _KERNEL_IRQ_INTERNALS_H

#include <tarel/interrupt.h>
#include <tarel/irq.h>
#include <tarel/irqdesc.h>
#include <tarel/kernel_stat.h>

struct timer_list;

#define istate core_internal_state__do_not_mess_with_it

/* Core state flags (istate). */
enum {
	IRQS_AUTODETECT = 0x00000001,
	IRQS_SPURIOUS_DISABLED = 0x00000002,
	IRQS_POLL_INPROGRESS = 0x00000008,
	IRQS_ONESHOT = 0x00000020,
	IRQS_REPLAY = 0x00000040,
	IRQS_WAITING = 0x00000080,
	IRQS_PENDING = 0x00000200,
	IRQS_SUSPENDED = 0x00000800,
	IRQS_TIMINGS = 0x00001000,
};

/* Arguments of __irq_get_desc_lock's check. */
#define IRQ_GET_DESC_CHECK_GLOBAL 1U
#define IRQ_GET_DESC_CHECK_PERCPU 3U

/* ---- Settings (status_use_accessors) ---- */

static inline bool irq_settings_has(const struct irq_desc *desc, unsigned int bits)
{
	return desc->status_use_accessors & bits;
}
static inline void irq_settings_set(struct irq_desc *desc, unsigned int bits)
{
	desc->status_use_accessors |= bits;
}
static inline void irq_settings_clr(struct irq_desc *desc, unsigned int bits)
{
	desc->status_use_accessors &= ~bits;
}
static inline unsigned int irq_settings_get_trigger_mask(const struct irq_desc *desc)
{
	return desc->status_use_accessors & IRQ_TYPE_SENSE_MASK;
}
static inline void irq_settings_set_trigger_mask(struct irq_desc *desc, unsigned int type)
{
	desc->status_use_accessors &= ~IRQ_TYPE_SENSE_MASK;
	desc->status_use_accessors |= type & IRQ_TYPE_SENSE_MASK;
}
static inline bool irq_settings_is_per_cpu_devid(const struct irq_desc *desc)
{
	return irq_settings_has(desc, IRQ_PER_CPU_DEVID);
}
static inline bool irq_settings_is_nested_thread(const struct irq_desc *desc)
{
	return irq_settings_has(desc, IRQ_NESTED_THREAD);
}
static inline bool irq_settings_can_thread(const struct irq_desc *desc)
{
	return !irq_settings_has(desc, IRQ_NOTHREAD);
}
static inline bool irq_settings_can_request(const struct irq_desc *desc)
{
	return !irq_settings_has(desc, IRQ_NOREQUEST);
}
static inline bool irq_settings_can_autoenable(const struct irq_desc *desc)
{
	return !irq_settings_has(desc, IRQ_NOAUTOEN);
}
static inline bool irq_settings_is_level(const struct irq_desc *desc)
{
	return irq_settings_has(desc, IRQ_LEVEL);
}
static inline bool irq_settings_is_polled(const struct irq_desc *desc)
{
	return irq_settings_has(desc, IRQ_IS_POLLED);
}

/* ---- Line data state ---- */

static inline void irq_state_set_disabled(struct irq_desc *desc)
{
	irqd_set(&desc->irq_data, IRQD_IRQ_DISABLED);
}
static inline void irq_state_set_masked(struct irq_desc *desc)
{
	irqd_set(&desc->irq_data, IRQD_IRQ_MASKED);
}

/* Counts one event on this processor, and in the line's total unless the
 * line is per-CPU (whose flow handlers are not serialised). */
static inline void __kstat_incr_irqs_this_cpu(struct irq_desc *desc)
{
	__this_cpu_inc(*desc->kstat_irqs);
	__this_cpu_inc(kstat.irqs_sum);
}
static inline void kstat_incr_irqs_this_cpu(struct irq_desc *desc)
{
	__kstat_incr_irqs_this_cpu(desc);
	desc->tot_count++;
}

static inline bool irq_desc_is_chained(const struct irq_desc *desc)
{
	return desc->action == &chained_action;
}

extern "C" {

extern bool noirqdebug;

/* Lock and look up: NULL without descriptor or on a per-CPU-device-id
 * mismatch.  With bus, the chip's slow-bus lock is taken first and synced
 * after the descriptor lock is dropped. */
struct irq_desc *__irq_get_desc_lock(unsigned int irq, unsigned long *flags, bool bus,
				     unsigned int check);
void __irq_put_desc_unlock(struct irq_desc *desc, unsigned long flags, bool bus);

/* Chip slow-bus lock around a change. */
void chip_bus_lock(struct irq_desc *desc);
void chip_bus_sync_unlock(struct irq_desc *desc);

/* Line state steps, descriptor lock held. */
int irq_startup(struct irq_desc *desc, bool resend, bool force);
int __irq_startup(struct irq_desc *desc);
int irq_activate(struct irq_desc *desc);
int irq_activate_and_startup(struct irq_desc *desc, bool resend);
void irq_shutdown(struct irq_desc *desc);
void irq_shutdown_and_deactivate(struct irq_desc *desc);
void irq_enable(struct irq_desc *desc);
void irq_disable(struct irq_desc *desc);
void __irq_disable(struct irq_desc *desc, bool mask);
void mask_irq(struct irq_desc *desc);
void unmask_irq(struct irq_desc *desc);
void unmask_threaded_irq(struct irq_desc *desc);
void irq_percpu_enable(struct irq_desc *desc, unsigned int cpu);
void irq_percpu_disable(struct irq_desc *desc, unsigned int cpu);
int __irq_set_trigger(struct irq_desc *desc, unsigned long flags);
void __disable_irq(struct irq_desc *desc);
void __enable_irq(struct irq_desc *desc);
void __synchronize_hardirq(struct irq_desc *desc, bool sync_chip);

/* Events. */
bool irq_may_run(struct irq_desc *desc);
irqreturn_t handle_irq_event(struct irq_desc *desc);
irqreturn_t handle_irq_event_percpu(struct irq_desc *desc);
irqreturn_t __handle_irq_event_percpu(struct irq_desc *desc);
void __irq_wake_thread(struct irq_desc *desc, struct irqaction *action);

/* Spurious events. */
void note_interrupt(struct irq_desc *desc, irqreturn_t action_ret);
bool irq_wait_for_poll(struct irq_desc *desc);
bool try_one_irq(struct irq_desc *desc, bool force);
void poll_spurious_irqs(struct timer_list *unused);

/* The descriptor dump of an event on a line without a working flow
 * handler, at most 5 times in 5 seconds. */
void print_irq_desc(unsigned int irq, struct irq_desc *desc);

/* Replay, wake-up check and suspend accounting. */
void check_irq_resend(struct irq_desc *desc);
bool irq_pm_check_wakeup(struct irq_desc *desc);
void irq_pm_install_action(struct irq_desc *desc, struct irqaction *action);
void irq_pm_remove_action(struct irq_desc *desc, struct irqaction *action);

/* Affinity (descriptor lock held). */
int irq_setup_affinity(struct irq_desc *desc);
int irq_do_set_affinity(struct irq_data *data, const struct cpumask *dest, bool force);
/* Deferred moves (migration.cc). */
bool irq_fixup_move_pending(struct irq_desc *desc, bool force_clear);
void irq_move_masked_irq(struct irq_data *data);
void __irq_move_irq(struct irq_data *data);

/* Installing and removing actions. */
int __setup_irq(unsigned int irq, struct irq_desc *desc, struct irqaction *action);
struct irqaction *__free_irq(struct irq_desc *desc, void *dev_id);

/* The text of /sys/kernel/irq/<n>/<file> into buf (one page); returns its
 * length. */
ssize_t irq_sysfs_show(struct irq_desc *desc, const char *file, char *buf);
}

static inline struct irq_desc *irq_get_desc_buslock(unsigned int irq, unsigned long *flags,
						    unsigned int check)
{
	return __irq_get_desc_lock(irq, flags, true, check);
}
static inline void irq_put_desc_busunlock(struct irq_desc *desc, unsigned long flags)
{
	__irq_put_desc_unlock(desc, flags, true);
}
static inline struct irq_desc *irq_get_desc_lock(unsigned int irq, unsigned long *flags,
						 unsigned int check)
{
	return __irq_get_desc_lock(irq, flags, false, check);
}
static inline void irq_put_desc_unlock(struct irq_desc *desc, unsigned long flags)
{
	__irq_put_desc_unlock(desc, flags, false);
}

#endif
