/* Gate and segment descriptors, and the interrupt descriptor table. */
#ifndef _ASM_DESC_H
#define _ASM_DESC_H

#include <asm/segment.h>
#include <tarel/compiler.h>
#include <tarel/percpu-defs.h>
#include <tarel/types.h>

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

/* A 16-byte system descriptor (TSS or LDT), spanning two GDT slots. */
struct ldttss_desc {
	u16 limit0;
	u16 base0;
	u16 base1 : 8, type : 5, dpl : 2, p : 1;
	u16 limit1 : 4, zero0 : 3, g : 1, base2 : 8;
	u32 base3;
	u32 zero1;
} __packed;
static_assert(sizeof(struct ldttss_desc) == 16, "system descriptor size");

/* System descriptor types (with the S bit clear). */
enum {
	DESC_TSS = 0x9,		/* 64-bit available TSS */
	DESC_LDT = 0x2,
};

static inline void set_tssldt_descriptor(struct ldttss_desc *d, unsigned long addr,
					 unsigned type, unsigned size)
{
	*d = {};
	d->limit0 = (u16)size;
	d->base0 = (u16)addr;
	d->base1 = (addr >> 16) & 0xff;
	d->type = type;
	d->p = 1;
	d->limit1 = (size >> 16) & 0xf;
	d->base2 = (addr >> 24) & 0xff;
	d->base3 = (u32)(addr >> 32);
}

DECLARE_PER_CPU(struct gdt_page, gdt_page);

/* The writable GDT of a processor. */
static inline struct desc_struct *get_cpu_gdt_rw(unsigned int cpu)
{
	return per_cpu(gdt_page, cpu).gdt;
}

static inline void native_load_idt(const struct desc_ptr *dtr)
{
	__asm__ __volatile__("lidt %0" : : "m"(*dtr));
}
static inline void native_load_gdt(const struct desc_ptr *dtr)
{
	__asm__ __volatile__("lgdt %0" : : "m"(*dtr));
}
static inline void native_store_idt(struct desc_ptr *dtr)
{
	__asm__ __volatile__("sidt %0" : "=m"(*dtr));
}
static inline void native_store_gdt(struct desc_ptr *dtr)
{
	__asm__ __volatile__("sgdt %0" : "=m"(*dtr));
}
static inline unsigned long native_store_tr(void)
{
	unsigned long tr;

	__asm__ __volatile__("str %0" : "=r"(tr));
	return tr;
}
static inline void native_load_tr_desc_raw(void)
{
	__asm__ __volatile__("ltr %w0" : : "q"(GDT_ENTRY_TSS * 8));
}
static inline void native_load_ldt(unsigned short sel)
{
	__asm__ __volatile__("lldt %w0" : : "q"(sel));
}

/* Gates and descriptors are written through these (the paravirtual
 * operations route them to a hypervisor when there is one). */
static inline void native_write_idt_entry(gate_desc *idt, int entry, const gate_desc *gate)
{
	__builtin_memcpy(&idt[entry], gate, sizeof(*gate));
}
static inline void native_write_gdt_entry(struct desc_struct *gdt, int entry, const void *desc,
					  int type)
{
	unsigned int size = (type == DESC_TSS || type == DESC_LDT) ? 16 : 8;

	__builtin_memcpy(&gdt[entry], desc, size);
}
static inline void native_write_ldt_entry(struct desc_struct *ldt, int entry, const void *desc)
{
	__builtin_memcpy(&ldt[entry], desc, 8);
}

#define load_idt(dtr) native_load_idt(dtr)
#define load_gdt(dtr) native_load_gdt(dtr)
#define store_idt(dtr) native_store_idt(dtr)
#define write_idt_entry(dt, entry, g) native_write_idt_entry(dt, entry, g)
#define write_gdt_entry(dt, entry, desc, type) native_write_gdt_entry(dt, entry, desc, type)

/* One gate of the set-up tables. */
struct idt_data {
	unsigned int vector;
	unsigned int segment;
	struct idt_bits bits;
	const void *addr;
};

extern "C" {
extern const char early_idt_handler_array[32][EARLY_IDT_HANDLER_SIZE];
extern gate_desc idt_table[IDT_ENTRIES];
extern gate_desc debug_idt_table[IDT_ENTRIES];
extern struct desc_ptr idt_descr;
extern struct desc_ptr debug_idt_descr;
/* Vectors with a gate of their own (not device interrupts). */
extern unsigned long system_vectors[];

void idt_setup_early_handler(void);
void idt_setup_early_traps(void);
void idt_setup_early_pf(void);
void idt_setup_traps(void);
void idt_setup_ist_traps(void);
void idt_setup_debugidt_traps(void);
void idt_setup_apic_and_irq_gates(void);
void idt_setup_from_table(gate_desc *idt, const struct idt_data *t, int size, bool sys);
void idt_invalidate(void *addr);
void set_intr_gate(unsigned int n, const void *addr);
void alloc_intr_gate(unsigned int n, const void *addr);
void update_intr_gate(unsigned int n, const void *addr);
/* Loads the IDT this processor should use now (the debug one while an NMI
 * runs on the debug stack). */
void load_current_idt(void);

/* The interrupt stubs: 8 bytes apart, from vector 0x20 and 0xec. */
extern const char irq_entries_start[];
extern const char spurious_entries_start[];
}

#endif
