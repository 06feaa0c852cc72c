/* The I/O APICs: registration, the interrupt-source table and the
 * attributes the sources give.
 *
 * Each registered I/O APIC has a slot in ioapics (a slot is free while its
 * nr_registers is 0), a register window in the fixed-map slot of its index
 * and a range of GSIs no other I/O APIC overlaps.  Every access sequence to
 * a window (select, then data) is made under ioapic_lock with interrupts
 * off.  Registration runs at boot or under the firmware's hot-plug
 * serialisation, never two at once. */

#include <asm/apic.h>
#include <asm/cpufeature.h>
#include <asm/fixmap.h>
#include <asm/hw_irq.h>
#include <asm/i8259.h>
#include <asm/io.h>
#include <asm/io_apic.h>
#include <asm/irq_remapping.h>
#include <asm/msr.h>
#include <asm/processor.h>
#include <asm/topology.h>
#include <asm/tsc.h>
#include <asm/x86_init.h>
#include <tarel/bitmap.h>
#include <tarel/bug.h>
#include <tarel/clockchips.h>
#include <tarel/delay.h>
#include <tarel/errno.h>
#include <tarel/init.h>
#include <tarel/irq.h>
#include <tarel/irqdesc.h>
#include <tarel/irqdomain.h>
#include <tarel/irqflags.h>
#include <tarel/jiffies.h>
#include <tarel/kernel.h>
#include <tarel/list.h>
#include <tarel/mutex.h>
#include <tarel/panic.h>
#include <tarel/printk.h>
#include <tarel/slab.h>
#include <tarel/sprintf.h>
#include <tarel/spinlock.h>
#include <tarel/string.h>

/* The register window: select at 0x00, data at 0x10, EOI at 0x40. */
struct io_apic {
	unsigned int index;
	unsigned int unused[3];
	unsigned int data;
	unsigned int unused2[11];
	unsigned int eoi;
};
static_assert(__builtin_offsetof(struct io_apic, data) == 0x10);
static_assert(__builtin_offsetof(struct io_apic, eoi) == 0x40);

struct mp_ioapic_gsi {
	u32 gsi_base;
	u32 gsi_end;
};

union IO_APIC_reg_00 {
	u32 raw;
	struct {
		u32 __reserved_2 : 14, LTS : 1, delivery_type : 1, __reserved_1 : 8, ID : 8;
	} __packed bits;
};

union IO_APIC_reg_01 {
	u32 raw;
	struct {
		u32 version : 8, __reserved_2 : 7, PRQ : 1, entries : 8, __reserved_1 : 8;
	} __packed bits;
};

static struct ioapic {
	int nr_registers; /* redirection entries; 0 = slot free */
	struct IO_APIC_route_entry *saved_registers;
	struct mpc_ioapic mp_config;
	struct mp_ioapic_gsi gsi_config;
	struct ioapic_domain_cfg irqdomain_cfg;
	struct irq_domain *irqdomain;
	struct resource *iomem_res;
} ioapics[MAX_IO_APICS];

static DEFINE_RAW_SPINLOCK(ioapic_lock);
/* Serialises mapping and unmapping of pins (it sleeps). */
static DEFINE_MUTEX(ioapic_mutex);

/* One I/O APIC pin that feeds an interrupt. */
struct irq_pin_list {
	struct list_head list;
	int apic, pin;
};

/* The I/O APIC level's data of one interrupt: its pins, the entry last
 * composed for them, its attributes (trigger 1 = level, polarity 1 =
 * active low) and how many users mapped it. */
struct mp_chip_data {
	struct list_head irq_2_pin;
	struct IO_APIC_route_entry entry;
	int trigger;
	int polarity;
	u32 count;
	bool isa_irq;
};

static int mp_irqdomain_create(int ioapic);

extern "C" {
/* The vector domain's completion of a vector move (the interrupt of cfg
 * arrived), and the interrupt core's deferred move of a masked line. */
void irq_complete_move(struct irq_cfg *cfg);
void irq_move_masked_irq(struct irq_data *data);
}
static u32 mp_pin_to_gsi(int ioapic, int pin);

extern "C" {
int skip_ioapic_setup;
u32 gsi_top;
struct mpc_intsrc mp_irqs[MAX_IRQ_SOURCES];
int mp_irq_entries;
/* Set by setup_IO_APIC: later registrations are hot-plug ones. */
int ioapic_initialized;
}

#define for_each_ioapic(idx)                                                     \
	for ((idx) = 0; (idx) < nr_ioapics; (idx)++)                             \
		if (!ioapics[idx].nr_registers) {                                \
		} else

static struct mp_ioapic_gsi *mp_ioapic_gsi_routing(int ioapic_idx)
{
	return &ioapics[ioapic_idx].gsi_config;
}

extern "C" int mpc_ioapic_id(int ioapic_idx)
{
	return ioapics[ioapic_idx].mp_config.apicid;
}

extern "C" unsigned int mpc_ioapic_addr(int ioapic_idx)
{
	return ioapics[ioapic_idx].mp_config.apicaddr;
}

static int mpc_ioapic_ver(int ioapic_idx)
{
	return ioapics[ioapic_idx].mp_config.apicver;
}

/* ---- Register access ---- */

static struct io_apic __iomem *io_apic_base(int idx)
{
	return (struct io_apic __iomem *)(fix_to_virt(FIX_IO_APIC_BASE_0 + (unsigned int)idx) +
					  (mpc_ioapic_addr(idx) & ~PAGE_MASK));
}

/* The select/data read; x86_apic_ops.io_apic_read points here natively. */
extern "C" unsigned int native_io_apic_read(unsigned int apic, unsigned int reg)
{
	struct io_apic __iomem *io_apic = io_apic_base((int)apic);

	writel(reg, &io_apic->index);
	return readl(&io_apic->data);
}

static unsigned int io_apic_read(unsigned int apic, unsigned int reg)
{
	return x86_apic_ops.io_apic_read(apic, reg);
}

/* Weak so that a fake register window can stand for the hardware. */
extern "C" __weak void io_apic_write(unsigned int apic, unsigned int reg, unsigned int value)
{
	struct io_apic __iomem *io_apic = io_apic_base((int)apic);

	writel(reg, &io_apic->index);
	writel(value, &io_apic->data);
}

static unsigned int io_apic_read_locked(unsigned int apic, unsigned int reg)
{
	scoped_guard<raw_spinlock_t, irqsave> g(&ioapic_lock);
	return io_apic_read(apic, reg);
}

static void io_apic_write_locked(unsigned int apic, unsigned int reg, unsigned int value)
{
	scoped_guard<raw_spinlock_t, irqsave> g(&ioapic_lock);
	io_apic_write(apic, reg, value);
}

static int bad_ioapic_register(int idx)
{
	unsigned int reg_00 = io_apic_read_locked((unsigned int)idx, 0);
	unsigned int reg_01 = io_apic_read_locked((unsigned int)idx, 1);
	unsigned int reg_02 = io_apic_read_locked((unsigned int)idx, 2);

	if (reg_00 == ~0U && reg_01 == ~0U && reg_02 == ~0U) {
		pr_warn("I/O APIC 0x%x registers return all ones, skipping!\n", mpc_ioapic_addr(idx));
		return 1;
	}
	return 0;
}

/* ---- Redirection entries ---- */

union entry_union {
	struct {
		u32 w1, w2;
	};
	struct IO_APIC_route_entry entry;
};

static struct IO_APIC_route_entry __ioapic_read_entry(int apic, int pin)
{
	union entry_union eu;

	eu.w1 = io_apic_read((unsigned int)apic, 0x10 + 2 * (unsigned int)pin);
	eu.w2 = io_apic_read((unsigned int)apic, 0x11 + 2 * (unsigned int)pin);
	return eu.entry;
}

extern "C" struct IO_APIC_route_entry ioapic_read_entry(int apic, int pin)
{
	scoped_guard<raw_spinlock_t, irqsave> g(&ioapic_lock);
	return __ioapic_read_entry(apic, pin);
}

/* The high word first: the low word holds the mask bit, written last. */
static void __ioapic_write_entry(int apic, int pin, struct IO_APIC_route_entry e)
{
	union entry_union eu = {};

	eu.entry = e;
	io_apic_write((unsigned int)apic, 0x11 + 2 * (unsigned int)pin, eu.w2);
	io_apic_write((unsigned int)apic, 0x10 + 2 * (unsigned int)pin, eu.w1);
}

static void ioapic_write_entry(int apic, int pin, struct IO_APIC_route_entry e)
{
	scoped_guard<raw_spinlock_t, irqsave> g(&ioapic_lock);
	__ioapic_write_entry(apic, pin, e);
}

/* Masks the pin first, then clears the rest of the entry. */
static void ioapic_mask_entry(int apic, int pin)
{
	union entry_union eu = {};

	eu.entry.mask = IOAPIC_MASKED;
	scoped_guard<raw_spinlock_t, irqsave> g(&ioapic_lock);
	io_apic_write((unsigned int)apic, 0x10 + 2 * (unsigned int)pin, eu.w1);
	io_apic_write((unsigned int)apic, 0x11 + 2 * (unsigned int)pin, eu.w2);
}

/* The EOI register of version 0x20 and later. */
extern "C" __weak void io_apic_eoi(unsigned int apic, unsigned int vector)
{
	writel(vector, &io_apic_base((int)apic)->eoi);
}

/* ioapic_lock held. */
extern "C" void __eoi_ioapic_pin(int apic, int pin, int vector)
{
	if (mpc_ioapic_ver(apic) >= 0x20) {
		io_apic_eoi((unsigned int)apic, (unsigned int)vector);
		return;
	}
	/* Older I/O APICs: level -> edge -> level clears remote IRR. */
	struct IO_APIC_route_entry entry = __ioapic_read_entry(apic, pin);
	struct IO_APIC_route_entry entry1 = entry;

	entry1.mask = IOAPIC_MASKED;
	entry1.trigger = IOAPIC_EDGE;
	__ioapic_write_entry(apic, pin, entry1);
	__ioapic_write_entry(apic, pin, entry);
}

