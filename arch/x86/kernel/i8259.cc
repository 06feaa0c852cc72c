/* The legacy 8259 interrupt controllers.
 *
 * Temporary: the 8259 driver comes with the APIC and vector work; until
 * then only its operation table's count of legacy interrupts exists, for
 * a PC with the 8259 pair. */

#include <asm/i8259.h>

static struct legacy_pic default_legacy_pic = {
	.nr_legacy_irqs = NR_IRQS_LEGACY,
};

struct legacy_pic *legacy_pic = &default_legacy_pic;
