/* The MP configuration table's entries and the facts the firmware tables
 * give about buses and processors. */
#ifndef _ASM_X86_MPSPEC_H
#define _ASM_X86_MPSPEC_H

#include <tarel/compiler.h>
#include <tarel/types.h>

#define MAX_MP_BUSSES 256
#define MAX_IRQ_SOURCES 1024

/* Entry types. */
enum mp_entry_type {
	MP_PROCESSOR = 0,
	MP_BUS = 1,
	MP_IOAPIC = 2,
	MP_INTSRC = 3,
	MP_LINTSRC = 4,
};

/* Interrupt kinds of an interrupt-source entry. */
enum mp_irq_source_types {
	mp_INT = 0,
	mp_NMI = 1,
	mp_SMI = 2,
	mp_ExtINT = 3,
};

#define CPU_ENABLED 1
#define CPU_BOOTPROCESSOR 2
#define MPC_APIC_USABLE 1
/* Polarity in bits 0-1 and trigger in bits 2-3 of an entry's flags. */
#define MP_IRQPOL_MASK 0x3
#define MP_IRQTRIG_MASK 0xc
#define MP_IRQTRIG_SHIFT 2
#define MP_IRQPOL_ACTIVE_HIGH 0x1
#define MP_IRQPOL_ACTIVE_LOW 0x3
#define MP_IRQTRIG_EDGE 0x4
#define MP_IRQTRIG_LEVEL 0xc
#define MP_APIC_ALL 0xff

struct mpc_cpu {
	u8 type;
	u8 apicid;
	u8 apicver;
	u8 cpuflag;
	u32 cpufeature;
	u32 featureflag;
	u32 reserved[2];
} __packed;
static_assert(sizeof(struct mpc_cpu) == 20);

struct mpc_bus {
	u8 type;
	u8 busid;
	u8 bustype[6];
} __packed;
static_assert(sizeof(struct mpc_bus) == 8);

struct mpc_ioapic {
	u8 type;
	u8 apicid;
	u8 apicver;
	u8 flags;
	u32 apicaddr;
} __packed;
static_assert(sizeof(struct mpc_ioapic) == 8);

struct mpc_intsrc {
	u8 type;
	u8 irqtype;
	u16 irqflag;
	u8 srcbus;
	u8 srcbusirq;
	u8 dstapic;
	u8 dstirq;
} __packed;
static_assert(sizeof(struct mpc_intsrc) == 8);

struct mpc_lintsrc {
	u8 type;
	u8 irqtype;
	u16 irqflag;
	u8 srcbusid;
	u8 srcbusirq;
	u8 destapic;
	u8 destapiclint;
} __packed;
static_assert(sizeof(struct mpc_lintsrc) == 8);

extern "C" {
/* A firmware configuration (MP table or MADT) was found. */
extern int smp_found_config;
/* Buses that are not PCI (ISA and EISA), one bit per bus number. */
extern unsigned long mp_bus_not_pci[MAX_MP_BUSSES / (8 * sizeof(unsigned long))];
/* The MP table is kept in step with ACPI's interrupt routing. */
extern int enable_update_mptable;

/* Handlers of one MP-table entry each. */
void MP_processor_info(struct mpc_cpu *m);
void MP_bus_info(struct mpc_bus *m);
void MP_ioapic_info(struct mpc_ioapic *m);
void MP_lintsrc_info(struct mpc_lintsrc *m);
}

#endif
