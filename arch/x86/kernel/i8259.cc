/* The legacy 8259 interrupt controllers: the master and the slave on its
 * input 2 deliver the 16 ISA interrupts on vectors 0x30-0x3f.
 *
 * i8259A_lock (raw, interrupts saved) serialises every port sequence;
 * the masks are always written from cached_irq_mask. */

#include <asm/hw_irq.h>
#include <asm/i8259.h>
#include <asm/io.h>
#include <asm/io_apic.h>
#include <tarel/atomic.h>
#include <tarel/delay.h>
#include <tarel/init.h>
#include <tarel/interrupt.h>
#include <tarel/irq.h>
#include <tarel/printk.h>
#include <tarel/spinlock.h>

extern "C" {
DEFINE_RAW_SPINLOCK(i8259A_lock);
unsigned int cached_irq_mask = 0xffff;
}

using pic_guard = scoped_guard<raw_spinlock_t, irqsave>;

static int i8259A_auto_eoi;
static unsigned char irq_trigger[2];
/* Interrupts already reported as spurious. */
static int spurious_irq_mask;

static unsigned int cached_master_mask(void)
{
	return cached_irq_mask & 0xff;
}
static unsigned int cached_slave_mask(void)
{
	return cached_irq_mask >> 8;
}

static void mask_8259A_irq(unsigned int irq)
{
	unsigned int mask = 1U << irq;
	pic_guard g(&i8259A_lock);

	cached_irq_mask |= mask;
	if (irq & 8)
		outb((u8)cached_slave_mask(), PIC_SLAVE_IMR);
	else
		outb((u8)cached_master_mask(), PIC_MASTER_IMR);
}

static void unmask_8259A_irq(unsigned int irq)
{
	unsigned int mask = ~(1U << irq);
	pic_guard g(&i8259A_lock);

	cached_irq_mask &= mask;
	if (irq & 8)
		outb((u8)cached_slave_mask(), PIC_SLAVE_IMR);
	else
		outb((u8)cached_master_mask(), PIC_MASTER_IMR);
}

static void disable_8259A_irq(struct irq_data *data)
{
	mask_8259A_irq(data->irq);
}

static void enable_8259A_irq(struct irq_data *data)
{
	unmask_8259A_irq(data->irq);
}

static int i8259A_irq_pending(unsigned int irq)
{
	unsigned int mask = 1U << irq;
	pic_guard g(&i8259A_lock);

	/* The request register is selected outside the acknowledgement. */
	if (irq < 8)
		return (inb(PIC_MASTER_CMD) & mask) != 0;
	return (inb(PIC_SLAVE_CMD) & (mask >> 8)) != 0;
}

/* Whether irq is in service, by the owning controller's ISR. */
static int i8259A_irq_real(unsigned int irq)
{
	int value;
	int irqmask = 1 << irq;

	if (irq < 8) {
		outb(0x0B, PIC_MASTER_CMD); /* read the ISR next */
		value = inb(PIC_MASTER_CMD) & irqmask;
		outb(0x0A, PIC_MASTER_CMD); /* back to the IRR */
		return value;
	}
	outb(0x0B, PIC_SLAVE_CMD);
	value = inb(PIC_SLAVE_CMD) & (irqmask >> 8);
	outb(0x0A, PIC_SLAVE_CMD);
	return value;
}

/* Masks the line and sends its specific end-of-interrupt; a slave line
 * needs one for the slave and one for the cascade input, slave first. */
static void mask_and_ack_8259A(struct irq_data *data)
{
	unsigned int irq = data->irq;
	unsigned int irqmask = 1U << irq;
	pic_guard g(&i8259A_lock);

	if (cached_irq_mask & irqmask) {
		/* Masked already: the controller may have raised it
		 * without a request. */
		if (!i8259A_irq_real(irq)) {
			if (!(spurious_irq_mask & (int)irqmask)) {
				printk_deferred(KERN_DEBUG "spurious 8259A interrupt: IRQ%d.\n", irq);
				spurious_irq_mask |= (int)irqmask;
			}
			atomic_inc(&irq_err_count);
		}
	}

	cached_irq_mask |= irqmask;
	if (irq & 8) {
		(void)inb(PIC_SLAVE_IMR);
		outb((u8)cached_slave_mask(), PIC_SLAVE_IMR);
		outb((u8)(0x60 + (irq & 7)), PIC_SLAVE_CMD);
		outb(0x60 + PIC_CASCADE_IR, PIC_MASTER_CMD);
	} else {
		(void)inb(PIC_MASTER_IMR);
		outb((u8)cached_master_mask(), PIC_MASTER_IMR);
		outb((u8)(0x60 + irq), PIC_MASTER_CMD);
	}
}

extern "C" {
struct irq_chip i8259A_chip = {
	.name = "XT-PIC",
	.irq_disable = disable_8259A_irq,
	.irq_mask = disable_8259A_irq,
	.irq_mask_ack = mask_and_ack_8259A,
	.irq_unmask = enable_8259A_irq,
};
}

static void mask_8259A(void)
{
	pic_guard g(&i8259A_lock);

	outb(0xff, PIC_MASTER_IMR);
	outb(0xff, PIC_SLAVE_IMR);
}

