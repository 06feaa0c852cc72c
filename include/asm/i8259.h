/* The legacy 8259 interrupt controllers, reached through the one
 * operation table of the PIC in use. */
#ifndef _ASM_X86_I8259_H
#define _ASM_X86_I8259_H

#include <tarel/spinlock_types_raw.h>
#include <tarel/types.h>

struct irq_chip;

#define NR_IRQS_LEGACY 16

/* Ports: command and mask (data) of each controller, and the
 * edge/level control registers. */
#define PIC_MASTER_CMD 0x20
#define PIC_MASTER_IMR 0x21
#define PIC_MASTER_ISR PIC_MASTER_CMD
#define PIC_MASTER_POLL PIC_MASTER_ISR
#define PIC_MASTER_OCW3 PIC_MASTER_ISR
#define PIC_SLAVE_CMD 0xa0
#define PIC_SLAVE_IMR 0xa1
#define PIC_ELCR1 0x4d0
#define PIC_ELCR2 0x4d1

/* The slave is wired to the master's input 2. */
#define PIC_CASCADE_IR 2
#define MASTER_ICW4_DEFAULT 0x01
#define SLAVE_ICW4_DEFAULT 0x01
#define PIC_ICW4_AEOI 2

struct legacy_pic {
	int nr_legacy_irqs;
	struct irq_chip *chip;
	void (*mask)(unsigned int irq);
	void (*unmask)(unsigned int irq);
	void (*mask_all)(void);
	void (*restore_mask)(void);
	void (*init)(int auto_eoi);
	int (*probe)(void);
	int (*irq_pending)(unsigned int irq);
	void (*make_irq)(unsigned int irq);
};

extern "C" {
extern struct legacy_pic *legacy_pic;
extern struct legacy_pic null_legacy_pic;
extern struct irq_chip i8259A_chip;
extern raw_spinlock_t i8259A_lock;
/* The masks written to the controllers: master in bits 0-7, slave in
 * bits 8-15. */
extern unsigned int cached_irq_mask;

void i8259A_suspend(void);
void i8259A_resume(void);
void i8259A_shutdown(void);
}

/* Interrupts the PIC serves: 16 with an 8259, 0 with the null PIC. */
static inline int nr_legacy_irqs(void)
{
	return legacy_pic->nr_legacy_irqs;
}

#endif
