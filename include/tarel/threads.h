/* Limits on processors. */
#ifndef _TAREL_THREADS_H
#define _TAREL_THREADS_H

/* Processors the image supports: the width of a cpumask. */
#ifndef NR_CPUS
#define NR_CPUS 512
#endif

#endif
