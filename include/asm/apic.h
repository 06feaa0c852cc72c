/* The local APIC: its registers, the driver table every access and IPI
 * goes through, the interrupt mode, and the set-up calls of the boot and
 * secondary processors. */
#ifndef _ASM_X86_APIC_H
#define _ASM_X86_APIC_H

#include <asm/irq_vectors.h>
#include <asm/percpu_early.h>
#include <tarel/cpumask.h>
#include <tarel/printk.h>
#include <tarel/types.h>

/* Where every local APIC answers unless the firmware moves it. */
#define APIC_DEFAULT_PHYS_BASE 0xfee00000UL
/* Local APIC ids (x2APIC ids included) the tables may name. */
#define MAX_LOCAL_APIC 32768

/* Register offsets in the xAPIC page. */
#define APIC_ID 0x20
#define APIC_LVR 0x30
#define APIC_TASKPRI 0x80
#define APIC_ARBPRI 0x90
#define APIC_PROCPRI 0xA0
#define APIC_EOI 0xB0
#define APIC_RRR 0xC0
#define APIC_LDR 0xD0
#define APIC_DFR 0xE0
#define APIC_SPIV 0xF0
#define APIC_ISR 0x100
#define APIC_TMR 0x180
#define APIC_IRR 0x200
#define APIC_ESR 0x280
#define APIC_LVTCMCI 0x2F0
#define APIC_ICR 0x300
#define APIC_ICR2 0x310
#define APIC_LVTT 0x320
#define APIC_LVTTHMR 0x330
#define APIC_LVTPC 0x340
#define APIC_LVT0 0x350
#define APIC_LVT1 0x360
#define APIC_LVTERR 0x370
#define APIC_TMICT 0x380
#define APIC_TMCCT 0x390
#define APIC_TDCR 0x3E0
#define APIC_EFEAT 0x400
#define APIC_ECTRL 0x410
#define APIC_EILVTn(n) (0x500 + 0x10 * (n))

/* Register fields. */
#define APIC_VECTOR_MASK 0x000FF
#define APIC_SPIV_APIC_ENABLED (1U << 8)
#define APIC_SPIV_FOCUS_DISABLED (1U << 9)
#define APIC_TPRI_MASK 0xFFU
#define APIC_DFR_FLAT 0xFFFFFFFFU
#define APIC_LDR_MASK (0xFFU << 24)
#define APIC_ICR_BUSY 0x01000
#define APIC_DEST_LOGICAL 0x00800
#define APIC_DEST_PHYSICAL 0x00000
#define APIC_DEST_SELF 0x40000
#define APIC_DEST_ALLINC 0x80000
#define APIC_DEST_ALLBUT 0xC0000
#define APIC_INT_LEVELTRIG 0x08000
#define APIC_INT_ASSERT 0x04000
#define APIC_DM_FIXED 0x00000
#define APIC_DM_NMI 0x00400
#define APIC_DM_INIT 0x00500
#define APIC_DM_STARTUP 0x00600
#define APIC_DM_EXTINT 0x00700
#define APIC_MODE_MASK 0x00700
#define APIC_SEND_PENDING 0x01000
#define APIC_INPUT_POLARITY 0x02000
#define APIC_LVT_REMOTE_IRR 0x04000
#define APIC_LVT_LEVEL_TRIGGER 0x08000
#define APIC_LVT_MASKED 0x10000
#define APIC_LVT_TIMER_PERIODIC 0x20000
#define APIC_LVT_TIMER_TSCDEADLINE 0x40000
#define APIC_TDR_DIV_16 0x3
#define APIC_TDR_DIV_TMBASE (1 << 2)
#define APIC_DIVISOR 16
#define APIC_EILVT_NR_MAX 4
#define APIC_EILVT_MASKED (1 << 16)
#define GET_APIC_VERSION(x) ((x) & 0xFFu)
#define GET_APIC_MAXLVT(x) (((x) >> 16) & 0xFFu)
#define APIC_INTEGRATED(x) ((x) & 0xF0u)
#define SET_APIC_LOGICAL_ID(x) (((x) << 24))
#define NMI_VECTOR 0x02
#define MSR_IA32_TSC_DEADLINE 0x000006E0

/* Verbosity of the "apic=" option. */
#define APIC_QUIET 0
#define APIC_VERBOSE 1
#define APIC_DEBUG 2