extern "C" void clear_IO_APIC_pin(unsigned int apic, unsigned int pin)
{
	struct IO_APIC_route_entry entry = ioapic_read_entry((int)apic, (int)pin);

	/* System management interrupts belong to the firmware. */
	if (entry.delivery_mode == dest_SMI)
		return;

	if (entry.mask == IOAPIC_UNMASKED) {
		entry.mask = IOAPIC_MASKED;
		ioapic_write_entry((int)apic, (int)pin, entry);
		entry = ioapic_read_entry((int)apic, (int)pin);
	}

	if (entry.irr) {
		/* An explicit EOI clears remote IRR only in level mode. */
		if (entry.trigger == IOAPIC_EDGE) {
			entry.trigger = IOAPIC_LEVEL;
			ioapic_write_entry((int)apic, (int)pin, entry);
		}
		scoped_guard<raw_spinlock_t, irqsave> g(&ioapic_lock);
		__eoi_ioapic_pin((int)apic, (int)pin, (int)entry.vector);
	}

	ioapic_mask_entry((int)apic, (int)pin);
	entry = ioapic_read_entry((int)apic, (int)pin);
	if (entry.irr)
		pr_err("Unable to reset IRR for apic: %d, pin :%d\n", mpc_ioapic_id((int)apic), pin);
}

extern "C" void clear_IO_APIC(void)
{
	int apic;

	for_each_ioapic(apic)
		for (int pin = 0; pin < ioapics[apic].nr_registers; pin++)
			clear_IO_APIC_pin((unsigned int)apic, (unsigned int)pin);
}

/* ---- Saving and restoring all entries ---- */

extern "C" int save_ioapic_entries(void)
{
	int apic, err = 0;

	for_each_ioapic(apic) {
		if (!ioapics[apic].saved_registers) {
			err = -ENOMEM;
			continue;
		}
		for (int pin = 0; pin < ioapics[apic].nr_registers; pin++)
			ioapics[apic].saved_registers[pin] = ioapic_read_entry(apic, pin);
	}
	return err;
}

/* Masks every entry that was saved unmasked; the saved copy keeps it
 * unmasked for the restore. */
extern "C" void mask_ioapic_entries(void)
{
	int apic;

	for_each_ioapic(apic) {
		if (!ioapics[apic].saved_registers)
			continue;
		for (int pin = 0; pin < ioapics[apic].nr_registers; pin++) {
			struct IO_APIC_route_entry entry = ioapics[apic].saved_registers[pin];

			if (entry.mask == IOAPIC_UNMASKED) {
				entry.mask = IOAPIC_MASKED;
				ioapic_write_entry(apic, pin, entry);
			}
		}
	}
}

extern "C" int restore_ioapic_entries(void)
{
	int apic;

	for_each_ioapic(apic) {
		if (!ioapics[apic].saved_registers)
			continue;
		for (int pin = 0; pin < ioapics[apic].nr_registers; pin++)
			ioapic_write_entry(apic, pin, ioapics[apic].saved_registers[pin]);
	}
	return 0;
}

/* Firmware may have reset the ids across the sleep: they are written
 * back before the entries. */
static void resume_ioapic_id(int ioapic_idx)
{
	union IO_APIC_reg_00 reg_00;

	scoped_guard<raw_spinlock_t, irqsave> g(&ioapic_lock);
	reg_00.raw = io_apic_read((unsigned int)ioapic_idx, 0);
	if (reg_00.bits.ID != mpc_ioapic_id(ioapic_idx)) {
		reg_00.bits.ID = (u32)mpc_ioapic_id(ioapic_idx);
		io_apic_write((unsigned int)ioapic_idx, 0, reg_00.raw);
	}
}

extern "C" void ioapic_resume(void)
{
	for (int ioapic_idx = nr_ioapics - 1; ioapic_idx >= 0; ioapic_idx--)
		if (ioapics[ioapic_idx].nr_registers)
			resume_ioapic_id(ioapic_idx);
	restore_ioapic_entries();
}

/* A crash kernel starts over with whatever lock state it found. */
extern "C" void ioapic_zap_locks(void)
{
	raw_spin_lock_init(&ioapic_lock);
}

/* ---- Registration ---- */

static int find_free_ioapic_entry(void)
{
	for (int idx = 0; idx < MAX_IO_APICS; idx++)
		if (ioapics[idx].nr_registers == 0)
			return idx;
	return MAX_IO_APICS;
}

/* A unique APIC id for the new I/O APIC idx: the asked one if free, else
 * the one its register 0 holds if free, else the lowest free one, written
 * back to the register. */
static u8 io_apic_unique_id(int idx, u8 id)
{
	DECLARE_BITMAP(used, 256);
	int i;

	bitmap_zero(used, 256);
	for_each_ioapic(i)
		__set_bit(mpc_ioapic_id(i), used);
	if (!test_bit(id, used))
		return id;

	union IO_APIC_reg_00 reg_00;
	reg_00.raw = io_apic_read_locked((unsigned int)idx, 0);
	u8 reg_id = (u8)reg_00.bits.ID;
	if (!test_bit(reg_id, used)) {
		pr_info("IOAPIC[%d]: Using reg apic_id %d instead of %d\n", idx, reg_id, id);
		return reg_id;
	}

	u8 new_id = (u8)find_first_zero_bit(used, 256);
	reg_00.bits.ID = new_id;
	io_apic_write_locked((unsigned int)idx, 0, reg_00.raw);
	reg_00.raw = io_apic_read_locked((unsigned int)idx, 0);
	/* The write did not stick: two I/O APICs would answer one id. */
	BUG_ON(reg_00.bits.ID != new_id);
	return new_id;
}

static int io_apic_get_version(int idx)
{
	union IO_APIC_reg_01 reg_01;

	reg_01.raw = io_apic_read_locked((unsigned int)idx, 1);
	return (int)reg_01.bits.version;
}

static int io_apic_get_redir_entries(int idx)
{
	union IO_APIC_reg_01 reg_01;

	reg_01.raw = io_apic_read_locked((unsigned int)idx, 1);
	return (int)reg_01.bits.entries + 1;
}

static void alloc_ioapic_saved_registers(int idx)
{
	if (ioapics[idx].saved_registers)
		return;
	ioapics[idx].saved_registers = (struct IO_APIC_route_entry *)kcalloc(
		(size_t)ioapics[idx].nr_registers, sizeof(struct IO_APIC_route_entry), GFP_KERNEL);
	if (!ioapics[idx].saved_registers)
		pr_err("IOAPIC %d: suspend/resume impossible!\n", idx);
}

static void free_ioapic_saved_registers(int idx)
{
	kfree(ioapics[idx].saved_registers);
	ioapics[idx].saved_registers = NULL;
}

