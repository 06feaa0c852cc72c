/* Interrupt lines as the interrupt core sees them: the per-level line data
 * (irq_data), the data shared by all levels (irq_common_data), the
 * controller operations (irq_chip), the line settings and state flags, and
 * the flow handlers and set-up calls that drivers of controllers use. */
#ifndef _TAREL_IRQ_H
#define _TAREL_IRQ_H

#include <tarel/cpumask.h>
#include <tarel/irqreturn.h>
#include <tarel/types.h>

struct irq_desc;
struct irq_domain;
struct msi_desc;
struct msi_msg;
struct device;
struct seq_file;
struct module;

typedef void (*irq_flow_handler_t)(struct irq_desc *desc);

/* Trigger types: the low four bits of the line settings and of a request. */
enum {
	IRQ_TYPE_NONE = 0x00000000,
	IRQ_TYPE_EDGE_RISING = 0x00000001,
	IRQ_TYPE_EDGE_FALLING = 0x00000002,
	IRQ_TYPE_EDGE_BOTH = (IRQ_TYPE_EDGE_FALLING | IRQ_TYPE_EDGE_RISING),
	IRQ_TYPE_LEVEL_HIGH = 0x00000004,
	IRQ_TYPE_LEVEL_LOW = 0x00000008,
	IRQ_TYPE_LEVEL_MASK = (IRQ_TYPE_LEVEL_LOW | IRQ_TYPE_LEVEL_HIGH),
	IRQ_TYPE_SENSE_MASK = 0x0000000f,
	IRQ_TYPE_DEFAULT = IRQ_TYPE_SENSE_MASK,
	IRQ_TYPE_PROBE = 0x00000010,
};

/* Line settings (irq_desc.status_use_accessors). */
enum {
	IRQ_LEVEL = (1 << 8),
	IRQ_PER_CPU = (1 << 9),
	IRQ_NOPROBE = (1 << 10),
	IRQ_NOREQUEST = (1 << 11),
	IRQ_NOAUTOEN = (1 << 12),
	IRQ_NO_BALANCING = (1 << 13),
	IRQ_MOVE_PCNTXT = (1 << 14),
	IRQ_NESTED_THREAD = (1 << 15),
	IRQ_NOTHREAD = (1 << 16),
	IRQ_PER_CPU_DEVID = (1 << 17),
	IRQ_IS_POLLED = (1 << 18),
	IRQ_DISABLE_UNLAZY = (1 << 19),
	IRQ_NO_SOFTIRQ_CALL = (1 << 20),
};

/* The settings irq_modify_status may change. */
#define _IRQF_MODIFY_MASK 0x1fff0fU

/* Line data state (irq_common_data.state_use_accessors). */
enum {
	IRQD_TRIGGER_MASK = 0xf,
	IRQD_SETAFFINITY_PENDING = (1 << 8),
	IRQD_ACTIVATED = (1 << 9),
	IRQD_NO_BALANCING = (1 << 10),
	IRQD_PER_CPU = (1 << 11),
	IRQD_AFFINITY_SET = (1 << 12),
	IRQD_LEVEL = (1 << 13),
	IRQD_WAKEUP_STATE = (1 << 14),
	IRQD_MOVE_PCNTXT = (1 << 15),
	IRQD_IRQ_DISABLED = (1 << 16),
	IRQD_IRQ_MASKED = (1 << 17),
	IRQD_IRQ_INPROGRESS = (1 << 18),
	IRQD_WAKEUP_ARMED = (1 << 19),
	IRQD_FORWARDED_TO_VCPU = (1 << 20),
	IRQD_AFFINITY_MANAGED = (1 << 21),
	IRQD_IRQ_STARTED = (1 << 22),
	IRQD_MANAGED_SHUTDOWN = (1 << 23),
	IRQD_SINGLE_TARGET = (1 << 24),
	IRQD_DEFAULT_TRIGGER_SET = (1 << 25),
	IRQD_CAN_RESERVE = (1 << 26),
	IRQD_MSI_NOMASK_QUIRK = (1 << 27),
	IRQD_AFFINITY_ON_ACTIVATE = (1 << 29),
};

