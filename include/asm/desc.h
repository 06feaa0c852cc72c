/* Gate and segment descriptors, and the interrupt descriptor table. */
#ifndef _ASM_DESC_H
#define _ASM_DESC_H

#include <linux/compiler.h>
#include <linux/types.h>
#include <asm/segment.h>

struct desc_struct {
	u16 limit0;
	u16 base0;
	u16 base1 : 8, type : 4, s : 1, dpl : 2, p : 1;
	u16 limit1 : 4, avl : 1, l : 1, d : 1, g : 1, base2 : 8;
} __packed;

struct idt_bits {
	u16 ist : 3, zero : 5, type : 5, dpl : 2, p : 1;
} __packed;

struct gate_struct {
	u16 offset_low;
	u16 segment;
	struct idt_bits bits;
	u16 offset_middle;
	u32 offset_high;
	u32 reserved;
} __packed;

typedef struct gate_struct gate_desc;
static_assert(sizeof(gate_desc) == 16, "64-bit gate size");

struct desc_ptr {
	unsigned short size;
	unsigned long address;
} __packed;

enum {
	GATE_INTERRUPT = 0xE,
	GATE_TRAP = 0xF,
	GATE_CALL = 0xC,
	GATE_TASK = 0x5,
};

#define IDT_ENTRIES 256

struct gdt_page {
	struct desc_struct gdt[GDT_ENTRIES];
} __aligned(4096);

static inline void native_load_idt(const struct desc_ptr *dtr)
{
	__asm__ __volatile__("lidt %0" : : "m"(*dtr));
}
#define load_idt(dtr) native_load_idt(dtr)

extern "C" {
extern const char early_idt_handler_array[32][EARLY_IDT_HANDLER_SIZE];
extern gate_desc idt_table[IDT_ENTRIES];
extern struct desc_ptr idt_descr;
extern struct gdt_page gdt_page;
void idt_setup_early_handler(void);
void idt_invalidate(void *addr);
void set_intr_gate(unsigned int n, const void *addr);
}

#endif