extern "C" {

int mp_register_ioapic(int id, u32 address, u32 gsi_base, struct ioapic_domain_cfg *cfg)
{
	bool hotplug = !!ioapic_initialized;
	int idx, ioapic, entries;
	u32 gsi_end;

	if (!address) {
		pr_warn("Bogus (zero) I/O APIC address found, skipping!\n");
		return -EINVAL;
	}
	for_each_ioapic(ioapic) {
		if (ioapics[ioapic].mp_config.apicaddr == address) {
			pr_warn("address 0x%x conflicts with IOAPIC%d\n", address, ioapic);
			return -EEXIST;
		}
	}

	idx = find_free_ioapic_entry();
	if (idx >= MAX_IO_APICS) {
		pr_warn("Max # of I/O APICs (%d) exceeded (found %d), skipping\n", MAX_IO_APICS, idx);
		return -ENOSPC;
	}

	ioapics[idx].mp_config.type = MP_IOAPIC;
	ioapics[idx].mp_config.flags = MPC_APIC_USABLE;
	ioapics[idx].mp_config.apicaddr = address;

	set_fixmap_nocache(FIX_IO_APIC_BASE_0 + idx, address);
	if (bad_ioapic_register(idx)) {
		clear_fixmap(FIX_IO_APIC_BASE_0 + idx);
		return -ENODEV;
	}

	ioapics[idx].mp_config.apicid = io_apic_unique_id(idx, (u8)id);
	ioapics[idx].mp_config.apicver = (u8)io_apic_get_version(idx);

	entries = io_apic_get_redir_entries(idx);
	gsi_end = gsi_base + (u32)entries - 1;
	for_each_ioapic(ioapic) {
		struct mp_ioapic_gsi *gsi_cfg = mp_ioapic_gsi_routing(ioapic);

		if ((gsi_base >= gsi_cfg->gsi_base && gsi_base <= gsi_cfg->gsi_end) ||
		    (gsi_end >= gsi_cfg->gsi_base && gsi_end <= gsi_cfg->gsi_end)) {
			pr_warn("GSI range [%u-%u] for new IOAPIC conflicts with GSI[%u-%u]\n",
				gsi_base, gsi_end, gsi_cfg->gsi_base, gsi_cfg->gsi_end);
			clear_fixmap(FIX_IO_APIC_BASE_0 + idx);
			memset(&ioapics[idx], 0, sizeof(ioapics[idx]));
			return -ENOSPC;
		}
	}
	struct mp_ioapic_gsi *gsi_cfg = mp_ioapic_gsi_routing(idx);
	gsi_cfg->gsi_base = gsi_base;
	gsi_cfg->gsi_end = gsi_end;

	ioapics[idx].irqdomain = NULL;
	ioapics[idx].irqdomain_cfg = *cfg;

	/* At boot the domains are made by setup_IO_APIC. */
	if (hotplug) {
		if (mp_irqdomain_create(idx)) {
			clear_fixmap(FIX_IO_APIC_BASE_0 + idx);
			memset(&ioapics[idx], 0, sizeof(ioapics[idx]));
			return -ENOMEM;
		}
		ioapics[idx].nr_registers = entries;
		alloc_ioapic_saved_registers(idx);
	}

	if (gsi_cfg->gsi_end >= gsi_top)
		gsi_top = gsi_cfg->gsi_end + 1;
	if (nr_ioapics <= idx)
		nr_ioapics = idx + 1;

	/* Marks the slot present. */
	ioapics[idx].nr_registers = entries;

	pr_info("IOAPIC[%d]: apic_id %d, version %d, address 0x%x, GSI %d-%d\n", idx,
		mpc_ioapic_id(idx), ioapics[idx].mp_config.apicver, mpc_ioapic_addr(idx),
		gsi_cfg->gsi_base, gsi_cfg->gsi_end);
	return 0;
}

int mp_unregister_ioapic(u32 gsi_base)
{
	int ioapic;
	bool found = false;

	for_each_ioapic(ioapic) {
		if (ioapics[ioapic].gsi_config.gsi_base == gsi_base) {
			found = true;
			break;
		}
	}
	if (!found) {
		pr_warn("can't find IOAPIC for GSI %d\n", gsi_base);
		return -ENODEV;
	}

	for (int pin = 0; pin < ioapics[ioapic].nr_registers; pin++) {
		u32 gsi = mp_pin_to_gsi(ioapic, pin);
		int irq = mp_map_gsi_to_irq(gsi, 0, nullptr);
		struct mp_chip_data *data;

		if (irq >= 0) {
			data = (struct mp_chip_data *)irq_get_irq_data((unsigned int)irq)->chip_data;
			if (data && data->count) {
				pr_warn("pin%d on IOAPIC%d is still in use.\n", pin, ioapic);
				return -EBUSY;
			}
		}
	}

	ioapics[ioapic].nr_registers = 0;
	if (ioapics[ioapic].irqdomain) {
		struct irq_domain *domain = ioapics[ioapic].irqdomain;
		struct fwnode_handle *fn = domain->fwnode;

		irq_domain_remove(domain);
		if (!ioapics[ioapic].irqdomain_cfg.dev)
			irq_domain_free_fwnode(fn);
		ioapics[ioapic].irqdomain = NULL;
	}
	free_ioapic_saved_registers(ioapic);
	clear_fixmap(FIX_IO_APIC_BASE_0 + ioapic);
	memset(&ioapics[ioapic], 0, sizeof(ioapics[ioapic]));
	return 0;
}

int mp_ioapic_registered(u32 gsi_base)
{
	int ioapic;

	for_each_ioapic(ioapic)
		if (ioapics[ioapic].gsi_config.gsi_base == gsi_base)
			return 1;
	return 0;
}

int mp_find_ioapic(u32 gsi)
{
	int i;

	if (nr_ioapics == 0)
		return -1;
	for_each_ioapic(i) {
		struct mp_ioapic_gsi *gsi_cfg = mp_ioapic_gsi_routing(i);

		if (gsi >= gsi_cfg->gsi_base && gsi <= gsi_cfg->gsi_end)
			return i;
	}
	pr_err("ERROR: Unable to locate IOAPIC for GSI %d\n", gsi);
	return -1;
}

int mp_find_ioapic_pin(int ioapic, u32 gsi)
{
	if (WARN_ON(ioapic < 0))
		return -1;
	struct mp_ioapic_gsi *gsi_cfg = mp_ioapic_gsi_routing(ioapic);
	if (WARN_ON(gsi > gsi_cfg->gsi_end))
		return -1;
	return (int)(gsi - gsi_cfg->gsi_base);
}

void mp_save_irq(struct mpc_intsrc *m)
{
	pr_debug("Int: type %d, pol %d, trig %d, bus %02x, IRQ %02x, APIC ID %x, APIC INT %02x\n",
		 m->irqtype, m->irqflag & MP_IRQPOL_MASK,
		 (m->irqflag & MP_IRQTRIG_MASK) >> MP_IRQTRIG_SHIFT, m->srcbus, m->srcbusirq,
		 m->dstapic, m->dstirq);

	for (int i = 0; i < mp_irq_entries; i++)
		if (!memcmp(&mp_irqs[i], m, sizeof(*m)))
			return;

	memcpy(&mp_irqs[mp_irq_entries], m, sizeof(*m));
	if (++mp_irq_entries == MAX_IRQ_SOURCES)
		panic("Max # of irq sources exceeded!!\n");
}

} /* extern "C" */

/* ---- Attributes from the source entries ---- */

static bool test_bus_not_pci(int bus)
{
	return bus >= 0 && bus < MAX_MP_BUSSES && test_bit(bus, mp_bus_not_pci);
}

/* Polarity of source entry idx: 1 = active low, 0 = active high. */
static int irq_polarity(int idx)
{
	switch (mp_irqs[idx].irqflag & MP_IRQPOL_MASK) {
	case 0: /* the bus's default: high for ISA and EISA, low for PCI */
		return test_bus_not_pci(mp_irqs[idx].srcbus) ? 0 : 1;
	case MP_IRQPOL_ACTIVE_HIGH:
		return 0;
	case 2:
		pr_warn("IOAPIC: Invalid polarity: 2, defaulting to low\n");
		fallthrough;
	case MP_IRQPOL_ACTIVE_LOW:
	default:
		return 1;
	}
}

/* Trigger of source entry idx: 1 = level, 0 = edge. */
static int irq_trigger(int idx)
{
	switch (mp_irqs[idx].irqflag & MP_IRQTRIG_MASK) {
	case 0: /* the bus's default: edge for ISA and EISA, level for PCI */
		return test_bus_not_pci(mp_irqs[idx].srcbus) ? 0 : 1;
	case MP_IRQTRIG_EDGE:
		return 0;
	case 0x8:
		pr_warn("IOAPIC: Invalid trigger mode 2 defaulting to level\n");
		fallthrough;
	case MP_IRQTRIG_LEVEL:
	default:
		return 1;
	}
}

/* The first vectored source entry of (I/O APIC, pin), or -1. */
static int find_irq_entry(int ioapic_idx, int pin, int type)
{
	for (int i = 0; i < mp_irq_entries; i++)
		if (mp_irqs[i].irqtype == type &&
		    (mp_irqs[i].dstapic == mpc_ioapic_id(ioapic_idx) ||
		     mp_irqs[i].dstapic == MP_APIC_ALL) &&
		    mp_irqs[i].dstirq == pin)
			return i;
	return -1;
}

extern "C" {

int find_isa_irq_pin(int irq, int type)
{
	for (int i = 0; i < mp_irq_entries; i++) {
		int lbus = mp_irqs[i].srcbus;

		if (test_bus_not_pci(lbus) && mp_irqs[i].irqtype == type && mp_irqs[i].srcbusirq == irq)
			return mp_irqs[i].dstirq;
	}
	return -1;
}

int find_isa_irq_apic(int irq, int type)
{
	int i, ioapic_idx;

	for (i = 0; i < mp_irq_entries; i++) {
		int lbus = mp_irqs[i].srcbus;

		if (test_bus_not_pci(lbus) && mp_irqs[i].irqtype == type && mp_irqs[i].srcbusirq == irq)
			break;
	}
	if (i < mp_irq_entries) {
		for_each_ioapic(ioapic_idx)
			if (mpc_ioapic_id(ioapic_idx) == mp_irqs[i].dstapic)
				return ioapic_idx;
	}
	return -1;
}

int acpi_get_override_irq(u32 gsi, int *trigger, int *polarity)
{
	if (skip_ioapic_setup)
		return -1;
	int ioapic = mp_find_ioapic(gsi);
	if (ioapic < 0)
		return -1;
	int pin = mp_find_ioapic_pin(ioapic, gsi);
	if (pin < 0)
		return -1;
	int idx = find_irq_entry(ioapic, pin, mp_INT);
	if (idx < 0)
		return -1;
	*trigger = irq_trigger(idx);
	*polarity = irq_polarity(idx);
	return 0;
}

void ioapic_set_alloc_attr(struct irq_alloc_info *info, int node, int trigger, int polarity)
{
	memset(info, 0, sizeof(*info));
	info->type = X86_IRQ_ALLOC_TYPE_IOAPIC;
	info->ioapic_node = node;
	info->ioapic_trigger = trigger;
	info->ioapic_polarity = polarity;
	info->ioapic_valid = 1;
}
}

/* ---- Pins of an interrupt ---- */

#define for_each_irq_pin(entry, head) list_for_each_entry((entry), &(head), list)

#define for_each_ioapic_pin(idx, pin)                                            \
	for_each_ioapic(idx)                                                     \
		for ((pin) = 0; (pin) < ioapics[idx].nr_registers; (pin)++)

static u32 mp_pin_to_gsi(int ioapic, int pin)
{
	return mp_ioapic_gsi_routing(ioapic)->gsi_base + (u32)pin;
}

static bool mp_is_legacy_irq(int irq)
{
	return irq >= 0 && irq < nr_legacy_irqs();
}

static struct irq_domain *mp_ioapic_irqdomain(int ioapic)
{
	return ioapics[ioapic].irqdomain;
}

static struct mp_chip_data *irq_mp_chip_data(unsigned int irq)
{
	struct irq_data *d = irq_get_irq_data(irq);

	return d ? (struct mp_chip_data *)d->chip_data : NULL;
}

/* Whether legacy line irq goes through an I/O APIC. */
static bool IO_APIC_IRQ(int irq)
{
	return irq >= NR_IRQS_LEGACY || ((1UL << irq) & io_apic_irqs);
}

/* Adding an existing pair changes nothing. */
static int __add_pin_to_irq_node(struct mp_chip_data *data, int node, int apic, int pin)
{
	struct irq_pin_list *entry;

	for_each_irq_pin(entry, data->irq_2_pin)
		if (entry->apic == apic && entry->pin == pin)
			return 0;

	entry = (struct irq_pin_list *)kzalloc_node(sizeof(*entry), GFP_ATOMIC, node);
	if (!entry) {
		pr_err("can not alloc irq_pin_list (%d,%d,%d)\n", node, apic, pin);
		return -ENOMEM;
	}
	entry->apic = apic;
	entry->pin = pin;
	list_add_tail(&entry->list, &data->irq_2_pin);
	return 0;
}

