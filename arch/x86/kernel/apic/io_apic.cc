/* The I/O APICs: registration, the interrupt-source table and the
 * attributes the sources give.
 *
 * Each registered I/O APIC has a slot in ioapics (a slot is free while its
 * nr_registers is 0), a register window in the fixed-map slot of its index
 * and a range of GSIs no other I/O APIC overlaps.  Every access sequence to
 * a window (select, then data) is made under ioapic_lock with interrupts
 * off.  Registration runs at boot or under the firmware's hot-plug
 * serialisation, never two at once. */

#include <asm/fixmap.h>
#include <asm/hw_irq.h>
#include <asm/i8259.h>
#include <asm/io.h>
#include <asm/io_apic.h>
#include <asm/x86_init.h>
#include <tarel/bitmap.h>
#include <tarel/bug.h>
#include <tarel/errno.h>
#include <tarel/irqdomain.h>
#include <tarel/kernel.h>
#include <tarel/printk.h>
#include <tarel/slab.h>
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

extern "C" {
int skip_ioapic_setup;
u32 gsi_top;
const struct irq_domain_ops mp_ioapic_irqdomain_ops = {};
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

static struct IO_APIC_route_entry ioapic_read_entry(int apic, int pin)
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

	/* Temporary: the per-I/O-APIC interrupt domains come with the pin
	 * mapping; until then a hot-plugged I/O APIC gets no domain, only its
	 * saved-register array. */
	if (hotplug) {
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

	/* Temporary: pins get interrupt numbers with the pin mapping; until
	 * then none is in use and there is no domain to remove. */
	ioapics[ioapic].nr_registers = 0;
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

/* Temporary: GSIs get interrupt numbers with the per-I/O-APIC domains
 * (the pin mapping); until then no GSI is mapped. */
int mp_map_gsi_to_irq(u32 gsi, unsigned int flags, struct irq_alloc_info *info)
{
	return -ENODEV;
}

void mp_unmap_irq(int irq)
{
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

/* Temporary: the I/O APIC set-up comes with the I/O APIC work (I/O APIC
 * and MSI issue).  Until then no I/O APIC exists: there is nothing to
 * create early, enable or set up, every legacy line stays with the 8259,
 * and "noapic" only records the switch. */
extern "C" {
int nr_ioapics;
unsigned long io_apic_irqs;

int arch_early_ioapic_init(void)
{
	return 0;
}

void enable_IO_APIC(void)
{
}

void setup_IO_APIC(void)
{
}

void disable_ioapic_support(void)
{
	skip_ioapic_setup = 1;
}
}

/* Temporary: dynamic interrupt numbers start at the caller's bound until
 * the I/O APIC layer (I/O APIC and MSI issue) places them above its pins. */
extern "C" unsigned int arch_dynirq_lower_bound(unsigned int from)
{
	return from;
}
