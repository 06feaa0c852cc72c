/* MTRR start-up on the boot processor (the physical address width, the
 * register interface, the master copy and the PAT programmed with it),
 * the rendezvous that changes a register on every processor at once, and
 * the adding and removing of variable ranges with their use counts.
 *
 * Additions and removals hold the CPU hot-plug read lock, then
 * mtrr_mutex; mtrr_usage_table changes only under both. */
#define pr_fmt(fmt) "mtrr: " fmt

#include "mtrr.h"

#include <asm/cpufeature.h>
#include <asm/msr.h>
#include <asm/pat.h>
#include <asm/processor.h>
#include <tarel/bug.h>
#include <tarel/cpu.h>
#include <tarel/cpumask.h>
#include <tarel/errno.h>
#include <tarel/export.h>
#include <tarel/init.h>
#include <tarel/mutex.h>
#include <tarel/printk.h>
#include <tarel/smp.h>
#include <tarel/stop_machine.h>

extern "C" {

const struct mtrr_ops *mtrr_if;
unsigned int num_var_ranges;
unsigned int mtrr_usage_table[MTRR_MAX_VAR_RANGES];
u64 size_or_mask;
u64 size_and_mask;
int mtrr_state_set;
bool __mtrr_enabled;
int changed_by_mtrr_cleanup;
unsigned long smp_changes_mask;

}

static const char *const mtrr_strings[MTRR_NUM_TYPES] = {
	"uncachable",      /* 0 */
	"write-combining", /* 1 */
	"?",               /* 2 */
	"?",               /* 3 */
	"write-through",   /* 4 */
	"write-protect",   /* 5 */
	"write-back",      /* 6 */
};

extern "C" const char *mtrr_attrib_to_str(int x)
{
	return (x >= 0 && x < MTRR_NUM_TYPES) ? mtrr_strings[x] : "?";
}

/* Page-unit mask of the address bits at and above the width. */
static constexpr u64 size_or_mask_bits(unsigned int bits)
{
	return ~((1ULL << (bits - PAGE_SHIFT)) - 1);
}

static void set_num_var_ranges(void)
{
	u32 config, dummy;

	rdmsr(MSR_MTRRcap, config, dummy);
	num_var_ranges = config & 0xff;
}

/* Every register the firmware may have used counts as used once, so
 * that a deletion cannot free what the firmware set up. */
static void init_table(void)
{
	for (unsigned int i = 0; i < num_var_ranges; i++)
		mtrr_usage_table[i] = 1;
}

/* Boot-time PCI configuration reads (arch/x86/pci/early.cc). */
extern "C" u32 read_pci_config(u8 bus, u8 slot, u8 func, u8 offset);

static DEFINE_MUTEX(mtrr_mutex);

/* Set while the processors brought up together get the master state in
 * one rendezvous at the end, instead of one by one. */
static bool mtrr_aps_delayed_init;

/* What each processor does in the rendezvous: one register, or
 * (smp_reg 0xffffffff) a copy of the whole master state. */
struct set_mtrr_data {
	unsigned long smp_base;
	unsigned long smp_size;
	unsigned int smp_reg;
	mtrr_type smp_type;
};

static int mtrr_rendezvous_handler(void *info)
{
	struct set_mtrr_data *data = static_cast<struct set_mtrr_data *>(info);

	if (data->smp_reg != ~0U)
		mtrr_if->set(data->smp_reg, data->smp_base, data->smp_size, data->smp_type);
	else if (mtrr_aps_delayed_init || !cpu_online(smp_processor_id()))
		mtrr_if->set_all();
	return 0;
}

/*
 * Every online processor changes the register inside one stop-machine
 * rendezvous, with interrupts off and caches disabled, so that no two
 * processors ever disagree about a range's type while memory is used.
 */
extern "C" void set_mtrr(unsigned int reg, unsigned long base, unsigned long size, mtrr_type type)
{
	struct set_mtrr_data data = { .smp_base = base, .smp_size = size, .smp_reg = reg, .smp_type = type };

	(void)stop_machine(mtrr_rendezvous_handler, &data, cpu_online_mask);
}

