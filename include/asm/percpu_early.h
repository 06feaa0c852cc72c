/* Per-CPU variables that the firmware-table parsers fill before the
 * per-CPU areas exist.  Until then each has an early array indexed by CPU
 * number, reached through its _early_ptr; setup_per_cpu_areas copies the
 * arrays into the per-CPU copies and clears the pointers, after which the
 * per-CPU copy is the only one. */
#ifndef _ASM_X86_PERCPU_EARLY_H
#define _ASM_X86_PERCPU_EARLY_H

#include <tarel/percpu-defs.h>
#include <tarel/threads.h>
#include <tarel/types.h>

/* An array of n copies of one value, built at compile time (C++ has no
 * range initialisers). */
template <typename T, unsigned int N> struct early_percpu_map {
	T map[N];
};

template <typename T, unsigned int N> constexpr early_percpu_map<T, N> early_percpu_fill(T value)
{
	early_percpu_map<T, N> m{};
	for (unsigned int i = 0; i < N; i++)
		m.map[i] = value;
	return m;
}

#define DECLARE_EARLY_PER_CPU(type, name)                                        \
	DECLARE_PER_CPU(type, name);                                             \
	extern "C" type *name##_early_ptr;                                       \
	extern "C" early_percpu_map<type, NR_CPUS> name##_early_map

#define DEFINE_EARLY_PER_CPU(type, name, initvalue)                              \
	DEFINE_PER_CPU(type, name) = initvalue;                                  \
	early_percpu_map<type, NR_CPUS> name##_early_map __initdata =            \
		early_percpu_fill<type, NR_CPUS>(initvalue);                     \
	type *name##_early_ptr __refdata = name##_early_map.map

/* The early array while it is in use, else the per-CPU copy. */
#define early_per_cpu(name, cpu) (*(name##_early_ptr ? &name##_early_ptr[cpu] : &per_cpu(name, cpu)))
#define early_per_cpu_ptr(name) (name##_early_ptr)
#define early_per_cpu_map(name, idx) (name##_early_map.map[idx])

/* Local APIC ids: BAD_APICID until a table lists the processor. */
#define BAD_APICID 0xFFFFu
#define U32_MAX_ACPIID 0xFFFFFFFFu

DECLARE_EARLY_PER_CPU(u16, x86_cpu_to_apicid);
DECLARE_EARLY_PER_CPU(u16, x86_bios_cpu_apicid);
DECLARE_EARLY_PER_CPU(u32, x86_cpu_to_acpiid);
DECLARE_EARLY_PER_CPU(int, x86_cpu_to_node_map);
DECLARE_PER_CPU(int, numa_node);

extern "C" {
/* The node of a processor, early array or per-CPU copy. */
int early_cpu_to_node(int cpu);
void numa_set_node(int cpu, int node);
void set_apicid_to_node(int apicid, s16 node);
void numa_clear_node(int cpu);
}

#endif
