/* Choosing the APIC driver: by the MADT's claim while the tables are
 * parsed, then by probing once the interrupt mode is set up. */

#include <asm/apic.h>
#include <asm/x86_init.h>
#include <tarel/bug.h>
#include <tarel/printk.h>

#include "local.h"

/* Temporary: x2APIC mode and interrupt remapping come with the x2APIC
 * drivers, which the emulated processors here cannot run; until then the
 * xAPIC stays in use. */
extern "C" __weak void enable_IR_x2apic(void)
{
}

extern "C" void default_setup_apic_routing(void)
{
	enable_IR_x2apic();

	for (unsigned int i = 0; i < nr_apic_candidates; i++) {
		struct apic *drv = apic_candidates[i];

		if (drv->probe && drv->probe()) {
			if (apic != drv) {
				apic = drv;
				pr_info("Switched APIC routing to %s.\n", apic->name);
			}
			break;
		}
	}
	if (x86_platform.apic_post_init)
		x86_platform.apic_post_init();
}

extern "C" int default_acpi_madt_oem_check(char *oem_id, char *oem_table_id)
{
	for (unsigned int i = 0; i < nr_apic_candidates; i++) {
		struct apic *drv = apic_candidates[i];

		if (drv->acpi_madt_oem_check && drv->acpi_madt_oem_check(oem_id, oem_table_id)) {
			if (apic != drv) {
				apic = drv;
				pr_info("Setting APIC routing to %s.\n", apic->name);
			}
			return 1;
		}
	}
	return 0;
}

/* A paravirtual end-of-interrupt for every candidate, installed before
 * the driver is chosen. */
extern "C" void apic_set_eoi_write(void (*eoi_write)(u32 reg, u32 v))
{
	for (unsigned int i = 0; i < nr_apic_candidates; i++) {
		struct apic *drv = apic_candidates[i];

		WARN_ON(drv->eoi_write == eoi_write);
		drv->native_eoi_write = drv->eoi_write;
		drv->eoi_write = eoi_write;
	}
}
