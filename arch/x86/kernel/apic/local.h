/* What the local APIC units share and nobody else needs. */
#ifndef _ARCH_X86_KERNEL_APIC_LOCAL_H
#define _ARCH_X86_KERNEL_APIC_LOCAL_H

#include <asm/apic.h>
#include <asm/percpu_early.h>

/* The driver candidates in probe order. */
extern struct apic *const apic_candidates[];
extern const unsigned int nr_apic_candidates;

#endif
