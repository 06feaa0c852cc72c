/* Processor numbers. */
#ifndef _TAREL_SMP_H
#define _TAREL_SMP_H

#include <asm/smp.h>
#include <tarel/threads.h>

/* The checked form that reports preemptible callers comes with the
 * processor and context functions; both read the same number. */
#define smp_processor_id() raw_smp_processor_id()
#define get_cpu() ({ preempt_disable(); smp_processor_id(); })
#define put_cpu() preempt_enable()

#endif