/* Data shared by every domain level of one line. */
struct irq_common_data {
	unsigned int state_use_accessors;
	unsigned int node;
	void *handler_data;
	struct msi_desc *msi_desc;
	cpumask_var_t affinity;
	cpumask_var_t effective_affinity;
};

/* One domain level of a line; the outermost is embedded in the descriptor. */
struct irq_data {
	u32 mask;
	unsigned int irq;
	unsigned long hwirq;
	struct irq_common_data *common;
	struct irq_chip *chip;
	struct irq_domain *domain;
	struct irq_data *parent_data;
	void *chip_data;
};

/* Results of irq_set_type and irq_set_affinity. */
enum {
	IRQ_SET_MASK_OK = 0,
	IRQ_SET_MASK_OK_NOCOPY,
	IRQ_SET_MASK_OK_DONE,
};

/* Controller state selectors of irq_get_irqchip_state/irq_set_irqchip_state. */
enum irqchip_irq_state {
	IRQCHIP_STATE_PENDING,
	IRQCHIP_STATE_ACTIVE,
	IRQCHIP_STATE_MASKED,
	IRQCHIP_STATE_LINE_LEVEL,
};

/* The operations of an interrupt controller.  Any may be absent. */
struct irq_chip {
	struct device *parent_device;
	const char *name;
	unsigned int (*irq_startup)(struct irq_data *data);
	void (*irq_shutdown)(struct irq_data *data);
	void (*irq_enable)(struct irq_data *data);
	void (*irq_disable)(struct irq_data *data);
	void (*irq_ack)(struct irq_data *data);
	void (*irq_mask)(struct irq_data *data);
	void (*irq_mask_ack)(struct irq_data *data);
	void (*irq_unmask)(struct irq_data *data);
	void (*irq_eoi)(struct irq_data *data);
	int (*irq_set_affinity)(struct irq_data *data, const struct cpumask *dest, bool force);
	int (*irq_retrigger)(struct irq_data *data);
	int (*irq_set_type)(struct irq_data *data, unsigned int flow_type);
	int (*irq_set_wake)(struct irq_data *data, unsigned int on);
	void (*irq_bus_lock)(struct irq_data *data);
	void (*irq_bus_sync_unlock)(struct irq_data *data);
	void (*irq_cpu_online)(struct irq_data *data);
	void (*irq_cpu_offline)(struct irq_data *data);
	void (*irq_suspend)(struct irq_data *data);
	void (*irq_resume)(struct irq_data *data);
	void (*irq_pm_shutdown)(struct irq_data *data);
	void (*irq_calc_mask)(struct irq_data *data);
	void (*irq_print_chip)(struct irq_data *data, struct seq_file *p);
	int (*irq_request_resources)(struct irq_data *data);
	void (*irq_release_resources)(struct irq_data *data);
	void (*irq_compose_msi_msg)(struct irq_data *data, struct msi_msg *msg);
	void (*irq_write_msi_msg)(struct irq_data *data, struct msi_msg *msg);
	int (*irq_get_irqchip_state)(struct irq_data *data, enum irqchip_irq_state which,
				     bool *state);
	int (*irq_set_irqchip_state)(struct irq_data *data, enum irqchip_irq_state which,
				     bool state);
	int (*irq_set_vcpu_affinity)(struct irq_data *data, void *vcpu_info);
	void (*ipi_send_single)(struct irq_data *data, unsigned int cpu);
	void (*ipi_send_mask)(struct irq_data *data, const struct cpumask *dest);
	unsigned long flags;
};

/* Chip flags. */
enum {
	IRQCHIP_SET_TYPE_MASKED = (1 << 0),
	IRQCHIP_EOI_IF_HANDLED = (1 << 1),
	IRQCHIP_MASK_ON_SUSPEND = (1 << 2),
	IRQCHIP_ONOFFLINE_ENABLED = (1 << 3),
	IRQCHIP_SKIP_SET_WAKE = (1 << 4),
	IRQCHIP_ONESHOT_SAFE = (1 << 5),
	IRQCHIP_EOI_THREADED = (1 << 6),
	IRQCHIP_SUPPORTS_LEVEL_MSI = (1 << 7),
	IRQCHIP_AFFINITY_PRE_STARTUP = (1 << 10),
};

