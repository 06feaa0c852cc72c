/* Fake run queues under the fair class in host tests (fair_rq.cc): the
 * scheduler core's services the class calls, with a scripted clock and
 * records of what the class asked for. */
#ifndef TAREL_FAIR_HOST_H
#define TAREL_FAIR_HOST_H

#include <tarel/types.h>

struct fair_host_state {
	u64 clock;		    /* what update_rq_clock sets both clocks to */
	unsigned int clock_updates; /* update_rq_clock calls */
	unsigned int clock_warnings; /* clock reads outside an updated section */
	bool idle[8];		    /* available_idle_cpu's answers */
	int probes[64];		    /* CPUs available_idle_cpu was asked about */
	int nr_probes;
	u64 hrtick_delay; /* the last hrtick_start request */
	int sysctl_writes; /* writes proc_dointvec_minmax took */
	int ipis[8];	   /* reschedule interrupts sent to each CPU */
};

extern "C" {
extern struct fair_host_state fair_host;
}

#endif
