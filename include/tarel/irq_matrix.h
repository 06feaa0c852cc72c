/* The vector matrix: which of each processor's vectors are taken by the
 * system, allocated to device interrupts, or reserved for managed ones.
 * Its one user (the x86 vector domain) calls every operation under its
 * vector lock with interrupts off; the matrix has no lock of its own. */
#ifndef _TAREL_IRQ_MATRIX_H
#define _TAREL_IRQ_MATRIX_H

#include <tarel/cpumask.h>
#include <tarel/types.h>

#define IRQ_MATRIX_BITS 256
#define IRQ_MATRIX_SIZE (IRQ_MATRIX_BITS / (8 * sizeof(unsigned long)))

/* One processor's share. */
struct cpumap {
	unsigned int available;
	unsigned int allocated;
	unsigned int managed;
	unsigned int managed_allocated;
	bool initialized;
	bool online;
	unsigned long alloc_map[IRQ_MATRIX_SIZE];
	unsigned long managed_map[IRQ_MATRIX_SIZE];
};

struct irq_matrix {
	unsigned int matrix_bits;
	unsigned int alloc_start;
	unsigned int alloc_end;
	unsigned int alloc_size;
	unsigned int global_available;
	unsigned int global_reserved;
	unsigned int systembits_inalloc;
	unsigned int total_allocated;
	unsigned int online_maps;
	struct cpumap *maps; /* indexed by processor number */
	unsigned long scratch_map[IRQ_MATRIX_SIZE];
	unsigned long system_map[IRQ_MATRIX_SIZE];
};

extern "C" {
/* "This CPU" below is the processor making the call. */
struct irq_matrix *irq_alloc_matrix(unsigned int matrix_bits, unsigned int alloc_start,
				    unsigned int alloc_end);
void irq_matrix_online(struct irq_matrix *m);
void irq_matrix_offline(struct irq_matrix *m);
void irq_matrix_assign_system(struct irq_matrix *m, unsigned int bit, bool replace);
[[nodiscard]] int irq_matrix_reserve_managed(struct irq_matrix *m, const struct cpumask *msk);
void irq_matrix_remove_managed(struct irq_matrix *m, const struct cpumask *msk);
[[nodiscard]] int irq_matrix_alloc_managed(struct irq_matrix *m, const struct cpumask *msk,
					   unsigned int *mapped_cpu);
void irq_matrix_assign(struct irq_matrix *m, unsigned int bit);
void irq_matrix_reserve(struct irq_matrix *m);
void irq_matrix_remove_reserved(struct irq_matrix *m);
[[nodiscard]] int irq_matrix_alloc(struct irq_matrix *m, const struct cpumask *msk, bool reserved,
				   unsigned int *mapped_cpu);
void irq_matrix_free(struct irq_matrix *m, unsigned int cpu, unsigned int bit, bool managed);
unsigned int irq_matrix_available(struct irq_matrix *m, bool cpudown);
unsigned int irq_matrix_reserved(struct irq_matrix *m);
unsigned int irq_matrix_allocated(struct irq_matrix *m);
}

#endif
