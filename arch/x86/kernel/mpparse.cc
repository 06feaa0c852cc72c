/* The MP configuration table: the handlers of its processor, bus, I/O
 * APIC and local-interrupt entries, and the platform's default hooks for
 * them.  The reader that finds and walks the table comes with the MP
 * table work; the handlers serve it and are complete. */

#include <asm/apic.h>
#include <asm/bitops.h>
#include <asm/io_apic.h>
#include <asm/mpspec.h>
#include <asm/x86_init.h>
#include <tarel/printk.h>
#include <tarel/string.h>

extern "C" {
int smp_found_config;
unsigned long mp_bus_not_pci[MAX_MP_BUSSES / (8 * sizeof(unsigned long))];
int enable_update_mptable;
}

extern "C" int default_mpc_apic_id(struct mpc_cpu *m)
{
	return m->apicid;
}

extern "C" void default_mpc_oem_bus_info(struct mpc_bus *m, char *name)
{
	memcpy(name, m->bustype, 6);
	name[6] = 0;
}

extern "C" void MP_processor_info(struct mpc_cpu *m)
{
	const char *bootup = "";
	int apicid;

	if (!(m->cpuflag & CPU_ENABLED)) {
		disabled_cpus++;
		return;
	}
	apicid = x86_init.mpparse.mpc_apic_id(m);
	if (m->cpuflag & CPU_BOOTPROCESSOR) {
		bootup = " (Bootup-CPU)";
		boot_cpu_physical_apicid = m->apicid;
	}
	pr_info("Processor #%d%s\n", m->apicid, bootup);
	generic_processor_info(apicid, m->apicver);
}

extern "C" void MP_bus_info(struct mpc_bus *m)
{
	char str[7];

	x86_init.mpparse.mpc_oem_bus_info(m, str);
	clear_bit(m->busid, mp_bus_not_pci);
	if (!strncmp(str, "ISA", 3)) {
		set_bit(m->busid, mp_bus_not_pci);
	} else if (!strncmp(str, "PCI", 3)) {
		if (x86_init.mpparse.mpc_oem_pci_bus)
			x86_init.mpparse.mpc_oem_pci_bus(m);
		clear_bit(m->busid, mp_bus_not_pci);
	} else {
		pr_warn("Unknown bustype %s - ignoring\n", str);
	}
}

extern "C" void MP_ioapic_info(struct mpc_ioapic *m)
{
	struct ioapic_domain_cfg cfg = {
		.type = IOAPIC_DOMAIN_LEGACY,
		.ops = &mp_ioapic_irqdomain_ops,
		.dev = nullptr,
	};

	if (m->flags & MPC_APIC_USABLE)
		(void)mp_register_ioapic(m->apicid, m->apicaddr, gsi_top, &cfg);
}

/* A local interrupt assignment is only shown ("apic=verbose"): the local
 * APIC's LINT pins are programmed from fixed defaults, not from the
 * table. */
extern "C" void MP_lintsrc_info(struct mpc_lintsrc *m)
{
	apic_printk(APIC_VERBOSE,
		    KERN_INFO "Lint: type %d, pol %d, trig %d, bus %02x, IRQ %02x, APIC ID %x, APIC LINT %02x\n",
		    m->irqtype, m->irqflag & MP_IRQPOL_MASK, (m->irqflag & MP_IRQTRIG_MASK) >> MP_IRQTRIG_SHIFT,
		    m->srcbusid, m->srcbusirq, m->destapic, m->destapiclint);
}
