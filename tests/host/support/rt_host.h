/* Fake run queues under the real-time class in host tests (rt_rq.cc):
 * the clock update_rq_clock sets and what the class read without it. */
#ifndef TAREL_RT_HOST_H
#define TAREL_RT_HOST_H

#include <tarel/types.h>

struct rt_host_state {
	u64 clock;		     /* what update_rq_clock sets both clocks to */
	unsigned int clock_warnings; /* clock reads outside an updated section */
};

extern "C" {
extern struct rt_host_state rt_host;
}

#endif