/* Which processors take the external NMI on LINT1. */
#define APIC_EXTNMI_BSP 0
#define APIC_EXTNMI_ALL 1
#define APIC_EXTNMI_NONE 2

enum apic_intr_mode_id {
	APIC_PIC,
	APIC_VIRTUAL_WIRE,
	APIC_VIRTUAL_WIRE_NO_CONFIG,
	APIC_SYMMETRIC_IO,
	APIC_SYMMETRIC_IO_NO_ROUTING,
};

/* A set of APIC ids (one bit per id). */
typedef struct physid_mask {
	unsigned long mask[MAX_LOCAL_APIC / (8 * sizeof(unsigned long))];
} physid_mask_t;

/* The driver of the local APICs: register access, IPIs and destination
 * encoding. */
struct apic {
	void (*eoi_write)(u32 reg, u32 v);
	void (*native_eoi_write)(u32 reg, u32 v);
	void (*write)(u32 reg, u32 v);
	u32 (*read)(u32 reg);
	void (*wait_icr_idle)(void);
	u32 (*safe_wait_icr_idle)(void);
	void (*send_IPI)(int cpu, int vector);
	void (*send_IPI_mask)(const struct cpumask *mask, int vector);
	void (*send_IPI_mask_allbutself)(const struct cpumask *msk, int vec);
	void (*send_IPI_allbutself)(int vector);
	void (*send_IPI_all)(int vector);
	void (*send_IPI_self)(int vector);
	u32 dest_logical;
	u32 disable_esr;
	u32 irq_delivery_mode;
	u32 irq_dest_mode;
	u32 (*calc_dest_apicid)(unsigned int cpu);
	u64 (*icr_read)(void);
	void (*icr_write)(u32 low, u32 high);
	int (*probe)(void);
	int (*acpi_madt_oem_check)(char *oem_id, char *oem_table_id);
	int (*apic_id_valid)(u32 apicid);
	int (*apic_id_registered)(void);
	bool (*check_apicid_used)(physid_mask_t *map, int apicid);
	void (*init_apic_ldr)(void);
	void (*ioapic_phys_id_map)(physid_mask_t *phys_map, physid_mask_t *retmap);
	void (*setup_apic_routing)(void);
	int (*cpu_present_to_apicid)(int mps_cpu);
	void (*apicid_to_cpu_present)(int phys_apicid, physid_mask_t *retmap);
	int (*check_phys_apicid_present)(int phys_apicid);
	int (*phys_pkg_id)(int cpuid_apic, int index_msb);
	u32 (*get_apic_id)(unsigned long x);
	u32 (*set_apic_id)(unsigned int id);
	int (*wakeup_secondary_cpu)(int apicid, unsigned long start_eip);
	void (*inquire_remote_apic)(int apicid);
	const char *name;
};

