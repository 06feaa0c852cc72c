/* Generic interrupt chips: register banks served by ready-made callbacks.
 *
 * Every chip is on gc_list (gc_lock, a raw spinlock taken with interrupts
 * saved) so that system suspend, resume and shutdown reach it.  A line's
 * callbacks work on the registers and mask cache of the flavour whose
 * chip the line currently uses (found from the line's chip pointer), under
 * the chip's raw lock; their callers already run with interrupts off.  A
 * domain's chip set, once attached, stays for the domain's life. */
#include <tarel/bitops.h>
#include <tarel/errno.h>
#include <tarel/export.h>
#include <tarel/init.h>
#include <tarel/irq.h>
#include <tarel/irq_generic_chip.h>
#include <tarel/irqdesc.h>
#include <tarel/irqdomain.h>
#include <tarel/kernel.h>
#include <tarel/list.h>
#include <tarel/slab.h>
#include <tarel/spinlock.h>

static LIST_HEAD(gc_list);
static DEFINE_RAW_SPINLOCK(gc_lock);

extern "C" {

void irq_gc_noop(struct irq_data *d)
{
}

/* Mask by the disable register; the cache follows the write. */
void irq_gc_mask_disable_reg(struct irq_data *d)
{
	struct irq_chip_generic *gc = (struct irq_chip_generic *)irq_data_get_irq_chip_data(d);
	struct irq_chip_type *ct = irq_data_get_chip_type(d);
	u32 mask = d->mask;

	scoped_guard<raw_spinlock_t> g(&gc->lock);
	irq_reg_writel(gc, mask, (int)ct->regs.disable);
	*ct->mask_cache &= ~mask;
}

/* Mask by setting the line's bit in the mask register. */
void irq_gc_mask_set_bit(struct irq_data *d)
{
	struct irq_chip_generic *gc = (struct irq_chip_generic *)irq_data_get_irq_chip_data(d);
	struct irq_chip_type *ct = irq_data_get_chip_type(d);
	u32 mask = d->mask;

	scoped_guard<raw_spinlock_t> g(&gc->lock);
	*ct->mask_cache |= mask;
	irq_reg_writel(gc, *ct->mask_cache, (int)ct->regs.mask);
}
EXPORT_SYMBOL_GPL(irq_gc_mask_set_bit);

/* Mask (or unmask, depending on the controller) by clearing the bit. */
void irq_gc_mask_clr_bit(struct irq_data *d)
{
	struct irq_chip_generic *gc = (struct irq_chip_generic *)irq_data_get_irq_chip_data(d);
	struct irq_chip_type *ct = irq_data_get_chip_type(d);
	u32 mask = d->mask;

	scoped_guard<raw_spinlock_t> g(&gc->lock);
	*ct->mask_cache &= ~mask;
	irq_reg_writel(gc, *ct->mask_cache, (int)ct->regs.mask);
}
EXPORT_SYMBOL_GPL(irq_gc_mask_clr_bit);

/* Unmask by the enable register; the cache follows the write. */
void irq_gc_unmask_enable_reg(struct irq_data *d)
{
	struct irq_chip_generic *gc = (struct irq_chip_generic *)irq_data_get_irq_chip_data(d);
	struct irq_chip_type *ct = irq_data_get_chip_type(d);
	u32 mask = d->mask;

	scoped_guard<raw_spinlock_t> g(&gc->lock);
	irq_reg_writel(gc, mask, (int)ct->regs.enable);
	*ct->mask_cache |= mask;
}

void irq_gc_ack_set_bit(struct irq_data *d)
{
	struct irq_chip_generic *gc = (struct irq_chip_generic *)irq_data_get_irq_chip_data(d);
	struct irq_chip_type *ct = irq_data_get_chip_type(d);
	u32 mask = d->mask;

	scoped_guard<raw_spinlock_t> g(&gc->lock);
	irq_reg_writel(gc, mask, (int)ct->regs.ack);
}
EXPORT_SYMBOL_GPL(irq_gc_ack_set_bit);

void irq_gc_ack_clr_bit(struct irq_data *d)
{
	struct irq_chip_generic *gc = (struct irq_chip_generic *)irq_data_get_irq_chip_data(d);
	struct irq_chip_type *ct = irq_data_get_chip_type(d);
	u32 mask = ~d->mask;

	scoped_guard<raw_spinlock_t> g(&gc->lock);
	irq_reg_writel(gc, mask, (int)ct->regs.ack);
}

/* Disable, then acknowledge: the cache changes between the two writes. */
void irq_gc_mask_disable_and_ack_set(struct irq_data *d)
{
	struct irq_chip_generic *gc = (struct irq_chip_generic *)irq_data_get_irq_chip_data(d);
	struct irq_chip_type *ct = irq_data_get_chip_type(d);
	u32 mask = d->mask;

	scoped_guard<raw_spinlock_t> g(&gc->lock);
	irq_reg_writel(gc, mask, (int)ct->regs.disable);
	*ct->mask_cache &= ~mask;
	irq_reg_writel(gc, mask, (int)ct->regs.ack);
}

void irq_gc_eoi(struct irq_data *d)
{
	struct irq_chip_generic *gc = (struct irq_chip_generic *)irq_data_get_irq_chip_data(d);
	struct irq_chip_type *ct = irq_data_get_chip_type(d);
	u32 mask = d->mask;

	scoped_guard<raw_spinlock_t> g(&gc->lock);
	irq_reg_writel(gc, mask, (int)ct->regs.eoi);
}

/* Arms or disarms a wake-capable line; others are refused. */
int irq_gc_set_wake(struct irq_data *d, unsigned int on)
{
	struct irq_chip_generic *gc = (struct irq_chip_generic *)irq_data_get_irq_chip_data(d);
	u32 mask = d->mask;

	if (!(mask & gc->wake_enabled))
		return -EINVAL;

	scoped_guard<raw_spinlock_t> g(&gc->lock);
	if (on)
		gc->wake_active |= mask;
	else
		gc->wake_active &= ~mask;
	return 0;
}

u32 irq_readl_be(void __iomem *addr)
{
	return ioread32be(addr);
}

void irq_writel_be(u32 val, void __iomem *addr)
{
	iowrite32be(val, addr);
}

void irq_init_generic_chip(struct irq_chip_generic *gc, const char *name, int num_ct,
			   unsigned int irq_base, void __iomem *reg_base, irq_flow_handler_t handler)
{
	raw_spin_lock_init(&gc->lock);
	gc->num_ct = (unsigned int)num_ct;
	gc->irq_base = irq_base;
	gc->reg_base = reg_base;
	gc->chip_types->chip.name = name;
	gc->chip_types->handler = handler;
}

struct irq_chip_generic *irq_alloc_generic_chip(const char *name, int num_ct, unsigned int irq_base,
						void __iomem *reg_base, irq_flow_handler_t handler)
{
	struct irq_chip_generic *gc = (struct irq_chip_generic *)kzalloc(
		sizeof(*gc) + (size_t)num_ct * sizeof(struct irq_chip_type), GFP_KERNEL);

	if (gc)
		irq_init_generic_chip(gc, name, num_ct, irq_base, reg_base, handler);
	return gc;
}
EXPORT_SYMBOL_GPL(irq_alloc_generic_chip);

} /* extern "C" */