extern "C" void set_mtrr_cpuslocked(unsigned int reg, unsigned long base, unsigned long size, mtrr_type type)
{
	struct set_mtrr_data data = { .smp_base = base, .smp_size = size, .smp_reg = reg, .smp_type = type };

	(void)stop_machine_cpuslocked(mtrr_rendezvous_handler, &data, cpu_online_mask);
}

/* The first host bridge on bus 0 (class 06.00), as vendor << 16 | device,
 * with its revision; 0 when there is none. */
static u32 first_host_bridge(u8 *revision)
{
	for (unsigned int slot = 0; slot < 32; slot++) {
		for (unsigned int func = 0; func < 8; func++) {
			u32 id = read_pci_config(0, (u8)slot, (u8)func, 0x00);

			if ((id & 0xffff) == 0xffff || (id & 0xffff) == 0) {
				if (func == 0)
					break;
				continue;
			}
			u32 class_rev = read_pci_config(0, (u8)slot, (u8)func, 0x08);
			if ((class_rev >> 16) == 0x0600) {
				*revision = (u8)class_rev;
				return (id & 0xffff) << 16 | id >> 16;
			}
		}
	}
	return 0;
}

/* Write-combining through MTRRs: the processor must offer it, and two
 * chipsets corrupt data with it. */
static int have_wrcomb(void)
{
	u8 revision = 0;
	const u32 bridge = first_host_bridge(&revision);

	if (bridge == (0x1166U << 16 | 0x0009) && revision <= 5) {
		pr_info("Serverworks LE rev < 6 detected. Write-combining disabled.\n");
		return 0;
	}
	if (bridge == (0x8086U << 16 | 0x84ca)) {
		pr_info("Intel 450NX MMC detected. Write-combining disabled.\n");
		return 0;
	}
	return mtrr_if->have_wrcomb ? mtrr_if->have_wrcomb() : 0;
}

/* Two types may overlap when either is uncachable (it wins), or one is
 * write-through and the other write-back (write-through wins). */
static bool types_compatible(mtrr_type a, mtrr_type b)
{
	return a == MTRR_TYPE_UNCACHABLE || b == MTRR_TYPE_UNCACHABLE ||
	       (a == MTRR_TYPE_WRTHROUGH && b == MTRR_TYPE_WRBACK) ||
	       (a == MTRR_TYPE_WRBACK && b == MTRR_TYPE_WRTHROUGH);
}

/*
 * base and size in pages.  A range inside a register of the same type
 * shares it; one that encloses registers of its own type takes the place
 * of one of them (with its uses); any other overlap must be of compatible
 * types.  Returns the register, or -ENXIO, -EINVAL, -ENOSYS, -ENOSPC.
 */