static void __remove_pin_from_irq(struct mp_chip_data *data, int apic, int pin)
{
	struct irq_pin_list *tmp, *entry;

	list_for_each_entry_safe(entry, tmp, &data->irq_2_pin, list) {
		if (entry->apic == apic && entry->pin == pin) {
			list_del(&entry->list);
			kfree(entry);
			return;
		}
	}
}

static void add_pin_to_irq_node(struct mp_chip_data *data, int node, int apic, int pin)
{
	if (__add_pin_to_irq_node(data, node, apic, pin))
		panic("IO-APIC: failed to add irq-pin. Can not proceed\n");
}

/* Moves the interrupt from one pin to another (or adds the new one). */
static void replace_pin_at_irq_node(struct mp_chip_data *data, int node, int oldapic, int oldpin,
				    int newapic, int newpin)
{
	struct irq_pin_list *entry;

	for_each_irq_pin(entry, data->irq_2_pin) {
		if (entry->apic == oldapic && entry->pin == oldpin) {
			entry->apic = newapic;
			entry->pin = newpin;
			return;
		}
	}
	add_pin_to_irq_node(data, node, newapic, newpin);
}

/* ioapic_lock held: the cached entry's low word, with mask as given, to
 * every pin; final runs after each write. */
static void io_apic_modify_irq(struct mp_chip_data *data, bool masked,
			       void (*final)(struct irq_pin_list *entry))
{
	union entry_union eu;
	struct irq_pin_list *entry;

	data->entry.mask = masked ? IOAPIC_MASKED : IOAPIC_UNMASKED;
	eu.entry = data->entry;
	for_each_irq_pin(entry, data->irq_2_pin) {
		io_apic_write((unsigned int)entry->apic, 0x10 + 2 * (unsigned int)entry->pin, eu.w1);
		if (final)
			final(entry);
	}
}

/* A read from the same I/O APIC flushes the posted write before it. */
static void io_apic_sync(struct irq_pin_list *entry)
{
	(void)io_apic_read((unsigned int)entry->apic, 0x10 + 2 * (unsigned int)entry->pin);
}

static void mask_ioapic_irq(struct irq_data *irq_data)
{
	struct mp_chip_data *data = (struct mp_chip_data *)irq_data->chip_data;
	scoped_guard<raw_spinlock_t, irqsave> g(&ioapic_lock);

	io_apic_modify_irq(data, true, io_apic_sync);
}

static void __unmask_ioapic(struct mp_chip_data *data)
{
	io_apic_modify_irq(data, false, NULL);
}

static void unmask_ioapic_irq(struct irq_data *irq_data)
{
	struct mp_chip_data *data = (struct mp_chip_data *)irq_data->chip_data;
	scoped_guard<raw_spinlock_t, irqsave> g(&ioapic_lock);

	__unmask_ioapic(data);
}

extern "C" void eoi_ioapic_pin(int vector, struct mp_chip_data *data)
{
	struct irq_pin_list *entry;
	scoped_guard<raw_spinlock_t, irqsave> g(&ioapic_lock);

	for_each_irq_pin(entry, data->irq_2_pin)
		__eoi_ioapic_pin(entry->apic, entry->pin, vector);
}

/* ---- The chips ---- */

static unsigned int startup_ioapic_irq(struct irq_data *data)
{
	int was_pending = 0;
	unsigned int irq = data->irq;
	scoped_guard<raw_spinlock_t, irqsave> g(&ioapic_lock);

	if (irq < (unsigned int)nr_legacy_irqs()) {
		legacy_pic->mask(irq);
		if (legacy_pic->irq_pending(irq))
			was_pending = 1;
	}
	__unmask_ioapic((struct mp_chip_data *)data->chip_data);
	return (unsigned int)was_pending;
}

/* Whether any pin still waits for its EOI. */
static bool io_apic_level_ack_pending(struct mp_chip_data *data)
{
	struct irq_pin_list *entry;
	scoped_guard<raw_spinlock_t, irqsave> g(&ioapic_lock);

	for_each_irq_pin(entry, data->irq_2_pin) {
		unsigned int reg = io_apic_read((unsigned int)entry->apic,
						0x10 + 2 * (unsigned int)entry->pin);
		/* Remote IRR. */
		if (reg & (1u << 14))
			return true;
	}
	return false;
}

/* A level interrupt is moved while it is masked and no pin waits for
 * its EOI, or the old vector would get the EOI of the new one. */
static bool ioapic_prepare_move(struct irq_data *data)
{
	if (irqd_is_set(data, IRQD_SETAFFINITY_PENDING)) {
		if (!irqd_irq_masked(data))
			mask_ioapic_irq(data);
		return true;
	}
	return false;
}

static void ioapic_finish_move(struct irq_data *data, bool moveit)
{
	if (moveit) {
		if (!io_apic_level_ack_pending((struct mp_chip_data *)data->chip_data))
			irq_move_masked_irq(data);
		if (!irqd_irq_masked(data))
			unmask_ioapic_irq(data);
	}
}

static void ioapic_ack_level(struct irq_data *irq_data)
{
	struct irq_cfg *cfg = irqd_cfg(irq_data);
	unsigned int i = cfg->vector;
	bool masked;
	u32 v;

	irq_complete_move(cfg);
	masked = ioapic_prepare_move(irq_data);

	/* The local APIC's trigger-mode bit of the vector, read before the
	 * EOI clears it. */
	v = apic_read(APIC_TMR + ((i & ~0x1fu) >> 1));
	apic_eoi();

	/* Clear: the level interrupt arrived as an edge (or was forwarded
	 * by IPI while a CPU went offline), so the local APIC sent no EOI to
	 * the I/O APIC and remote IRR would stay set. */
	if (!(v & (1u << (i & 0x1f)))) {
		atomic_inc(&irq_mis_count);
		eoi_ioapic_pin((int)cfg->vector, (struct mp_chip_data *)irq_data->chip_data);
	}
	ioapic_finish_move(irq_data, masked);
}

/* Remapped entries hold the remapping index where the vector would be:
 * that is what the EOI names. */
static void ioapic_ir_ack_level(struct irq_data *irq_data)
{
	struct mp_chip_data *data = (struct mp_chip_data *)irq_data->chip_data;

	apic_eoi();
	eoi_ioapic_pin((int)data->entry.vector, data);
}

/* ioapic_lock held. */
static void ioapic_configure_entry(struct irq_data *irqd);

static int ioapic_set_affinity(struct irq_data *irq_data, const struct cpumask *mask, bool force)
{
	struct irq_data *parent = irq_data->parent_data;
	int ret = parent->chip->irq_set_affinity(parent, mask, force);
	scoped_guard<raw_spinlock_t, irqsave> g(&ioapic_lock);

	if (ret >= 0 && ret != IRQ_SET_MASK_OK_DONE)
		ioapic_configure_entry(irq_data);
	return ret;
}

/* Only "active" is known: a pin whose level interrupt waits for its
 * EOI.  The core calls with interrupts off. */
static int ioapic_irq_get_chip_state(struct irq_data *irqd, enum irqchip_irq_state which,
				     bool *state)
{
	struct mp_chip_data *mcd = (struct mp_chip_data *)irqd->chip_data;
	struct irq_pin_list *p;

	if (which != IRQCHIP_STATE_ACTIVE)
		return -EINVAL;

	*state = false;
	raw_spin_lock(&ioapic_lock);
	for_each_irq_pin(p, mcd->irq_2_pin) {
		struct IO_APIC_route_entry rentry = __ioapic_read_entry(p->apic, p->pin);

		if (rentry.irr && rentry.trigger == IOAPIC_LEVEL) {
			*state = true;
			break;
		}
	}
	raw_spin_unlock(&ioapic_lock);
	return 0;
}

static struct irq_chip ioapic_chip = {
	.name = "IO-APIC",
	.irq_startup = startup_ioapic_irq,
	.irq_ack = irq_chip_ack_parent,
	.irq_mask = mask_ioapic_irq,
	.irq_unmask = unmask_ioapic_irq,
	.irq_eoi = ioapic_ack_level,
	.irq_set_affinity = ioapic_set_affinity,
	.irq_retrigger = irq_chip_retrigger_hierarchy,
	.irq_get_irqchip_state = ioapic_irq_get_chip_state,
	.flags = IRQCHIP_SKIP_SET_WAKE | IRQCHIP_AFFINITY_PRE_STARTUP,
};

static struct irq_chip ioapic_ir_chip = {
	.name = "IR-IO-APIC",
	.irq_startup = startup_ioapic_irq,
	.irq_ack = irq_chip_ack_parent,
	.irq_mask = mask_ioapic_irq,
	.irq_unmask = unmask_ioapic_irq,
	.irq_eoi = ioapic_ir_ack_level,
	.irq_set_affinity = ioapic_set_affinity,
	.irq_retrigger = irq_chip_retrigger_hierarchy,
	.irq_get_irqchip_state = ioapic_irq_get_chip_state,
	.flags = IRQCHIP_SKIP_SET_WAKE | IRQCHIP_AFFINITY_PRE_STARTUP,
};

/* IRQ 0 through LINT0 of the boot CPU (the timer's virtual-wire route). */
static void mask_lapic_irq(struct irq_data *data)
{
	apic_write(APIC_LVT0, apic_read(APIC_LVT0) | APIC_LVT_MASKED);
}

static void unmask_lapic_irq(struct irq_data *data)
{
	apic_write(APIC_LVT0, apic_read(APIC_LVT0) & ~APIC_LVT_MASKED);
}

static void ack_lapic_irq(struct irq_data *data)
{
	apic_eoi();
}

static struct irq_chip lapic_chip = {
	.name = "local-APIC",
	.irq_ack = ack_lapic_irq,
	.irq_mask = mask_lapic_irq,
	.irq_unmask = unmask_lapic_irq,
};

static void lapic_register_intr(unsigned int irq)
{
	irq_clear_status_flags(irq, IRQ_LEVEL);
	irq_set_chip_and_handler_name(irq, &lapic_chip, handle_edge_irq, "edge");
}

/* ---- The domains ---- */

static int mp_irqdomain_ioapic_idx(struct irq_domain *domain)
{
	return (int)(long)domain->host_data;
}