/* Line data state accessors. */
static inline unsigned int irqd_get(const struct irq_data *d)
{
	return d->common->state_use_accessors;
}
static inline bool irqd_is_set(const struct irq_data *d, unsigned int bits)
{
	return d->common->state_use_accessors & bits;
}
static inline void irqd_set(struct irq_data *d, unsigned int bits)
{
	d->common->state_use_accessors |= bits;
}
static inline void irqd_clear(struct irq_data *d, unsigned int bits)
{
	d->common->state_use_accessors &= ~bits;
}
static inline bool irqd_irq_disabled(const struct irq_data *d)
{
	return irqd_is_set(d, IRQD_IRQ_DISABLED);
}
static inline bool irqd_irq_masked(const struct irq_data *d)
{
	return irqd_is_set(d, IRQD_IRQ_MASKED);
}
static inline bool irqd_irq_inprogress(const struct irq_data *d)
{
	return irqd_is_set(d, IRQD_IRQ_INPROGRESS);
}
static inline bool irqd_is_level_type(const struct irq_data *d)
{
	return irqd_is_set(d, IRQD_LEVEL);
}
static inline bool irqd_is_wakeup_set(const struct irq_data *d)
{
	return irqd_is_set(d, IRQD_WAKEUP_STATE);
}
static inline bool irqd_is_activated(const struct irq_data *d)
{
	return irqd_is_set(d, IRQD_ACTIVATED);
}
static inline bool irqd_is_started(const struct irq_data *d)
{
	return irqd_is_set(d, IRQD_IRQ_STARTED);
}
static inline bool irqd_affinity_is_managed(const struct irq_data *d)
{
	return irqd_is_set(d, IRQD_AFFINITY_MANAGED);
}
static inline unsigned int irqd_get_trigger_type(const struct irq_data *d)
{
	return irqd_get(d) & IRQD_TRIGGER_MASK;
}
/* Records a new trigger type in the line data (the caller holds the lock). */
static inline void irqd_set_trigger_type(struct irq_data *d, unsigned int type)
{
	d->common->state_use_accessors &= ~IRQD_TRIGGER_MASK;
	d->common->state_use_accessors |= type & IRQD_TRIGGER_MASK;
	d->common->state_use_accessors |= IRQD_DEFAULT_TRIGGER_SET;
}
static inline struct cpumask *irq_data_get_affinity_mask(struct irq_data *d)
{
	return d->common->affinity;
}
static inline struct cpumask *irq_data_get_effective_affinity_mask(struct irq_data *d)
{
	return d->common->effective_affinity;
}
static inline void *irq_data_get_irq_chip_data(struct irq_data *d)
{
	return d->chip_data;
}
static inline struct irq_chip *irq_data_get_irq_chip(struct irq_data *d)
{
	return d->chip;
}

