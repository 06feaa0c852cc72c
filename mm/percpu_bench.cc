/* Per-CPU allocator: a small dynamic allocation and its release. */

#include <tarel/kbench.h>
#include <tarel/percpu.h>

static void alloc_free_percpu(struct kbench *b)
{
	void *p = __alloc_percpu(b->arg, b->arg);
	__asm__ __volatile__("" : : "r"(p) : "memory");
	free_percpu(p);
}
KBENCH(alloc_percpu_8, .op = alloc_free_percpu, .arg = 8, .iters = 1000);