static void unmask_8259A(void)
{
	pic_guard g(&i8259A_lock);

	outb((u8)cached_master_mask(), PIC_MASTER_IMR);
	outb((u8)cached_slave_mask(), PIC_SLAVE_IMR);
}

static int probe_8259A(void);

static void init_8259A(int auto_eoi)
{
	i8259A_auto_eoi = auto_eoi;

	{
		pic_guard g(&i8259A_lock);

		outb(0xff, PIC_MASTER_IMR);

		/* ICW1-4 of the master: edge, cascade, vectors from 0x30,
		 * the slave on input 2. */
		outb(0x11, PIC_MASTER_CMD);
		udelay(2);
		outb(ISA_IRQ_VECTOR(0), PIC_MASTER_IMR);
		udelay(2);
		outb(1U << PIC_CASCADE_IR, PIC_MASTER_IMR);
		udelay(2);
		outb(auto_eoi ? MASTER_ICW4_DEFAULT | PIC_ICW4_AEOI : MASTER_ICW4_DEFAULT, PIC_MASTER_IMR);
		udelay(2);

		/* The slave: vectors from 0x38, identity 2. */
		outb(0x11, PIC_SLAVE_CMD);
		udelay(2);
		outb(ISA_IRQ_VECTOR(8), PIC_SLAVE_IMR);
		udelay(2);
		outb(PIC_CASCADE_IR, PIC_SLAVE_IMR);
		udelay(2);
		outb(SLAVE_ICW4_DEFAULT, PIC_SLAVE_IMR);
		udelay(2);

		/* With automatic EOI nothing is left to acknowledge. */
		i8259A_chip.irq_mask_ack = auto_eoi ? disable_8259A_irq : mask_and_ack_8259A;

		udelay(100);
		outb((u8)cached_master_mask(), PIC_MASTER_IMR);
		outb((u8)cached_slave_mask(), PIC_SLAVE_IMR);
	}
}

/* The I/O APIC gives a legacy line back. */
static void make_8259A_irq(unsigned int irq)
{
	disable_irq_nosync(irq);
	io_apic_irqs &= ~(1UL << irq);
	irq_set_chip_and_handler(irq, &i8259A_chip, handle_level_irq);
	irq_set_status_flags(irq, IRQ_LEVEL);
	enable_irq(irq);
	lapic_assign_legacy_vector(irq, true);
}

extern "C" void i8259A_suspend(void)
{
	/* Inputs 0, 1, 2, 8 and 13 are edge-only and read as 0. */
	irq_trigger[0] = inb(PIC_ELCR1) & 0xF8;
	irq_trigger[1] = inb(PIC_ELCR2) & 0xDE;
}

extern "C" void i8259A_resume(void)
{
	init_8259A(i8259A_auto_eoi);
	outb(irq_trigger[0], PIC_ELCR1);
	outb(irq_trigger[1], PIC_ELCR2);
}

extern "C" void i8259A_shutdown(void)
{
	outb(0xff, PIC_MASTER_IMR);
	outb(0xff, PIC_SLAVE_IMR);
}

/* ---- The null PIC of boards without an 8259 ---- */

static void legacy_pic_noop(void) {}
static void legacy_pic_uint_noop(unsigned int unused) {}
static void legacy_pic_int_noop(int unused) {}
static int legacy_pic_irq_pending_noop(unsigned int irq) { return 0; }
static int legacy_pic_probe(void) { return 0; }

extern "C" {
struct legacy_pic null_legacy_pic = {
	.nr_legacy_irqs = 0,
	.chip = &dummy_irq_chip,
	.mask = legacy_pic_uint_noop,
	.unmask = legacy_pic_uint_noop,
	.mask_all = legacy_pic_noop,
	.restore_mask = legacy_pic_noop,
	.init = legacy_pic_int_noop,
	.probe = legacy_pic_probe,
	.irq_pending = legacy_pic_irq_pending_noop,
	.make_irq = legacy_pic_uint_noop,
};
}

static struct legacy_pic default_legacy_pic = {
	.nr_legacy_irqs = NR_IRQS_LEGACY,
	.chip = &i8259A_chip,
	.mask = mask_8259A_irq,
	.unmask = unmask_8259A_irq,
	.mask_all = mask_8259A,
	.restore_mask = unmask_8259A,
	.init = init_8259A,
	.probe = probe_8259A,
	.irq_pending = i8259A_irq_pending,
	.make_irq = make_8259A_irq,
};

extern "C" {
struct legacy_pic *legacy_pic = &default_legacy_pic;
}

static int probe_8259A(void)
{
	unsigned char probe_val = (unsigned char)~(1U << PIC_CASCADE_IR);
	unsigned char new_val;

	{
		pic_guard g(&i8259A_lock);

		/* Everything masked but the cascade: an 8259 reads it back. */
		outb(0xff, PIC_SLAVE_IMR);
		outb(probe_val, PIC_MASTER_IMR);
		new_val = inb(PIC_MASTER_IMR);
		if (new_val != probe_val) {
			pr_info("Using NULL legacy PIC\n");
			legacy_pic = &null_legacy_pic;
		}
	}
	return nr_legacy_irqs();
}