extern "C" {
/* Placeholder controllers. */
extern struct irq_chip no_irq_chip;
extern struct irq_chip dummy_irq_chip;

/* Flow handlers. */
void handle_simple_irq(struct irq_desc *desc);
void handle_untracked_irq(struct irq_desc *desc);
void handle_level_irq(struct irq_desc *desc);
void handle_fasteoi_irq(struct irq_desc *desc);
void handle_edge_irq(struct irq_desc *desc);
void handle_percpu_irq(struct irq_desc *desc);
void handle_percpu_devid_irq(struct irq_desc *desc);
void handle_bad_irq(struct irq_desc *desc);
void handle_nested_irq(unsigned int irq);

/* Line set-up: 0, or -EINVAL without descriptor. */
int irq_set_chip(unsigned int irq, struct irq_chip *chip);
int irq_set_irq_type(unsigned int irq, unsigned int type);
int irq_set_handler_data(unsigned int irq, void *data);
int irq_set_chip_data(unsigned int irq, void *data);
int irq_set_msi_desc_off(unsigned int irq_base, unsigned int irq_offset, struct msi_desc *entry);
int irq_set_msi_desc(unsigned int irq, struct msi_desc *entry);
void __irq_set_handler(unsigned int irq, irq_flow_handler_t handle, int is_chained,
		       const char *name);
void irq_set_chip_and_handler_name(unsigned int irq, struct irq_chip *chip,
				   irq_flow_handler_t handle, const char *name);
void irq_set_chained_handler_and_data(unsigned int irq, irq_flow_handler_t handle, void *data);
void irq_modify_status(unsigned int irq, unsigned long clr, unsigned long set);
struct irq_data *irq_get_irq_data(unsigned int irq);

void irq_cpu_online(void);
void irq_cpu_offline(void);

/* Forwarding to the parent level of a hierarchy. */
void irq_chip_enable_parent(struct irq_data *data);
void irq_chip_disable_parent(struct irq_data *data);
void irq_chip_ack_parent(struct irq_data *data);
void irq_chip_mask_parent(struct irq_data *data);
void irq_chip_unmask_parent(struct irq_data *data);
void irq_chip_eoi_parent(struct irq_data *data);
int irq_chip_set_affinity_parent(struct irq_data *data, const struct cpumask *dest, bool force);
int irq_chip_set_type_parent(struct irq_data *data, unsigned int type);
int irq_chip_set_vcpu_affinity_parent(struct irq_data *data, void *vcpu_info);
int irq_chip_set_wake_parent(struct irq_data *data, unsigned int on);
int irq_chip_retrigger_hierarchy(struct irq_data *data);
int irq_chip_compose_msi_msg(struct irq_data *data, struct msi_msg *msg);
int irq_chip_pm_get(struct irq_data *data);
int irq_chip_pm_put(struct irq_data *data);

/* Descriptor runs. */
int __irq_alloc_descs(int irq, unsigned int from, unsigned int cnt, int node,
		      struct module *owner, const struct cpumask *affinity);
void irq_free_descs(unsigned int from, unsigned int cnt);
unsigned int irq_get_next_irq(unsigned int offset);
int irq_set_percpu_devid_partition(unsigned int irq, const struct cpumask *affinity);
int irq_set_percpu_devid(unsigned int irq);
int irq_get_percpu_devid_partition(unsigned int irq, struct cpumask *affinity);

/* Wake-up and controller state. */
int irq_set_irq_wake(unsigned int irq, unsigned int on);
int irq_get_irqchip_state(unsigned int irq, enum irqchip_irq_state which, bool *state);
int irq_set_irqchip_state(unsigned int irq, enum irqchip_irq_state which, bool val);
int __irq_get_irqchip_state(struct irq_data *data, enum irqchip_irq_state which, bool *state);
int irq_set_vcpu_affinity(unsigned int irq, void *vcpu_info);

/* Activation of every domain level of a line, bottom up (descriptor lock
 * held); a line without a domain only gets the mark. */
int irq_domain_activate_irq(struct irq_data *irq_data, bool reserve);
void irq_domain_deactivate_irq(struct irq_data *irq_data);
/* Carries out an affinity change that waited for the line's next
 * interrupt (called from the acknowledgement). */
void irq_move_irq(struct irq_data *data);
}

#define irq_alloc_descs(irq, from, cnt, node) __irq_alloc_descs(irq, from, cnt, node, nullptr, nullptr)
#define irq_alloc_desc(node) irq_alloc_descs(-1, 0, 1, node)
#define irq_alloc_desc_at(at, node) irq_alloc_descs(at, at, 1, node)
#define irq_alloc_desc_from(from, node) irq_alloc_descs(-1, from, 1, node)
#define irq_free_desc(irq) irq_free_descs(irq, 1)

static inline void irq_set_chip_and_handler(unsigned int irq, struct irq_chip *chip,
					    irq_flow_handler_t handle)
{
	irq_set_chip_and_handler_name(irq, chip, handle, nullptr);
}
static inline void irq_set_handler(unsigned int irq, irq_flow_handler_t handle)
{
	__irq_set_handler(irq, handle, 0, nullptr);
}
static inline void irq_set_status_flags(unsigned int irq, unsigned long set)
{
	irq_modify_status(irq, 0, set);
}
static inline void irq_clear_status_flags(unsigned int irq, unsigned long clr)
{
	irq_modify_status(irq, clr, 0);
}
static inline void irq_set_noprobe(unsigned int irq)
{
	irq_modify_status(irq, 0, IRQ_NOPROBE);
}

#endif