/* Points each flavour at its mask copy and, when asked, loads the copy
 * from the mask register. */
static void irq_gc_init_mask_cache(struct irq_chip_generic *gc, enum irq_gc_flags flags)
{
	struct irq_chip_type *ct = gc->chip_types;
	u32 *mskptr = &gc->mask_cache, mskreg = (u32)ct->regs.mask;

	for (unsigned int i = 0; i < gc->num_ct; i++) {
		if (flags & IRQ_GC_MASK_CACHE_PER_TYPE) {
			mskptr = &ct[i].mask_cache_priv;
			mskreg = (u32)ct[i].regs.mask;
		}
		ct[i].mask_cache = mskptr;
		if (flags & IRQ_GC_INIT_MASK_CACHE)
			*mskptr = irq_reg_readl(gc, (int)mskreg);
	}
}

extern "C" {

int __irq_alloc_domain_generic_chips(struct irq_domain *d, int irqs_per_chip, int num_ct,
				     const char *name, irq_flow_handler_t handler, unsigned int clr,
				     unsigned int set, enum irq_gc_flags gcflags)
{
	struct irq_domain_chip_generic *dgc;
	struct irq_chip_generic *gc;
	size_t gc_sz, sz;
	unsigned int numchips;
	u8 *tmp;

	if (d->gc)
		return -EBUSY;
	if (irqs_per_chip <= 0)
		return -EINVAL;

	numchips = DIV_ROUND_UP(d->revmap_size, (unsigned int)irqs_per_chip);
	if (!numchips)
		return -EINVAL;

	gc_sz = sizeof(*gc) + (size_t)num_ct * sizeof(struct irq_chip_type);
	sz = sizeof(*dgc) + numchips * sizeof(gc);
	sz += numchips * gc_sz;

	tmp = (u8 *)kzalloc(sz, GFP_KERNEL);
	if (!tmp)
		return -ENOMEM;
	dgc = (struct irq_domain_chip_generic *)tmp;
	dgc->irqs_per_chip = (unsigned int)irqs_per_chip;
	dgc->num_chips = numchips;
	dgc->irq_flags_to_set = set;
	dgc->irq_flags_to_clear = clr;
	dgc->gc_flags = gcflags;
	d->gc = dgc;

	/* The chips follow the pointer array. */
	tmp += sizeof(*dgc) + numchips * sizeof(gc);
	for (unsigned int i = 0; i < numchips; i++) {
		dgc->gc[i] = gc = (struct irq_chip_generic *)tmp;
		irq_init_generic_chip(gc, name, num_ct, i * (unsigned int)irqs_per_chip, nullptr,
				      handler);
		gc->domain = d;
		if (gcflags & IRQ_GC_BE_IO) {
			gc->reg_readl = &irq_readl_be;
			gc->reg_writel = &irq_writel_be;
		}

		unsigned long flags;
		raw_spin_lock_irqsave(&gc_lock, flags);
		list_add_tail(&gc->list, &gc_list);
		raw_spin_unlock_irqrestore(&gc_lock, flags);
		tmp += gc_sz;
	}
	return 0;
}
EXPORT_SYMBOL_GPL(__irq_alloc_domain_generic_chips);

} /* extern "C" */

