/* Generic interrupt chips: a bank of 32-bit registers (enable, disable,
 * mask, ack, eoi, type, polarity) in which bit n belongs to line n of the
 * bank, turned into an irq_chip by ready-made callbacks that set or clear
 * the line's bit and keep a copy of the mask register.  A chip serves a
 * fixed range of interrupt numbers, or a domain that makes one chip per
 * group of hwirqs and maps lines into them on demand
 * (kernel/irq/generic-chip.cc).
 *
 * Each chip's lock is a raw spinlock, taken by the register callbacks
 * without saving interrupts: their callers run with interrupts off. */
#ifndef _TAREL_IRQ_GENERIC_CHIP_H
#define _TAREL_IRQ_GENERIC_CHIP_H

#include <asm/io.h>
#include <tarel/irq.h>
#include <tarel/list.h>
#include <tarel/spinlock.h>
#include <tarel/types.h>

struct irq_domain;
struct irq_domain_ops;

/* Register offsets from the chip's base. */
struct irq_chip_regs {
	unsigned long enable;
	unsigned long disable;
	unsigned long mask;
	unsigned long ack;
	unsigned long eoi;
	unsigned long type;
	unsigned long polarity;
};

/* One flavour of a chip, for example one per trigger type. */
struct irq_chip_type {
	struct irq_chip chip;
	struct irq_chip_regs regs;
	irq_flow_handler_t handler;
	u32 type;
	u32 mask_cache_priv;
	/* The chip's shared copy, or mask_cache_priv. */
	u32 *mask_cache;
};

/* One register bank.  The record and its flavours are one allocation. */
struct irq_chip_generic {
	raw_spinlock_t lock;
	void __iomem *reg_base;
	u32 (*reg_readl)(void __iomem *addr);
	void (*reg_writel)(u32 val, void __iomem *addr);
	void (*suspend)(struct irq_chip_generic *gc);
	void (*resume)(struct irq_chip_generic *gc);
	/* First interrupt number, or first hwirq for a domain's chips. */
	unsigned int irq_base;
	unsigned int irq_cnt;
	u32 mask_cache;
	u32 type_cache;
	u32 polarity_cache;
	u32 wake_enabled;
	u32 wake_active;
	unsigned int num_ct;
	void *private_data;
	/* Lines mapped through the domain; lines that must never be. */
	unsigned long installed;
	unsigned long unused;
	struct irq_domain *domain;
	struct list_head list;
	struct irq_chip_type chip_types[];
};

enum irq_gc_flags {
	IRQ_GC_INIT_MASK_CACHE = 1 << 0,
	IRQ_GC_INIT_NESTED_LOCK = 1 << 1,
	IRQ_GC_MASK_CACHE_PER_TYPE = 1 << 2,
	IRQ_GC_NO_MASK = 1 << 3,
	IRQ_GC_BE_IO = 1 << 4,
};

/* A domain's chips: the header, the pointer array and the chips are one
 * allocation, in that order. */
struct irq_domain_chip_generic {
	unsigned int irqs_per_chip;
	unsigned int num_chips;
	unsigned int irq_flags_to_clear;
	unsigned int irq_flags_to_set;
	enum irq_gc_flags gc_flags;
	struct irq_chip_generic *gc[];
};

extern "C" {
extern struct irq_domain_ops irq_generic_chip_ops;

struct irq_chip_generic *irq_alloc_generic_chip(const char *name, int num_ct,
						unsigned int irq_base, void __iomem *reg_base,
						irq_flow_handler_t handler);
void irq_init_generic_chip(struct irq_chip_generic *gc, const char *name, int num_ct,
			   unsigned int irq_base, void __iomem *reg_base,
			   irq_flow_handler_t handler);
void irq_setup_generic_chip(struct irq_chip_generic *gc, u32 msk, enum irq_gc_flags flags,
			    unsigned int clr, unsigned int set);
void irq_remove_generic_chip(struct irq_chip_generic *gc, u32 msk, unsigned int clr,
			     unsigned int set);
/* Switches the line to the first flavour serving type: 0 or -EINVAL. */
int irq_setup_alt_chip(struct irq_data *d, unsigned int type);
/* 0, -EBUSY (the domain has chips), -EINVAL (it would have none) or -ENOMEM. */
int __irq_alloc_domain_generic_chips(struct irq_domain *d, int irqs_per_chip, int num_ct,
				     const char *name, irq_flow_handler_t handler,
				     unsigned int clr, unsigned int set, enum irq_gc_flags gcflags);
struct irq_chip_generic *irq_get_domain_generic_chip(struct irq_domain *d, unsigned int hw_irq);
int irq_map_generic_chip(struct irq_domain *d, unsigned int virq, unsigned long hw_irq);
void irq_unmap_generic_chip(struct irq_domain *d, unsigned int virq);

/* Callbacks for a flavour's irq_chip. */
void irq_gc_noop(struct irq_data *d);
void irq_gc_mask_disable_reg(struct irq_data *d);
void irq_gc_mask_set_bit(struct irq_data *d);
void irq_gc_mask_clr_bit(struct irq_data *d);
void irq_gc_unmask_enable_reg(struct irq_data *d);
void irq_gc_ack_set_bit(struct irq_data *d);
void irq_gc_ack_clr_bit(struct irq_data *d);
void irq_gc_mask_disable_and_ack_set(struct irq_data *d);
void irq_gc_eoi(struct irq_data *d);
int irq_gc_set_wake(struct irq_data *d, unsigned int on);

u32 irq_readl_be(void __iomem *addr);
void irq_writel_be(u32 val, void __iomem *addr);

/* System suspend, resume and shutdown of every generic chip. */
int irq_gc_suspend(void);
void irq_gc_resume(void);
void irq_gc_shutdown(void);
}

#define irq_alloc_domain_generic_chips(d, irqs_per_chip, num_ct, name, handler, clr, set, flags) \
	__irq_alloc_domain_generic_chips(d, irqs_per_chip, num_ct, name, handler, clr, set, flags)

static inline struct irq_chip_type *irq_data_get_chip_type(struct irq_data *d)
{
	return container_of(d->chip, struct irq_chip_type, chip);
}

static inline void irq_reg_writel(struct irq_chip_generic *gc, u32 val, int reg_offset)
{
	if (gc->reg_writel)
		gc->reg_writel(val, (u8 __iomem *)gc->reg_base + reg_offset);
	else
		writel(val, (u8 __iomem *)gc->reg_base + reg_offset);
}

static inline u32 irq_reg_readl(struct irq_chip_generic *gc, int reg_offset)
{
	if (gc->reg_readl)
		return gc->reg_readl((u8 __iomem *)gc->reg_base + reg_offset);
	return readl((u8 __iomem *)gc->reg_base + reg_offset);
}

#endif
