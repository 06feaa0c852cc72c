/* Controls of the host stand-in for run-time per-CPU chunk memory
 * (support/percpu_vm.cc). */
#ifndef TAREL_HOST_PERCPU_VM_H
#define TAREL_HOST_PERCPU_VM_H

/* What a populated page holds before the allocator clears it. */
#define TAREL_HOST_PCPU_POISON 0xa5

extern "C" {
/* When set, chunk creation fails. */
extern bool tarel_host_pcpu_fail_create;
/* Populations that still succeed before every later one fails; -1 (the
 * default) never fails. */
extern long tarel_host_pcpu_populate_fail_after;
/* Pages populated twice, depopulated while unmapped, or still mapped when
 * their chunk was destroyed. */
extern unsigned int tarel_host_pcpu_bad_depopulate;
/* Chunks created and not destroyed. */
unsigned int tarel_host_pcpu_chunks_live(void);
/* Whether the unit page holding addr is populated. */
bool tarel_host_pcpu_mapped(const void *addr);
}

#endif