static void mp_register_handler(unsigned int irq, int trigger)
{
	irq_flow_handler_t hdl;
	const char *name;

	if (trigger) {
		irq_set_status_flags(irq, IRQ_LEVEL);
		hdl = handle_fasteoi_irq;
		name = "fasteoi";
	} else {
		irq_clear_status_flags(irq, IRQ_LEVEL);
		hdl = handle_edge_irq;
		name = "edge";
	}
	__irq_set_handler(irq, hdl, 0, name);
}

/* Whether a mapped interrupt has the attributes asked for.  The first
 * real user of a legacy line may still change them. */
static bool mp_check_pin_attr(int irq, struct irq_alloc_info *info)
{
	struct mp_chip_data *data = irq_mp_chip_data((unsigned int)irq);

	if (irq < nr_legacy_irqs() && data->count == 1) {
		if ((int)info->ioapic_trigger != data->trigger)
			mp_register_handler((unsigned int)irq, (int)info->ioapic_trigger);
		data->trigger = (int)info->ioapic_trigger;
		data->entry.trigger = info->ioapic_trigger;
		data->polarity = (int)info->ioapic_polarity;
		data->entry.polarity = info->ioapic_polarity;
	}
	return data->trigger == (int)info->ioapic_trigger &&
	       data->polarity == (int)info->ioapic_polarity;
}

static int ioapic_alloc_attr_node(struct irq_alloc_info *info)
{
	return (info && info->ioapic_valid) ? info->ioapic_node : NUMA_NO_NODE;
}

/* The attributes of a new pin: the caller's if valid, else the sources',
 * else level and active low (PCI's). */
static void ioapic_copy_alloc_attr(struct irq_alloc_info *dst, struct irq_alloc_info *src, u32 gsi,
				   int ioapic_idx, int pin)
{
	int trigger, polarity;

	copy_irq_alloc_info(dst, src);
	dst->type = X86_IRQ_ALLOC_TYPE_IOAPIC;
	dst->ioapic_id = mpc_ioapic_id(ioapic_idx);
	dst->ioapic_pin = pin;
	dst->ioapic_valid = 1;
	if (src && src->ioapic_valid) {
		dst->ioapic_node = src->ioapic_node;
		dst->ioapic_trigger = src->ioapic_trigger;
		dst->ioapic_polarity = src->ioapic_polarity;
	} else {
		dst->ioapic_node = NUMA_NO_NODE;
		if (acpi_get_override_irq(gsi, &trigger, &polarity) >= 0) {
			dst->ioapic_trigger = (u32)trigger;
			dst->ioapic_polarity = (u32)polarity;
		} else {
			dst->ioapic_trigger = IOAPIC_LEVEL;
			dst->ioapic_polarity = IOAPIC_POL_LOW;
		}
	}
}

static void mp_irqdomain_get_attr(u32 gsi, struct mp_chip_data *data, struct irq_alloc_info *info)
{
	if (info && info->ioapic_valid) {
		data->trigger = (int)info->ioapic_trigger;
		data->polarity = (int)info->ioapic_polarity;
	} else if (acpi_get_override_irq(gsi, &data->trigger, &data->polarity) < 0) {
		data->trigger = IOAPIC_LEVEL;
		data->polarity = IOAPIC_POL_LOW;
	}
}

/* The entry for the vector domain's answer; a level entry stays masked
 * until the line is started. */
static void mp_setup_entry(struct irq_cfg *cfg, struct mp_chip_data *data,
			   struct IO_APIC_route_entry *entry)
{
	memset(entry, 0, sizeof(*entry));
	entry->delivery_mode = apic->irq_delivery_mode;
	entry->dest_mode = apic->irq_dest_mode;
	entry->dest = cfg->dest_apicid;
	entry->vector = cfg->vector;
	entry->trigger = (u32)data->trigger;
	entry->polarity = (u32)data->polarity;
	if (data->trigger)
		entry->mask = IOAPIC_MASKED;
}

static int mp_irqdomain_alloc(struct irq_domain *domain, unsigned int virq, unsigned int nr_irqs,
			      void *arg)
{
	struct irq_alloc_info *info = (struct irq_alloc_info *)arg;
	struct mp_chip_data *data;
	struct irq_data *irq_data;
	struct irq_cfg *cfg;
	unsigned long flags;
	int ret, ioapic, pin;

	if (!info || nr_irqs > 1)
		return -EINVAL;
	irq_data = irq_domain_get_irq_data(domain, virq);
	if (!irq_data)
		return -EINVAL;

	ioapic = mp_irqdomain_ioapic_idx(domain);
	pin = info->ioapic_pin;
	if (irq_find_mapping(domain, (unsigned long)pin) > 0)
		return -EEXIST;

	data = (struct mp_chip_data *)kzalloc(sizeof(*data), GFP_KERNEL);
	if (!data)
		return -ENOMEM;
	INIT_LIST_HEAD(&data->irq_2_pin);

	info->ioapic_entry = &data->entry;
	ret = irq_domain_alloc_irqs_parent(domain, virq, nr_irqs, info);
	if (ret < 0) {
		kfree(data);
		return ret;
	}

	irq_data->hwirq = (unsigned long)info->ioapic_pin;
	irq_data->chip = (domain->parent == x86_vector_domain) ? &ioapic_chip : &ioapic_ir_chip;
	irq_data->chip_data = data;
	mp_irqdomain_get_attr(mp_pin_to_gsi(ioapic, pin), data, info);

	cfg = irqd_cfg(irq_data);
	add_pin_to_irq_node(data, ioapic_alloc_attr_node(info), ioapic, pin);

	local_irq_save(flags);
	/* A remapping parent composes the entry itself and clears this. */
	if (info->ioapic_entry)
		mp_setup_entry(cfg, data, info->ioapic_entry);
	mp_register_handler(virq, data->trigger);
	if (virq < (unsigned int)nr_legacy_irqs())
		legacy_pic->mask(virq);
	local_irq_restore(flags);

	apic_printk(APIC_VERBOSE,
		    KERN_DEBUG "IOAPIC[%d]: Set routing entry (%d-%d -> 0x%x -> IRQ %d Mode:%i Active:%i Dest:%d)\n",
		    ioapic, mpc_ioapic_id(ioapic), pin, cfg->vector, virq, data->trigger,
		    data->polarity, cfg->dest_apicid);
	return 0;
}

static void mp_irqdomain_free(struct irq_domain *domain, unsigned int virq, unsigned int nr_irqs)
{
	struct irq_data *irq_data;
	struct mp_chip_data *data;

	BUG_ON(nr_irqs != 1);
	irq_data = irq_domain_get_irq_data(domain, virq);
	if (irq_data && irq_data->chip_data) {
		data = (struct mp_chip_data *)irq_data->chip_data;
		__remove_pin_from_irq(data, mp_irqdomain_ioapic_idx(domain), (int)irq_data->hwirq);
		WARN_ON(!list_empty(&data->irq_2_pin));
		kfree(irq_data->chip_data);
	}
	irq_domain_free_irqs_top(domain, virq, nr_irqs);
}

static void ioapic_configure_entry(struct irq_data *irqd)
{
	struct mp_chip_data *mpd = (struct mp_chip_data *)irqd->chip_data;
	struct irq_cfg *cfg = irqd_cfg(irqd);
	struct irq_pin_list *entry;

	/* A remapped entry holds the remapping index, which stays. */
	if (irqd->chip == &ioapic_chip) {
		mpd->entry.dest = cfg->dest_apicid;
		mpd->entry.vector = cfg->vector;
	}
	for_each_irq_pin(entry, mpd->irq_2_pin)
		__ioapic_write_entry(entry->apic, entry->pin, mpd->entry);
}

static int mp_irqdomain_activate(struct irq_domain *domain, struct irq_data *irq_data, bool reserve)
{
	scoped_guard<raw_spinlock_t, irqsave> g(&ioapic_lock);

	ioapic_configure_entry(irq_data);
	return 0;
}

static void mp_irqdomain_deactivate(struct irq_domain *domain, struct irq_data *irq_data)
{
	ioapic_mask_entry(mp_irqdomain_ioapic_idx(domain), (int)irq_data->hwirq);
}

extern "C" const struct irq_domain_ops mp_ioapic_irqdomain_ops = {
	.alloc = mp_irqdomain_alloc,
	.free = mp_irqdomain_free,
	.activate = mp_irqdomain_activate,
	.deactivate = mp_irqdomain_deactivate,
};

/* Interrupt numbers below this are the pins' of legacy and strict
 * domains. */
static unsigned int ioapic_dynirq_base;

static int mp_irqdomain_create(int ioapic)
{
	struct ioapic *ip = &ioapics[ioapic];
	struct ioapic_domain_cfg *cfg = &ip->irqdomain_cfg;
	struct mp_ioapic_gsi *gsi_cfg = mp_ioapic_gsi_routing(ioapic);
	int hwirqs = (int)(gsi_cfg->gsi_end - gsi_cfg->gsi_base + 1);
	struct irq_domain *parent;
	struct fwnode_handle *fn;
	struct irq_alloc_info info;
	const char *name = "IO-APIC";

	if (cfg->type == IOAPIC_DOMAIN_INVALID)
		return 0;

	init_irq_alloc_info(&info, NULL);
	info.type = X86_IRQ_ALLOC_TYPE_IOAPIC;
	info.ioapic_id = mpc_ioapic_id(ioapic);
	parent = irq_remapping_get_ir_irq_domain(&info);
	if (!parent)
		parent = x86_vector_domain;
	else
		name = "IO-APIC-IR";

	/* Without a firmware node of its own the domain gets a named one. */
	if (cfg->dev) {
		fn = (struct fwnode_handle *)cfg->dev;
	} else {
		fn = irq_domain_alloc_named_id_fwnode(name, ioapic);
		if (!fn)
			return -ENOMEM;
	}

	ip->irqdomain = irq_domain_create_linear(fn, (unsigned int)hwirqs, cfg->ops,
						 (void *)(long)ioapic);
	if (!ip->irqdomain) {
		if (!cfg->dev)
			irq_domain_free_fwnode(fn);
		return -ENOMEM;
	}
	ip->irqdomain->parent = parent;

	if (cfg->type == IOAPIC_DOMAIN_LEGACY || cfg->type == IOAPIC_DOMAIN_STRICT)
		ioapic_dynirq_base = max(ioapic_dynirq_base, gsi_cfg->gsi_end + 1);
	return 0;
}