static struct irq_chip_generic *__irq_get_domain_generic_chip(struct irq_domain *d,
							      unsigned int hw_irq, int *err)
{
	struct irq_domain_chip_generic *dgc = d->gc;
	unsigned int idx;

	if (!dgc) {
		*err = -ENODEV;
		return nullptr;
	}
	idx = hw_irq / dgc->irqs_per_chip;
	if (idx >= dgc->num_chips) {
		*err = -EINVAL;
		return nullptr;
	}
	return dgc->gc[idx];
}

extern "C" {

struct irq_chip_generic *irq_get_domain_generic_chip(struct irq_domain *d, unsigned int hw_irq)
{
	int err;

	return __irq_get_domain_generic_chip(d, hw_irq, &err);
}
EXPORT_SYMBOL_GPL(irq_get_domain_generic_chip);

int irq_map_generic_chip(struct irq_domain *d, unsigned int virq, unsigned long hw_irq)
{
	struct irq_domain_chip_generic *dgc = d->gc;
	struct irq_chip_generic *gc;
	struct irq_chip_type *ct;
	struct irq_chip *chip;
	unsigned long flags;
	unsigned int idx;
	int err = 0;

	gc = __irq_get_domain_generic_chip(d, (unsigned int)hw_irq, &err);
	if (!gc)
		return err;

	idx = (unsigned int)(hw_irq % dgc->irqs_per_chip);

	if (test_bit(idx, &gc->unused))
		return -ENOTSUPP;
	if (test_bit(idx, &gc->installed))
		return -EBUSY;

	ct = gc->chip_types;
	chip = &ct->chip;

	/* A chip's registers are read when its first line is mapped. */
	if (!gc->installed) {
		raw_spin_lock_irqsave(&gc->lock, flags);
		irq_gc_init_mask_cache(gc, dgc->gc_flags);
		raw_spin_unlock_irqrestore(&gc->lock, flags);
	}

	set_bit(idx, &gc->installed);

	struct irq_data *data = irq_domain_get_irq_data(d, virq);
	if (chip->irq_calc_mask)
		chip->irq_calc_mask(data);
	else
		data->mask = 1U << idx;

	irq_domain_set_info(d, virq, hw_irq, chip, gc, ct->handler, nullptr, nullptr);
	irq_modify_status(virq, dgc->irq_flags_to_clear, dgc->irq_flags_to_set);
	return 0;
}

void irq_unmap_generic_chip(struct irq_domain *d, unsigned int virq)
{
	struct irq_data *data = irq_domain_get_irq_data(d, virq);
	struct irq_domain_chip_generic *dgc = d->gc;
	unsigned int hw_irq;
	struct irq_chip_generic *gc;

	if (!data)
		return;
	hw_irq = (unsigned int)data->hwirq;
	gc = irq_get_domain_generic_chip(d, hw_irq);
	if (!gc)
		return;

	clear_bit(hw_irq % dgc->irqs_per_chip, &gc->installed);
	irq_domain_set_info(d, virq, hw_irq, &no_irq_chip, nullptr, nullptr, nullptr, nullptr);
}

struct irq_domain_ops irq_generic_chip_ops = {
	.map = irq_map_generic_chip,
	.unmap = irq_unmap_generic_chip,
	.xlate = irq_domain_xlate_onetwocell,
};
EXPORT_SYMBOL_GPL(irq_generic_chip_ops);

void irq_setup_generic_chip(struct irq_chip_generic *gc, u32 msk, enum irq_gc_flags flags,
			    unsigned int clr, unsigned int set)
{
	struct irq_chip_type *ct = gc->chip_types;
	struct irq_chip *chip = &ct->chip;
	unsigned int i;

	{
		unsigned long lflags;
		raw_spin_lock_irqsave(&gc_lock, lflags);
		list_add_tail(&gc->list, &gc_list);
		raw_spin_unlock_irqrestore(&gc_lock, lflags);
	}

	irq_gc_init_mask_cache(gc, flags);

	for (i = gc->irq_base; msk; msk >>= 1, i++) {
		if (!(msk & 0x01))
			continue;

		if (!(flags & IRQ_GC_NO_MASK)) {
			struct irq_data *d = irq_get_irq_data(i);

			if (chip->irq_calc_mask)
				chip->irq_calc_mask(d);
			else
				d->mask = 1U << (i - gc->irq_base);
		}
		irq_set_chip_and_handler(i, chip, ct->handler);
		irq_set_chip_data(i, gc);
		irq_modify_status(i, clr, set);
	}
	gc->irq_cnt = i - gc->irq_base;
}
EXPORT_SYMBOL_GPL(irq_setup_generic_chip);

int irq_setup_alt_chip(struct irq_data *d, unsigned int type)
{
	struct irq_chip_generic *gc = (struct irq_chip_generic *)irq_data_get_irq_chip_data(d);
	struct irq_chip_type *ct = gc->chip_types;

	for (unsigned int i = 0; i < gc->num_ct; i++, ct++) {
		if (ct->type & type) {
			d->chip = &ct->chip;
			container_of(d->common, struct irq_desc, irq_common_data)->handle_irq =
				ct->handler;
			return 0;
		}
	}
	return -EINVAL;
}
EXPORT_SYMBOL_GPL(irq_setup_alt_chip);

void irq_remove_generic_chip(struct irq_chip_generic *gc, u32 msk, unsigned int clr,
			     unsigned int set)
{
	unsigned int i = gc->irq_base;

	{
		unsigned long flags;
		raw_spin_lock_irqsave(&gc_lock, flags);
		list_del(&gc->list);
		raw_spin_unlock_irqrestore(&gc_lock, flags);
	}

	for (; msk; msk >>= 1, i++) {
		if (!(msk & 0x01))
			continue;

		/* Removing the handler masks the line. */
		irq_set_handler(i, nullptr);
		irq_set_chip(i, &no_irq_chip);
		irq_set_chip_data(i, nullptr);
		irq_modify_status(i, clr, set);
	}
}
EXPORT_SYMBOL_GPL(irq_remove_generic_chip);

} /* extern "C" */

