/* Threads as processors for host tests.
 *
 * Per-CPU variables of host builds live in the section "tarel_percpu"
 * (tarel/percpu-defs.h); the section itself is processor 0's copy, which
 * the main thread uses.  Any other thread is a processor of its own: the
 * first time it asks for its number (raw_smp_processor_id) it takes the
 * next free number, counting down from NR_CPUS - 1, gets a copy of the
 * section as it stood when the program started, and runs as a task of its
 * own.  A test that wants chosen numbers (and chosen tasks) calls
 * tarel_host_become_cpu from the thread first (support/host_smp.h).
 *
 * A processor's copy is made once and kept: a later thread that becomes
 * the same processor finds what the earlier one left, as a task that runs
 * next on a processor does. */
#include <asm/irqflags.h>
#include <asm/processor.h>
#include <tarel/percpu-defs.h>
#include <tarel/list.h>
#include <tarel/sched.h>
#include <tarel/spinlock.h>

#include "host_smp.h"

extern "C" {
void *aligned_alloc(size_t alignment, size_t size);
void *calloc(size_t nmemb, size_t size);

extern char __start_tarel_percpu[], __stop_tarel_percpu[];

__thread int tarel_host_cpu = -1;

/* The section at program start, and each processor's copy (kept
 * reachable here, since __per_cpu_offset holds only their offsets). */
static char *percpu_template;
static char *percpu_copy[NR_CPUS];
static struct task_struct *cpu_task[NR_CPUS];
static int next_auto_cpu = NR_CPUS - 1;
static int setup_busy;

static size_t percpu_size(void)
{
	return __stop_tarel_percpu - __start_tarel_percpu;
}

/* Runs before any test code, in the main thread. */
__attribute__((constructor(101))) static void host_smp_init(void)
{
	size_t size = percpu_size();

	tarel_host_cpu = 0;
	percpu_template = (char *)aligned_alloc(4096, (size + 4095) & ~4095UL);
	if (percpu_template)
		__builtin_memcpy(percpu_template, __start_tarel_percpu, size);
}

static void setup_lock(void)
{
	while (__atomic_exchange_n(&setup_busy, 1, __ATOMIC_ACQUIRE))
		__builtin_ia32_pause();
}

static void setup_unlock(void)
{
	__atomic_store_n(&setup_busy, 0, __ATOMIC_RELEASE);
}

/* Processor cpu's copy of the section: same alignment within a page as
 * the section itself, so page-aligned variables stay aligned. */
static void make_copy(int cpu)
{
	size_t size = percpu_size();
	unsigned long phase = (unsigned long)__start_tarel_percpu & 4095;
	char *block;

	if (cpu == 0 || percpu_copy[cpu])
		return;
	block = (char *)aligned_alloc(4096, ((size + phase) + 4095) & ~4095UL);
	if (!block || !percpu_template)
		__builtin_trap();
	__builtin_memcpy(block + phase, percpu_template, size);
	percpu_copy[cpu] = block;
	__per_cpu_offset[cpu] = (unsigned long)(block + phase) - (unsigned long)__start_tarel_percpu;
}

/* A task for a processor whose thread brought none: running, nice 0. */
static struct task_struct *make_task(int cpu)
{
	struct task_struct *t = cpu_task[cpu];

	if (t)
		return t;
	t = (struct task_struct *)calloc(1, sizeof(*t));
	if (!t)
		__builtin_trap();
	tarel_host_init_task(t, 1000 + cpu, "host");
	cpu_task[cpu] = t;
	return t;
}

void tarel_host_become_cpu(int cpu, struct task_struct *task)
{
	if (cpu < 0 || cpu >= NR_CPUS)
		__builtin_trap();
	setup_lock();
	make_copy(cpu);
	if (!task && cpu)
		task = make_task(cpu);
	setup_unlock();
	tarel_host_cpu = cpu;
	if (task)
		this_cpu_write(current_task, task);
}

int tarel_host_assign_cpu(void)
{
	int cpu = __atomic_fetch_sub(&next_auto_cpu, 1, __ATOMIC_RELAXED);

	if (cpu <= 0)
		__builtin_trap();
	tarel_host_become_cpu(cpu, nullptr);
	return cpu;
}

int sched_yield(void);

/* A processor that spins with interrupts on takes the cross-processor
 * interrupts sent to it meanwhile, as a machine's would. */
void tarel_host_cpu_relax(void)
{
	static __thread unsigned int spins;

	if (tarel_host_eflags & X86_EFLAGS_IF)
		tarel_host_take_ipi();

	__builtin_ia32_pause();
	if (!(++spins & 63))
		sched_yield();
}

void tarel_host_init_task(struct task_struct *t, pid_t pid, const char *comm)
{
	__builtin_memset(t, 0, sizeof(*t));
	t->pid = pid;
	__builtin_strncpy(t->comm, comm, TASK_COMM_LEN - 1);
	t->state = TASK_RUNNING;
	t->saved_state = TASK_RUNNING;
	atomic_set(&t->usage, 2);
	t->on_cpu = 1;
	t->prio = t->static_prio = t->normal_prio = DEFAULT_PRIO;
	t->nr_cpus_allowed = 1;
	INIT_LIST_HEAD(&t->pending.list);
	raw_spin_lock_init(&t->pi_lock);
	t->pi_waiters = RB_ROOT_CACHED;
	/* A test's task reaches user memory as a user thread does. */
	t->thread.addr_limit = TASK_SIZE_MAX;
}

} /* extern "C" */
