/* A programmable fake processor for host tests of the processor code:
 * the CPUID leaves it answers, the model-specific registers it has, and
 * its control register 4 (support/fake_cpu.cc).  Kernel code reaches it
 * through the host variants of cpuid, rdmsr/wrmsr and the CR4 accessors. */
#ifndef TAREL_HOST_FAKE_CPU_H
#define TAREL_HOST_FAKE_CPU_H

#include <tarel/types.h>

extern "C" {
/* Forgets every leaf and register; CR4 becomes 0. */
void fake_cpu_reset(void);

/* CPUID leaf.subleaf answers these registers; an unset leaf answers 0s. */
void fake_cpu_set_cpuid(u32 leaf, u32 subleaf, u32 eax, u32 ebx, u32 ecx, u32 edx);
/* CPUID instructions executed since the reset, and how many of them asked
 * for leaf. */
unsigned int fake_cpu_cpuid_count(void);
unsigned int fake_cpu_cpuid_count_leaf(u32 leaf);

/* Creates the register with a value; a register never created faults. */
void fake_cpu_set_msr(u32 msr, u64 value);
bool fake_cpu_has_msr(u32 msr);
/* The register's value (0 for a missing one) and the number of writes. */
u64 fake_cpu_msr(u32 msr);
unsigned int fake_cpu_msr_writes(u32 msr);
/* Writes to the register are accepted but do not change it (a register
 * that ignores a bit, as some hypervisors do). */
void fake_cpu_msr_ignore_writes(u32 msr);

/* What the boot-time PCI configuration read returns. */
void fake_cpu_set_pci_config(u32 value);
/* Whether RAM lies in the range asked of e820__mapped_any. */
void fake_cpu_set_e820_mapped(bool mapped);

extern unsigned long tarel_host_cr4;
}

#endif