/* ---- Mapping pins and GSIs ---- */

static int alloc_irq_from_domain(struct irq_domain *domain, int ioapic, u32 gsi,
				 struct irq_alloc_info *info)
{
	bool legacy = false;
	int irq = -1;
	int type = ioapics[ioapic].irqdomain_cfg.type;

	switch (type) {
	case IOAPIC_DOMAIN_LEGACY:
		/* Before set-up every pin of a legacy domain is its GSI; later
		 * only those above the legacy lines. */
		if (!ioapic_initialized || gsi >= (u32)nr_legacy_irqs())
			irq = (int)gsi;
		legacy = mp_is_legacy_irq(irq);
		break;
	case IOAPIC_DOMAIN_STRICT:
		irq = (int)gsi;
		break;
	case IOAPIC_DOMAIN_DYNAMIC:
		break;
	default:
		WARN(1, "ioapic: unknown irqdomain type %d\n", type);
		return -1;
	}

	return __irq_domain_alloc_irqs(domain, irq, 1, ioapic_alloc_attr_node(info), info, legacy,
				       NULL);
}

/* A legacy line keeps its number whichever pin feeds it; a second pin
 * joins the first. */
static int alloc_isa_irq_from_domain(struct irq_domain *domain, int irq, int ioapic, int pin,
				     struct irq_alloc_info *info)
{
	struct mp_chip_data *data;
	struct irq_data *irq_data = irq_get_irq_data((unsigned int)irq);
	int node = ioapic_alloc_attr_node(info);

	if (irq_data && irq_data->parent_data) {
		if (!mp_check_pin_attr(irq, info))
			return -EBUSY;
		if (__add_pin_to_irq_node((struct mp_chip_data *)irq_data->chip_data, node, ioapic,
					  info->ioapic_pin))
			return -ENOMEM;
	} else {
		info->flags |= X86_IRQ_ALLOC_LEGACY;
		irq = __irq_domain_alloc_irqs(domain, irq, 1, node, info, true, NULL);
		if (irq >= 0) {
			irq_data = irq_domain_get_irq_data(domain, (unsigned int)irq);
			data = (struct mp_chip_data *)irq_data->chip_data;
			data->isa_irq = true;
		}
	}
	return irq;
}

static int mp_map_pin_to_irq(u32 gsi, int idx, int ioapic, int pin, unsigned int flags,
			     struct irq_alloc_info *info)
{
	int irq = -1;
	bool legacy = false;
	struct irq_alloc_info tmp;
	struct irq_domain *domain = mp_ioapic_irqdomain(ioapic);

	if (!domain)
		return -ENOSYS;

	if (idx >= 0 && test_bus_not_pci(mp_irqs[idx].srcbus)) {
		irq = mp_irqs[idx].srcbusirq;
		legacy = mp_is_legacy_irq(irq);
		/* The cascade. */
		if (legacy && irq == PIC_CASCADE_IR)
			return -EINVAL;
	}

	mutex_guard g(&ioapic_mutex);
	if (!(flags & IOAPIC_MAP_ALLOC)) {
		if (!legacy) {
			irq = (int)irq_find_mapping(domain, (unsigned long)pin);
			if (irq == 0)
				irq = -ENOENT;
		}
	} else {
		ioapic_copy_alloc_attr(&tmp, info, gsi, ioapic, pin);
		if (legacy)
			irq = alloc_isa_irq_from_domain(domain, irq, ioapic, pin, &tmp);
		else if ((irq = (int)irq_find_mapping(domain, (unsigned long)pin)) == 0)
			irq = alloc_irq_from_domain(domain, ioapic, gsi, &tmp);
		else if (!mp_check_pin_attr(irq, &tmp))
			irq = -EBUSY;
		if (irq >= 0)
			irq_mp_chip_data((unsigned int)irq)->count++;
	}
	return irq;
}

static int pin_2_irq(int idx, int ioapic, int pin, unsigned int flags)
{
	u32 gsi = mp_pin_to_gsi(ioapic, pin);

	/* The source entry should name the pin it was found for. */
	if (mp_irqs[idx].dstirq != pin)
		pr_err("broken BIOS or MPTABLE parser, ayiee!!\n");
	return mp_map_pin_to_irq(gsi, idx, ioapic, pin, flags, NULL);
}

extern "C" int mp_map_gsi_to_irq(u32 gsi, unsigned int flags, struct irq_alloc_info *info)
{
	int ioapic, pin, idx;

	ioapic = mp_find_ioapic(gsi);
	if (ioapic < 0)
		return -ENODEV;

	pin = mp_find_ioapic_pin(ioapic, gsi);
	idx = find_irq_entry(ioapic, pin, mp_INT);
	if ((flags & IOAPIC_MAP_CHECK) && idx < 0)
		return -ENODEV;

	return mp_map_pin_to_irq(gsi, idx, ioapic, pin, flags, info);
}

extern "C" void mp_unmap_irq(int irq)
{
	struct irq_data *irq_data = irq_get_irq_data((unsigned int)irq);
	struct mp_chip_data *data;

	if (!irq_data || !irq_data->domain)
		return;
	data = (struct mp_chip_data *)irq_data->chip_data;
	/* Legacy lines are never given back. */
	if (!data || data->isa_irq)
		return;

	mutex_guard g(&ioapic_mutex);
	if (--data->count == 0)
		irq_domain_free_irqs((unsigned int)irq, 1);
}

extern "C" int IO_APIC_get_PCI_irq_vector(int bus, int slot, int pin)
{
	int irq, i, best_ioapic = -1, best_idx = -1;

	apic_printk(APIC_DEBUG, "querying PCI -> IRQ mapping bus:%d, slot:%d, pin:%d.\n", bus, slot,
		    pin);
	if (test_bus_not_pci(bus)) {
		apic_printk(APIC_VERBOSE, "PCI BIOS passed nonexistent PCI bus %d!\n", bus);
		return -1;
	}

	for (i = 0; i < mp_irq_entries; i++) {
		int lbus = mp_irqs[i].srcbus;
		int ioapic_idx, found = 0;

		if (bus != lbus || mp_irqs[i].irqtype != mp_INT ||
		    slot != ((mp_irqs[i].srcbusirq >> 2) & 0x1f))
			continue;

		for_each_ioapic(ioapic_idx) {
			if (mpc_ioapic_id(ioapic_idx) == mp_irqs[i].dstapic ||
			    mp_irqs[i].dstapic == MP_APIC_ALL) {
				found = 1;
				break;
			}
		}
		if (!found)
			continue;

		/* An ISA line the 8259 keeps is not this device's. */
		irq = pin_2_irq(i, ioapic_idx, mp_irqs[i].dstirq, 0);
		if (irq > 0 && !IO_APIC_IRQ(irq))
			continue;

		if (pin == (mp_irqs[i].srcbusirq & 3)) {
			best_idx = i;
			best_ioapic = ioapic_idx;
			break;
		}
		/* Broken tables get the first slot match. */
		if (best_idx < 0) {
			best_idx = i;
			best_ioapic = ioapic_idx;
		}
	}
	if (best_idx < 0)
		return -1;

	return pin_2_irq(best_idx, best_ioapic, mp_irqs[best_idx].dstirq, IOAPIC_MAP_ALLOC);
}

extern "C" unsigned int arch_dynirq_lower_bound(unsigned int from)
{
	if (ioapic_dynirq_base)
		return ioapic_dynirq_base;
	return gsi_top ? gsi_top : from;
}

/* ---- Boot set-up ---- */

extern "C" {
int nr_ioapics;
unsigned long io_apic_irqs;
int noioapicquirk;
int noioapicreroute;
int no_timer_check;
int disable_timer_pin_1;
}

static int __init parse_noapic(char *str)
{
	/* The I/O APICs are left alone: the legacy lines stay on the 8259. */
	disable_ioapic_support();
	return 0;
}
early_param("noapic", parse_noapic);

static int __init notimercheck(char *s)
{
	no_timer_check = 1;
	return 1;
}
__setup("no_timer_check", notimercheck);

static int __init disable_timer_pin_setup(char *arg)
{
	disable_timer_pin_1 = 1;
	return 0;
}
early_param("disable_timer_pin_1", disable_timer_pin_setup);

/* Where the 8259's output enters an I/O APIC, if anywhere. */
static struct {
	int pin, apic;
} ioapic_i8259 = {-1, -1};

extern "C" int arch_early_ioapic_init(void)
{
	int i;

	if (!nr_legacy_irqs())
		io_apic_irqs = ~0UL;

	for_each_ioapic(i)
		alloc_ioapic_saved_registers(i);
	return 0;
}

extern "C" void disable_ioapic_support(void)
{
	noioapicquirk = 1;
	noioapicreroute = -1;
	skip_ioapic_setup = 1;
}

extern "C" void enable_IO_APIC(void)
{
	int i8259_apic, i8259_pin, apic, pin;

	if (skip_ioapic_setup)
		nr_ioapics = 0;
	if (!nr_legacy_irqs() || !nr_ioapics)
		return;

	for_each_ioapic_pin(apic, pin) {
		struct IO_APIC_route_entry entry = ioapic_read_entry(apic, pin);

		if (entry.mask == IOAPIC_UNMASKED && entry.delivery_mode == dest_ExtINT) {
			ioapic_i8259.apic = apic;
			ioapic_i8259.pin = pin;
			goto found_i8259;
		}
	}
found_i8259:
	i8259_pin = find_isa_irq_pin(0, mp_ExtINT);
	i8259_apic = find_isa_irq_apic(0, mp_ExtINT);
	if (ioapic_i8259.pin == -1 && i8259_pin >= 0) {
		pr_warn("ExtINT not setup in hardware but reported by MP table\n");
		ioapic_i8259.pin = i8259_pin;
		ioapic_i8259.apic = i8259_apic;
	}
	if ((ioapic_i8259.apic != i8259_apic || ioapic_i8259.pin != i8259_pin) && i8259_pin >= 0 &&
	    ioapic_i8259.pin >= 0)
		pr_warn("ExtINT in hardware and MP table differ\n");

	clear_IO_APIC();
}

