/* The local APIC as the rest of the kernel sees it: its address, the boot
 * processor's APIC id, and the registration of the processors the
 * firmware tables list. */
#ifndef _ASM_X86_APIC_H
#define _ASM_X86_APIC_H

#include <tarel/types.h>

/* Where every local APIC answers unless the firmware moves it. */
#define APIC_DEFAULT_PHYS_BASE 0xfee00000UL
/* Local APIC ids (x2APIC ids included) the tables may name. */
#define MAX_LOCAL_APIC 32768

extern "C" {
/* Address of the local APIC registers, from the firmware tables. */
extern unsigned long mp_lapic_addr;
/* The boot processor's APIC id and version; -1U and 0 until known. */
extern unsigned int boot_cpu_physical_apicid;
extern u8 boot_cpu_apic_version;
/* Processors the tables listed as usable, and those they listed
 * disabled (or that were refused). */
extern unsigned int num_processors;
extern unsigned int disabled_cpus;

/* Records where the local APIC lives and learns the boot processor's id. */
void register_lapic_address(unsigned long address);
/* The platform's check of the MADT's OEM fields; 1 when a driver took
 * the machine. */
int default_acpi_madt_oem_check(char *oem_id, char *oem_table_id);
/* Whether the APIC driver can address this id. */
int default_apic_id_valid(u32 apicid);
/* Turns a listed processor into a logical CPU number (or a negative
 * errno when it is ignored). */
int generic_processor_info(int apicid, int version);
}

extern "C" {
/* The local APIC timer's rate in ticks per jiffy, when a calibration
 * found it (0 = measure it). */
extern unsigned int lapic_timer_frequency;
/* Follows a change of tsc_khz (the TSC-deadline timer's rate). */
void lapic_update_tsc_freq(void);
}

#endif
