/* The interrupt descriptor table.  Only the early part exists so far:
 * the table itself and the gates of the 32 early exception stubs; the
 * trap, system and device gates are written by the trap set-up. */

#include <asm/desc.h>
#include <asm/segment.h>
#include <linux/bug.h>
#include <linux/init.h>
#include <linux/kernel.h>

extern "C" {
gate_desc idt_table[IDT_ENTRIES] __aligned(4096);
struct desc_ptr idt_descr = { IDT_ENTRIES * 16 - 1, (unsigned long)idt_table };
}

static void pack_gate(gate_desc *gate, unsigned type, unsigned long func, unsigned dpl,
		      unsigned ist, unsigned seg)
{
	gate->offset_low = (u16)func;
	gate->segment = (u16)seg;
	gate->bits.ist = ist;
	gate->bits.zero = 0;
	gate->bits.type = type;
	gate->bits.dpl = dpl;
	gate->bits.p = 1;
	gate->offset_middle = (u16)(func >> 16);
	gate->offset_high = (u32)(func >> 32);
	gate->reserved = 0;
}

/* One DPL 0, IST 0 interrupt gate. */
extern "C" void set_intr_gate(unsigned int n, const void *addr)
{
	BUG_ON(n > 0xFF);
	gate_desc desc;
	pack_gate(&desc, GATE_INTERRUPT, (unsigned long)addr, 0, 0, __KERNEL_CS);
	idt_table[n] = desc;
}

extern "C" void __init idt_setup_early_handler(void)
{
	for (unsigned int i = 0; i < NUM_EXCEPTION_VECTORS; i++)
		set_intr_gate(i, early_idt_handler_array[i]);
	load_idt(&idt_descr);
}

/* A table of limit 0: the next exception cannot be delivered. */
extern "C" void idt_invalidate(void *addr)
{
	struct desc_ptr idt = { 0, (unsigned long)addr };
	load_idt(&idt);
}
