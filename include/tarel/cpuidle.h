/* Processor idle states.  Only the state record exists so far: the
 * drivers and governors that fill tables of them come with power
 * management. */
#ifndef _TAREL_CPUIDLE_H
#define _TAREL_CPUIDLE_H

#include <tarel/types.h>

struct cpuidle_device;
struct cpuidle_driver;

#define CPUIDLE_NAME_LEN 16
#define CPUIDLE_DESC_LEN 32

/* One row of a driver's table; index 0 is the shallowest. */
struct cpuidle_state {
	char name[CPUIDLE_NAME_LEN];
	char desc[CPUIDLE_DESC_LEN];
	unsigned int flags;
	unsigned int exit_latency;     /* microseconds to leave the state */
	int power_usage;	       /* milliwatts, -1 when not known */
	unsigned int target_residency; /* microseconds for the state to pay off */
	bool disabled;
	int (*enter)(struct cpuidle_device *dev, struct cpuidle_driver *drv, int index);
	int (*enter_dead)(struct cpuidle_device *dev, int index);
	void (*enter_s2idle)(struct cpuidle_device *dev, struct cpuidle_driver *drv, int index);
};

extern "C" {
/* Parks a dead processor in the driver's deepest state that can: does
 * not return on success, -ENODEV without a driver or such a state. */
int cpuidle_play_dead(void);
}

#endif