static void setup_IO_APIC_irqs(void)
{
	int ioapic, pin, idx;

	apic_printk(APIC_VERBOSE, KERN_DEBUG "init IO_APIC IRQs\n");
	for_each_ioapic_pin(ioapic, pin) {
		idx = find_irq_entry(ioapic, pin, mp_INT);
		if (idx < 0)
			apic_printk(APIC_VERBOSE, KERN_DEBUG " apic %d pin %d not connected\n",
				    mpc_ioapic_id(ioapic), pin);
		else
			pin_2_irq(idx, ioapic, pin, ioapic ? 0 : IOAPIC_MAP_ALLOC);
	}
}

/* Lines routed through an I/O APIC that got no vector: legacy ones go
 * back to the 8259, others get the chip that does nothing. */
static void init_IO_APIC_traps(void)
{
	for (unsigned int irq = irq_get_next_irq(0); irq < (unsigned int)nr_irqs;
	     irq = irq_get_next_irq(irq + 1)) {
		struct irq_cfg *cfg = irq_cfg(irq);

		if (IO_APIC_IRQ((int)irq) && cfg && !cfg->vector) {
			if (irq < (unsigned int)nr_legacy_irqs())
				legacy_pic->make_irq(irq);
			else
				irq_set_chip(irq, &no_irq_chip);
		}
	}
}

/* Temporary: the RTC's register accessors come with the RTC driver
 * (rtc_cmos_read/rtc_cmos_write); until then the CMOS ports directly. */
static unsigned char cmos_read(unsigned char reg)
{
	outb(reg, 0x70);
	return inb(0x71);
}

static void cmos_write(unsigned char val, unsigned char reg)
{
	outb(reg, 0x70);
	outb(val, 0x71);
}

#define RTC_FREQ_SELECT 10
#define RTC_CONTROL 11
#define RTC_INTR_FLAGS 12
#define RTC_PIE 0x40
#define RTC_PF 0x40

/* Some chipsets pass the 8259's ExtINT on only after an interrupt came
 * through the pin: the RTC's periodic interrupt is sent through the
 * 8259's pin for a while. */
static void unlock_ExtINT_logic(void)
{
	int apic, pin, i;
	struct IO_APIC_route_entry entry0, entry1;
	unsigned char save_control, save_freq_select;

	pin = find_isa_irq_pin(8, mp_INT);
	if (pin == -1) {
		WARN_ON_ONCE(1);
		return;
	}
	apic = find_isa_irq_apic(8, mp_INT);
	if (apic == -1) {
		WARN_ON_ONCE(1);
		return;
	}

	entry0 = ioapic_read_entry(apic, pin);
	clear_IO_APIC_pin((unsigned int)apic, (unsigned int)pin);

	memset(&entry1, 0, sizeof(entry1));
	entry1.dest_mode = 0; /* physical */
	entry1.mask = IOAPIC_UNMASKED;
	entry1.dest = read_apic_id();
	entry1.delivery_mode = dest_ExtINT;
	entry1.polarity = entry0.polarity;
	entry1.trigger = IOAPIC_EDGE;
	entry1.vector = 0;
	ioapic_write_entry(apic, pin, entry1);

	save_control = cmos_read(RTC_CONTROL);
	save_freq_select = cmos_read(RTC_FREQ_SELECT);
	cmos_write((unsigned char)((save_freq_select & ~0x0f) | 0x6), RTC_FREQ_SELECT);
	cmos_write((unsigned char)(save_control | RTC_PIE), RTC_CONTROL);

	i = 100;
	while (i-- > 0) {
		mdelay(10);
		if ((cmos_read(RTC_INTR_FLAGS) & RTC_PF) == RTC_PF)
			i -= 10;
	}

	cmos_write(save_control, RTC_CONTROL);
	cmos_write(save_freq_select, RTC_FREQ_SELECT);
	clear_IO_APIC_pin((unsigned int)apic, (unsigned int)pin);

	ioapic_write_entry(apic, pin, entry0);
}

/* Waits for more than four ticks, long enough on any clock. */
static void delay_with_tsc(void)
{
	unsigned long long start, now;
	unsigned long end = jiffies + 4;

	start = rdtsc();
	/* The TSC's rate is not known yet: 40e9 / HZ cycles are 10 ticks at
	 * 4 GHz, 40 at 1 GHz. */
	do {
		rep_nop();
		now = rdtsc();
	} while ((now - start) < 40000000000ULL / HZ && time_before_eq(jiffies, end));
}

static void delay_without_tsc(void)
{
	unsigned long end = jiffies + 4;
	int band = 1;

	/* The delay loop is not calibrated yet: ever longer runs of it. */
	do {
		__delay(((1UL << band++) * 10000000UL) / HZ);
	} while (band < 12 && time_before_eq(jiffies, end));
}

/* Whether IRQ 0 ticks: jiffies must move by more than four while
 * interrupts are on.  Weak so that a test can stand in for the timer. */
extern "C" __weak int timer_irq_works(void)
{
	unsigned long t1 = jiffies;
	unsigned long flags;

	if (no_timer_check)
		return 1;

	local_save_flags(flags);
	local_irq_enable();
	if (boot_cpu_has(X86_FEATURE_TSC))
		delay_with_tsc();
	else
		delay_without_tsc();
	local_irq_restore(flags);

	return time_after(jiffies, t1 + 4);
}

/* The timer's line as edge, active high, on (apic, pin): the firmware
 * named no pin for it. */
static void mp_alloc_timer_irq(int ioapic, int pin)
{
	struct irq_domain *domain = mp_ioapic_irqdomain(ioapic);
	struct irq_alloc_info info;

	if (!domain)
		return;
	ioapic_set_alloc_attr(&info, NUMA_NO_NODE, 0, 0);
	info.ioapic_id = mpc_ioapic_id(ioapic);
	info.ioapic_pin = pin;
	mutex_guard g(&ioapic_mutex);
	(void)alloc_isa_irq_from_domain(domain, 0, ioapic, pin, &info);
}

/* IRQ 0 must tick: through its I/O APIC pin, through the 8259 into the
 * I/O APIC, as the local APIC's virtual wire, or as ExtINT through LINT0;
 * the first that works stays. */
static void check_timer(void)
{
	struct irq_data *irq_data = irq_get_irq_data(0);
	struct mp_chip_data *data;
	struct irq_cfg *cfg = irqd_cfg(irq_data);
	/* A timer line outside the I/O APIC keeps its ISA vector. */
	unsigned int vector = cfg ? cfg->vector : ISA_IRQ_VECTOR(0);
	int node = cpu_to_node(0);
	int apic1, pin1, apic2, pin2;
	unsigned long flags;
	int no_pin1 = 0;

	local_irq_save(flags);

	legacy_pic->mask(0);
	apic_write(APIC_LVT0, APIC_LVT_MASKED | APIC_DM_EXTINT);
	legacy_pic->init(1);

	pin1 = find_isa_irq_pin(0, mp_INT);
	apic1 = find_isa_irq_apic(0, mp_INT);
	pin2 = ioapic_i8259.pin;
	apic2 = ioapic_i8259.apic;

	apic_printk(APIC_QUIET, KERN_INFO "..TIMER: vector=0x%02X apic1=%d pin1=%d apic2=%d pin2=%d\n",
		    vector, apic1, pin1, apic2, pin2);

	if (pin1 == -1) {
		if (irq_remapping_enabled)
			panic("BIOS bug: timer not connected to IO-APIC");
		pin1 = pin2;
		apic1 = apic2;
		no_pin1 = 1;
	} else if (pin2 == -1) {
		pin2 = pin1;
		apic2 = apic1;
	}

	if (pin1 != -1) {
		/* Route 1: the I/O APIC pin. */
		if (no_pin1) {
			mp_alloc_timer_irq(apic1, pin1);
		} else {
			int idx = find_irq_entry(apic1, pin1, mp_INT);

			if (idx != -1 && irq_trigger(idx))
				unmask_ioapic_irq(irq_get_irq_data(0));
		}
		irq_data = irq_get_irq_data(0);
		data = (struct mp_chip_data *)irq_data->chip_data;
		cfg = irqd_cfg(irq_data);
		irq_domain_deactivate_irq(irq_data);
		irq_domain_activate_irq(irq_data, false);
		if (timer_irq_works()) {
			if (disable_timer_pin_1 > 0)
				clear_IO_APIC_pin(0, (unsigned int)pin1);
			goto out;
		}
		if (irq_remapping_enabled)
			panic("timer doesn't work through Interrupt-remapped IO-APIC");
		local_irq_disable();
		clear_IO_APIC_pin((unsigned int)apic1, (unsigned int)pin1);
		if (!no_pin1)
			apic_printk(APIC_QUIET,
				    KERN_ERR "..MP-BIOS bug: 8254 timer not connected to IO-APIC\n");

		/* Route 2: the 8259's output into the I/O APIC. */
		apic_printk(APIC_QUIET,
			    KERN_INFO "...trying to set up timer (IRQ0) through the 8259A ...\n");
		apic_printk(APIC_QUIET, KERN_INFO "..... (found apic %d pin %d) ...\n", apic2, pin2);
		if (data)
			replace_pin_at_irq_node(data, node, apic1, pin1, apic2, pin2);
		irq_domain_deactivate_irq(irq_data);
		irq_domain_activate_irq(irq_data, false);
		legacy_pic->unmask(0);
		if (timer_irq_works()) {
			apic_printk(APIC_QUIET, KERN_INFO "....... works.\n");
			goto out;
		}
		local_irq_disable();
		legacy_pic->mask(0);
		clear_IO_APIC_pin((unsigned int)apic2, (unsigned int)pin2);
		apic_printk(APIC_QUIET, KERN_INFO "....... failed.\n");
	}

	/* Route 3: the local APIC's LINT0 as a virtual wire. */
	apic_printk(APIC_QUIET, KERN_INFO "...trying to set up timer as Virtual Wire IRQ...\n");
	lapic_register_intr(0);
	apic_write(APIC_LVT0, APIC_DM_FIXED | vector);
	legacy_pic->unmask(0);
	if (timer_irq_works()) {
		apic_printk(APIC_QUIET, KERN_INFO "..... works.\n");
		goto out;
	}
	local_irq_disable();
	legacy_pic->mask(0);
	apic_write(APIC_LVT0, APIC_LVT_MASKED | APIC_DM_FIXED | vector);
	apic_printk(APIC_QUIET, KERN_INFO "..... failed.\n");

	/* Route 4: ExtINT through LINT0, the 8259 acknowledged for real. */
	apic_printk(APIC_QUIET, KERN_INFO "...trying to set up timer as ExtINT IRQ...\n");
	legacy_pic->init(0);
	legacy_pic->make_irq(0);
	apic_write(APIC_LVT0, APIC_DM_EXTINT);
	legacy_pic->unmask(0);
	unlock_ExtINT_logic();
	if (timer_irq_works()) {
		apic_printk(APIC_QUIET, KERN_INFO "..... works.\n");
		goto out;
	}
	local_irq_disable();
	apic_printk(APIC_QUIET, KERN_INFO "..... failed :(.\n");
	if (x2apic_enabled())
		apic_printk(APIC_QUIET,
			    KERN_INFO "Perhaps problem with the pre-enabled x2apic mode\n"
				      "Try booting with x2apic and interrupt-remapping disabled in the bios.\n");
	panic("IO-APIC + timer doesn't work!  Boot with apic=debug and send a report.  Then try booting with the 'noapic' option.\n");
out:
	local_irq_restore(flags);
}