/* The line that stands for a chip in suspend and resume: its first
 * interrupt, or for a domain chip the lowest installed line's mapping. */
static struct irq_data *irq_gc_get_irq_data(struct irq_chip_generic *gc)
{
	unsigned int virq;

	if (!gc->domain)
		return irq_get_irq_data(gc->irq_base);

	/* Nothing installed: no line to stand for the chip. */
	if (!gc->installed)
		return nullptr;

	virq = irq_find_mapping(gc->domain, gc->irq_base + (unsigned int)__ffs(gc->installed));
	return virq ? irq_get_irq_data(virq) : nullptr;
}

extern "C" {

int irq_gc_suspend(void)
{
	struct irq_chip_generic *gc;

	list_for_each_entry(gc, &gc_list, list) {
		struct irq_chip_type *ct = gc->chip_types;

		if (ct->chip.irq_suspend) {
			struct irq_data *data = irq_gc_get_irq_data(gc);

			if (data)
				ct->chip.irq_suspend(data);
		}
		if (gc->suspend)
			gc->suspend(gc);
	}
	return 0;
}

void irq_gc_resume(void)
{
	struct irq_chip_generic *gc;

	list_for_each_entry(gc, &gc_list, list) {
		struct irq_chip_type *ct = gc->chip_types;

		if (gc->resume)
			gc->resume(gc);
		if (ct->chip.irq_resume) {
			struct irq_data *data = irq_gc_get_irq_data(gc);

			if (data)
				ct->chip.irq_resume(data);
		}
	}
}

void irq_gc_shutdown(void)
{
	struct irq_chip_generic *gc;

	list_for_each_entry(gc, &gc_list, list) {
		struct irq_chip_type *ct = gc->chip_types;

		if (ct->chip.irq_pm_shutdown) {
			struct irq_data *data = irq_gc_get_irq_data(gc);

			if (data)
				ct->chip.irq_pm_shutdown(data);
		}
	}
}

} /* extern "C" */