extern "C" int mtrr_add_page(unsigned long base, unsigned long size, unsigned int type, bool increment)
{
	unsigned long lbase, lsize;
	mtrr_type ltype;
	int i, replace, error;

	if (!mtrr_enabled())
		return -ENXIO;

	error = mtrr_if->validate_add_page(base, size, type);
	if (error)
		return error;

	if (type >= MTRR_NUM_TYPES) {
		pr_warn("type: %u invalid\n", type);
		return -EINVAL;
	}

	if (type == MTRR_TYPE_WRCOMB && !have_wrcomb()) {
		pr_warn("your processor doesn't support write-combining\n");
		return -ENOSYS;
	}

	if (!size) {
		pr_warn("zero sized request\n");
		return -EINVAL;
	}

	if ((base | (base + size - 1)) & size_or_mask) {
		pr_warn("base or size exceeds the MTRR width\n");
		return -EINVAL;
	}

	error = -EINVAL;
	replace = -1;

	cpus_read_lock();
	mutex_lock(&mtrr_mutex);
	for (i = 0; i < (int)num_var_ranges; i++) {
		mtrr_if->get(i, &lbase, &lsize, &ltype);
		if (!lsize || base > lbase + lsize - 1 || base + size - 1 < lbase)
			continue;

		if (base < lbase || base + size - 1 > lbase + lsize - 1) {
			/* Not inside: it may enclose the register. */
			if (base <= lbase && base + size - 1 >= lbase + lsize - 1) {
				if (type == ltype) {
					/* Two such registers: neither can be replaced. */
					replace = replace == -1 ? i : -2;
					continue;
				}
				if (types_compatible((mtrr_type)type, ltype))
					continue;
			}
			pr_warn("0x%lx000,0x%lx000 overlaps existing 0x%lx000,0x%lx000\n", base, size, lbase, lsize);
			goto out;
		}

		/* Inside the register. */
		if (ltype != type) {
			if (types_compatible((mtrr_type)type, ltype))
				continue;
			pr_warn("type mismatch for %lx000,%lx000 old: %s new: %s\n", base, size,
				mtrr_attrib_to_str(ltype), mtrr_attrib_to_str((int)type));
			goto out;
		}
		if (increment)
			mtrr_usage_table[i]++;
		error = i;
		goto out;
	}

	i = mtrr_if->get_free_region(base, size, replace);
	if (i >= 0) {
		set_mtrr_cpuslocked((unsigned int)i, base, size, (mtrr_type)type);
		if (replace < 0) {
			mtrr_usage_table[i] = 1;
		} else {
			mtrr_usage_table[i] = mtrr_usage_table[replace];
			if (increment)
				mtrr_usage_table[i]++;
			if (replace != i) {
				set_mtrr_cpuslocked((unsigned int)replace, 0, 0, 0);
				mtrr_usage_table[replace] = 0;
			}
		}
	} else {
		pr_info("no more MTRRs available\n");
	}
	error = i;
out:
	mutex_unlock(&mtrr_mutex);
	cpus_read_unlock();
	return error;
}
EXPORT_SYMBOL(mtrr_add_page);

static int mtrr_check(unsigned long base, unsigned long size)
{
	if ((base & (PAGE_SIZE - 1)) || (size & (PAGE_SIZE - 1))) {
		pr_warn("size and base must be multiples of 4 kiB\n");
		pr_debug("size: 0x%lx  base: 0x%lx\n", size, base);
		dump_stack();
		return -1;
	}
	return 0;
}

extern "C" int mtrr_add(unsigned long base, unsigned long size, unsigned int type, bool increment)
{
	if (!mtrr_enabled())
		return -ENODEV;
	if (mtrr_check(base, size))
		return -EINVAL;
	return mtrr_add_page(base >> PAGE_SHIFT, size >> PAGE_SHIFT, type, increment);
}
EXPORT_SYMBOL(mtrr_add);

extern "C" int mtrr_del_page(int reg, unsigned long base, unsigned long size)
{
	unsigned long lbase, lsize;
	mtrr_type ltype;
	int error = -EINVAL;

	if (!mtrr_enabled())
		return -ENODEV;

	cpus_read_lock();
	mutex_lock(&mtrr_mutex);
	if (reg < 0) {
		for (unsigned int i = 0; i < num_var_ranges; i++) {
			mtrr_if->get(i, &lbase, &lsize, &ltype);
			if (lbase == base && lsize == size) {
				reg = (int)i;
				break;
			}
		}
		if (reg < 0) {
			pr_debug("no MTRR for %lx000,%lx000 found\n", base, size);
			goto out;
		}
	}
	if ((unsigned int)reg >= num_var_ranges) {
		pr_warn("register: %d too big\n", reg);
		goto out;
	}
	mtrr_if->get((unsigned int)reg, &lbase, &lsize, &ltype);
	if (lsize < 1) {
		pr_warn("MTRR %d not used\n", reg);
		goto out;
	}
	if (mtrr_usage_table[reg] < 1) {
		pr_warn("reg: %d has count=0\n", reg);
		goto out;
	}
	if (--mtrr_usage_table[reg] < 1)
		set_mtrr_cpuslocked((unsigned int)reg, 0, 0, 0);
	error = reg;
out:
	mutex_unlock(&mtrr_mutex);
	cpus_read_unlock();
	return error;
}
EXPORT_SYMBOL(mtrr_del_page);