extern "C" void setup_IO_APIC(void)
{
	int ioapic;

	if (skip_ioapic_setup || !nr_ioapics)
		return;

	io_apic_irqs = nr_legacy_irqs() ? ~(1UL << PIC_CASCADE_IR) : ~0UL;

	apic_printk(APIC_VERBOSE, "ENABLING IO-APIC IRQs\n");
	for_each_ioapic(ioapic)
		BUG_ON(mp_irqdomain_create(ioapic));

	x86_init.mpparse.setup_ioapic_ids();
	sync_Arb_IDs();
	setup_IO_APIC_irqs();
	init_IO_APIC_traps();
	if (nr_legacy_irqs())
		check_timer();

	ioapic_initialized = 1;
}

/* ---- The debug dump ---- */

union IO_APIC_reg_02 {
	u32 raw;
	struct {
		u32 __reserved_2 : 24, arbitration : 4, __reserved_1 : 4;
	} __packed bits;
};

union IO_APIC_reg_03 {
	u32 raw;
	struct {
		u32 boot_DT : 1, __reserved_1 : 31;
	} __packed bits;
};

static void io_apic_print_entries(unsigned int apic, unsigned int nr_entries)
{
	char buf[256];

	printk(KERN_DEBUG "IOAPIC %u:\n", apic);
	for (unsigned int i = 0; i <= nr_entries; i++) {
		struct IO_APIC_route_entry entry = ioapic_read_entry((int)apic, (int)i);
		union entry_union eu;
		int n;

		eu.entry = entry;
		n = snprintf(buf, sizeof(buf), " pin%02x, %s, %s, %s, V(%02X), IRR(%1d), S(%1d)", i,
			     entry.mask == IOAPIC_MASKED ? "disabled" : "enabled ",
			     entry.trigger == IOAPIC_LEVEL ? "level" : "edge ",
			     entry.polarity == IOAPIC_POL_LOW ? "low " : "high", entry.vector, entry.irr,
			     entry.delivery_status);
		if (eu.w2 & (1u << 16)) {
			/* Remapped: bits 49-63 and 11 form the index. */
			unsigned int index = (eu.w2 >> 17) | (entry.dest_mode << 15);

			printk(KERN_DEBUG "%s, remapped, I(%04X),  Z(%X)\n", buf, index,
			       entry.delivery_mode);
		} else {
			printk(KERN_DEBUG "%s, %s, D(%02X), M(%1d)\n", buf,
			       entry.dest_mode ? "logical " : "physical", entry.dest,
			       entry.delivery_mode);
		}
		(void)n;
	}
}

static void print_IO_APIC(int ioapic_idx)
{
	union IO_APIC_reg_00 reg_00;
	union IO_APIC_reg_01 reg_01;
	union IO_APIC_reg_02 reg_02;
	union IO_APIC_reg_03 reg_03;

	{
		scoped_guard<raw_spinlock_t, irqsave> g(&ioapic_lock);
		reg_00.raw = io_apic_read((unsigned int)ioapic_idx, 0);
		reg_01.raw = io_apic_read((unsigned int)ioapic_idx, 1);
		if (reg_01.bits.version >= 0x10)
			reg_02.raw = io_apic_read((unsigned int)ioapic_idx, 2);
		if (reg_01.bits.version >= 0x20)
			reg_03.raw = io_apic_read((unsigned int)ioapic_idx, 3);
	}

	printk(KERN_DEBUG "IO APIC #%d......\n", mpc_ioapic_id(ioapic_idx));
	printk(KERN_DEBUG ".... register #00: %08X\n", reg_00.raw);
	printk(KERN_DEBUG ".......    : physical APIC id: %02X\n", reg_00.bits.ID);
	printk(KERN_DEBUG ".......    : Delivery Type: %X\n", reg_00.bits.delivery_type);
	printk(KERN_DEBUG ".......    : LTS          : %X\n", reg_00.bits.LTS);

	printk(KERN_DEBUG ".... register #01: %08X\n", reg_01.raw);
	printk(KERN_DEBUG ".......     : max redirection entries: %02X\n", reg_01.bits.entries);
	printk(KERN_DEBUG ".......     : PRQ implemented: %X\n", reg_01.bits.PRQ);
	printk(KERN_DEBUG ".......     : IO APIC version: %02X\n", reg_01.bits.version);

	/* Some I/O APICs answer register 1 for 2 and 3. */
	if (reg_01.bits.version >= 0x10 && reg_02.raw != reg_01.raw) {
		printk(KERN_DEBUG ".... register #02: %08X\n", reg_02.raw);
		printk(KERN_DEBUG ".......     : arbitration: %02X\n", reg_02.bits.arbitration);
	}
	if (reg_01.bits.version >= 0x20 && reg_03.raw != reg_02.raw && reg_03.raw != reg_01.raw) {
		printk(KERN_DEBUG ".... register #03: %08X\n", reg_03.raw);
		printk(KERN_DEBUG ".......     : Boot DT    : %X\n", reg_03.bits.boot_DT);
	}

	printk(KERN_DEBUG ".... IRQ redirection table:\n");
	io_apic_print_entries((unsigned int)ioapic_idx, reg_01.bits.entries);
}

extern "C" void print_IO_APICs(void)
{
	int ioapic_idx;

	if (apic_verbosity < APIC_DEBUG)
		return;

	printk(KERN_DEBUG "number of MP IRQ sources: %d.\n", mp_irq_entries);
	for_each_ioapic(ioapic_idx)
		printk(KERN_DEBUG "number of IO-APIC #%d registers: %d.\n", mpc_ioapic_id(ioapic_idx),
		       ioapics[ioapic_idx].nr_registers);

	printk(KERN_INFO "testing the IO APIC.......................\n");
	for_each_ioapic(ioapic_idx)
		print_IO_APIC(ioapic_idx);

	printk(KERN_DEBUG "IRQ to pin mappings:\n");
	for (unsigned int irq = irq_get_next_irq(0); irq < (unsigned int)nr_irqs;
	     irq = irq_get_next_irq(irq + 1)) {
		struct irq_data *d = irq_get_irq_data(irq);
		struct irq_pin_list *entry;
		struct mp_chip_data *data;
		char buf[256];
		int n;

		if (!d || (d->chip != &ioapic_chip && d->chip != &ioapic_ir_chip))
			continue;
		data = (struct mp_chip_data *)d->chip_data;
		if (!data || list_empty(&data->irq_2_pin))
			continue;
		n = snprintf(buf, sizeof(buf), "IRQ%d ", irq);
		for_each_irq_pin(entry, data->irq_2_pin)
			if (n < (int)sizeof(buf))
				n += snprintf(buf + n, sizeof(buf) - (size_t)n, "-> %d:%d", entry->apic,
					      entry->pin);
		printk(KERN_DEBUG "%s\n", buf);
	}

	printk(KERN_INFO ".................................... done.\n");
}

static int __init print_ICs(void)
{
	if (nr_ioapics)
		print_IO_APICs();
	return 0;
}
late_initcall(print_ICs);

/* Back to the way the firmware booted: the 8259 through its I/O APIC pin
 * (as ExtINT) or through LINT0. */
extern "C" void native_restore_boot_irq_mode(void)
{
	if (ioapic_i8259.pin != -1) {
		struct IO_APIC_route_entry entry;

		memset(&entry, 0, sizeof(entry));
		entry.mask = IOAPIC_UNMASKED;
		entry.trigger = IOAPIC_EDGE;
		entry.polarity = IOAPIC_POL_HIGH;
		entry.dest_mode = 0; /* physical */
		entry.delivery_mode = dest_ExtINT;
		entry.dest = read_apic_id();
		ioapic_write_entry(ioapic_i8259.apic, ioapic_i8259.pin, entry);
	}

	if (boot_cpu_has(X86_FEATURE_APIC) || (smp_found_config && !disable_apic))
		disconnect_bsp_APIC(ioapic_i8259.pin != -1);
}

extern "C" void restore_boot_irq_mode(void)
{
	if (!nr_legacy_irqs())
		return;
	x86_apic_ops.restore();
}
