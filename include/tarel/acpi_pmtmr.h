/* The ACPI power-management timer: a 24-bit counter at 3,579,545 Hz read
 * through an I/O port. */
#ifndef _TAREL_ACPI_PMTMR_H
#define _TAREL_ACPI_PMTMR_H

#include <asm/io.h>
#include <tarel/types.h>

#define PMTMR_TICKS_PER_SEC 3579545
#define ACPI_PM_MASK 0xFFFFFF
#define ACPI_PM_OVRRUN (1 << 24)

extern "C" {
/* The port, from the FADT or "pmtmr="; 0 when there is none. */
extern u32 pmtmr_ioport;

/* Three reads in order, the middle one returned (chipsets whose latch
 * is not synchronised). */
u32 acpi_pm_read_verified(void);
}

/* A verified read, 0 when there is no PM timer. */
static inline u32 acpi_pm_read_early(void)
{
	if (!pmtmr_ioport)
		return 0;
	return acpi_pm_read_verified() & ACPI_PM_MASK;
}

#endif
