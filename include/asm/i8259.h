/* The legacy 8259 interrupt controllers, reached through the one
 * operation table of the PIC in use. */
#ifndef _ASM_X86_I8259_H
#define _ASM_X86_I8259_H

struct legacy_pic {
	int nr_legacy_irqs;
};

extern "C" {
extern struct legacy_pic *legacy_pic;
}

/* Interrupts the PIC serves: 16 with an 8259, 0 with the null PIC. */
static inline int nr_legacy_irqs(void)
{
	return legacy_pic->nr_legacy_irqs;
}

#define NR_IRQS_LEGACY 16

#endif