extern "C" int mtrr_del(int reg, unsigned long base, unsigned long size)
{
	if (!mtrr_enabled())
		return -ENODEV;
	if (mtrr_check(base, size))
		return -EINVAL;
	return mtrr_del_page(reg, base >> PAGE_SHIFT, size >> PAGE_SHIFT);
}
EXPORT_SYMBOL(mtrr_del);

/* With PAT a driver maps its memory write-combining through the page
 * tables, and no register is spent on it. */
extern "C" int arch_phys_wc_add(unsigned long base, unsigned long size)
{
	int ret;

	if (pat_enabled() || !mtrr_enabled())
		return 0;

	ret = mtrr_add(base, size, MTRR_TYPE_WRCOMB, true);
	if (ret < 0) {
		pr_warn("Failed to add WC MTRR for [%p-%p]; performance may suffer.", (void *)base,
			(void *)(base + size - 1));
		return ret;
	}
	return ret + MTRR_TO_PHYS_WC_OFFSET;
}
EXPORT_SYMBOL(arch_phys_wc_add);

extern "C" void arch_phys_wc_del(int handle)
{
	if (handle >= 1) {
		WARN_ON(handle < MTRR_TO_PHYS_WC_OFFSET);
		(void)mtrr_del(handle - MTRR_TO_PHYS_WC_OFFSET, 0, 0);
	}
}
EXPORT_SYMBOL(arch_phys_wc_del);

extern "C" int arch_phys_wc_index(int handle)
{
	if (handle < MTRR_TO_PHYS_WC_OFFSET)
		return -1;
	return handle - MTRR_TO_PHYS_WC_OFFSET;
}
EXPORT_SYMBOL_GPL(arch_phys_wc_index);

extern "C" void mtrr_bp_init(void)
{
	const struct cpuinfo_x86 *c = &boot_cpu_data;
	unsigned int phys_addr = 32;

	if (boot_cpu_has(X86_FEATURE_MTRR)) {
		mtrr_if = &generic_mtrr_ops;
		size_or_mask = size_or_mask_bits(36);
		size_and_mask = 0x00f00000;
		phys_addr = 36;

		if (c->extended_cpuid_level >= 0x80000008) {
			phys_addr = cpuid_eax(0x80000008) & 0xff;
			/* These steppings report more than their MTRRs
			 * implement. */
			if (c->x86_vendor == X86_VENDOR_INTEL && c->x86 == 0xF && c->x86_model == 0x3 &&
			    (c->x86_stepping == 0x3 || c->x86_stepping == 0x4))
				phys_addr = 36;

			size_or_mask = size_or_mask_bits(phys_addr);
			size_and_mask = ~size_or_mask & 0xfffff00000ULL;
		} else if (c->x86_vendor == X86_VENDOR_CENTAUR && c->x86 == 6) {
			size_or_mask = size_or_mask_bits(32);
			size_and_mask = 0;
			phys_addr = 32;
		}
	}

	if (mtrr_if) {
		__mtrr_enabled = true;
		set_num_var_ranges();
		init_table();
		__mtrr_enabled = get_mtrr_state();

		if (mtrr_enabled())
			mtrr_bp_pat_init();

		if (mtrr_cleanup(phys_addr)) {
			changed_by_mtrr_cleanup = 1;
			mtrr_if->set_all();
		}
	}

	if (!mtrr_enabled()) {
		pr_info("Disabled\n");
		pat_disable("MTRRs disabled, skipping PAT initialization too.");
	}
}

/* Once all processors are up: report what copying the master state had
 * to correct on them. */
static int __init mtrr_init_finialize(void)
{
	if (!mtrr_enabled())
		return 0;
	if (!changed_by_mtrr_cleanup)
		mtrr_state_warn();
	return 0;
}
subsys_initcall(mtrr_init_finialize);