extern "C" {
extern struct apic *apic;
extern struct apic apic_flat, apic_physflat, apic_noop;

/* Address of the local APIC registers, from the firmware tables, and
 * the one mapped (0 until then). */
extern unsigned long mp_lapic_addr;
extern unsigned long apic_phys;
/* The boot processor's APIC id and version; -1U and 0 until known. */
extern unsigned int boot_cpu_physical_apicid;
extern u8 boot_cpu_apic_version;
/* Processors the tables listed as usable, and those they listed
 * disabled (or that were refused). */
extern unsigned int num_processors;
extern unsigned int disabled_cpus;
extern physid_mask_t phys_cpu_present_map;

extern int disable_apic;
extern int apic_verbosity;
extern int apic_extnmi;
extern int pic_mode;
extern enum apic_intr_mode_id apic_intr_mode;
extern int local_apic_timer_c2_ok;
extern int disable_apic_timer;

/* Records where the local APIC lives, maps it and learns the boot
 * processor's id. */
void register_lapic_address(unsigned long address);
/* Whether apicid is the first hardware thread of its core. */
bool apic_id_is_primary_thread(unsigned int apicid);
extern int disabled_cpu_apicid;
extern int max_physical_apicid;
/* The platform's check of the MADT's OEM fields; 1 when a driver took
 * the machine. */
int default_acpi_madt_oem_check(char *oem_id, char *oem_table_id);
/* Whether the APIC driver can address this id. */
int default_apic_id_valid(u32 apicid);
/* Turns a listed processor into a logical CPU number (or a negative
 * errno when it is ignored). */
int generic_processor_info(int apicid, int version);

/* Whether the local APIC runs in x2APIC mode (the APIC base MSR says). */
bool x2apic_enabled(void);

/* Set-up and control. */
void init_apic_mappings(void);
void init_bsp_APIC(void);
void apic_intr_mode_init(void);
void apic_ap_setup(void);
void setup_local_APIC(void);
void lapic_setup_esr(void);
void clear_local_APIC(void);
void disable_local_APIC(void);
void lapic_shutdown(void);
void disconnect_bsp_APIC(int virt_wire_setup);
void sync_Arb_IDs(void);
int lapic_get_maxlvt(void);
void default_setup_apic_routing(void);
void apic_set_eoi_write(void (*eoi_write)(u32 reg, u32 v));
/* Sends the 256-bit maps of stale interrupts away: the number of rounds
 * it took, 512 when they stayed. */
int apic_pending_intr_clear(void);

/* The timer. */
extern unsigned int lapic_timer_frequency;
void setup_boot_APIC_clock(void);
void setup_secondary_APIC_clock(void);
void lapic_update_tsc_freq(void);
bool apic_validate_deadline_timer(void);
int setup_profiling_timer(unsigned int multiplier);

/* xAPIC register access and the IPI primitives. */
void native_apic_mem_write(u32 reg, u32 v);
u32 native_apic_mem_read(u32 reg);
void native_apic_wait_icr_idle(void);
u32 native_safe_apic_wait_icr_idle(void);
void native_apic_icr_write(u32 low, u32 id);
u64 native_apic_icr_read(void);
void __default_send_IPI_shortcut(unsigned int shortcut, int vector, unsigned int dest);
void __default_send_IPI_dest_field(unsigned int mask, int vector, unsigned int dest);
void default_send_IPI_single_phys(int cpu, int vector);
void default_send_IPI_mask_sequence_phys(const struct cpumask *mask, int vector);
void default_send_IPI_mask_allbutself_phys(const struct cpumask *mask, int vector);
void default_send_IPI_single(int cpu, int vector);
void apic_send_IPI_self(int vector);

/* Shared helpers of the drivers. */
u32 apic_default_calc_apicid(unsigned int cpu);
u32 apic_flat_calc_apicid(unsigned int cpu);
bool default_check_apicid_used(physid_mask_t *map, int apicid);
void default_ioapic_phys_id_map(physid_mask_t *phys_map, physid_mask_t *retmap);
int default_cpu_present_to_apicid(int mps_cpu);
int default_check_phys_apicid_present(int phys_apicid);
void physid_set_mask_of_physid(int physid, physid_mask_t *map);
void default_inquire_remote_apic(int apicid);
}

/* A message printed only at the given "apic=" verbosity or above. */
#define apic_printk(v, s, a...)                                                  \
	do {                                                                     \
		if ((v) <= apic_verbosity)                                       \
			printk(s, ##a);                                          \
	} while (0)

static inline void apic_write(u32 reg, u32 val)
{
	apic->write(reg, val);
}
static inline u32 apic_read(u32 reg)
{
	return apic->read(reg);
}
static inline void apic_eoi(void)
{
	apic->eoi_write(APIC_EOI, 0);
}
static inline void ack_APIC_irq(void)
{
	apic_eoi();
}
static inline unsigned int read_apic_id(void)
{
	return apic->get_apic_id(apic_read(APIC_ID));
}
/* The APIC id of the running processor, from the hardware. */
static inline int hard_smp_processor_id(void)
{
	return (int)read_apic_id();
}
static inline u32 safe_apic_wait_icr_idle(void)
{
	return apic->safe_wait_icr_idle();
}
static inline bool physid_isset(int id, const physid_mask_t *map)
{
	return (map->mask[id / 64] >> (id % 64)) & 1;
}
static inline void physid_set(int id, physid_mask_t *map)
{
	map->mask[id / 64] |= 1UL << (id % 64);
}
static inline void physids_clear(physid_mask_t *map)
{
	for (unsigned long &w : map->mask)
		w = 0;
}
/* The ICR value of an IPI: shortcut, destination mode and either NMI
 * delivery or fixed delivery of the vector. */
static inline u32 __prepare_ICR(unsigned int shortcut, int vector, unsigned int dest)
{
	u32 icr = shortcut | dest;

	if (vector == NMI_VECTOR)
		icr |= APIC_DM_NMI;
	else
		icr |= APIC_DM_FIXED | (u32)vector;
	return icr;
}

#endif
