/* The time data user programs read without a system call: the vDSO's copy
 * of the timekeeper, in the user-readable vvar page.
 *
 * One writer at a time (the timekeeper, under its lock) makes seq odd,
 * changes the fields and makes it even again; readers retry while seq is
 * odd or changed under them.  The layout is what the vDSO images read. */
#ifndef _ASM_X86_VGTOD_H
#define _ASM_X86_VGTOD_H

#include <tarel/compiler.h>
#include <tarel/stddef.h>
#include <tarel/types.h>

typedef long gtod_long_t;

struct vsyscall_gtod_data {
	unsigned int seq;

	int vclock_mode;
	u64 cycle_last;
	u64 mask;
	u32 mult;
	u32 shift;

	/* Nanoseconds shifted left by shift, as the timekeeper keeps them. */
	u64 wall_time_snsec;
	gtod_long_t wall_time_sec;
	gtod_long_t monotonic_time_sec;
	u64 monotonic_time_snsec;
	gtod_long_t wall_time_coarse_sec;
	gtod_long_t wall_time_coarse_nsec;
	gtod_long_t monotonic_time_coarse_sec;
	gtod_long_t monotonic_time_coarse_nsec;

	int tz_minuteswest;
	int tz_dsttime;
};

/* Where the time data sits in the vvar page. */
#define VVAR_GTOD_OFFSET 128

/* The vvar page: one page of the image, mapped read-only into every
 * program below its vDSO text. */
struct vvar_page {
	u8 reserved[VVAR_GTOD_OFFSET];
	struct vsyscall_gtod_data vsyscall_gtod_data;
	u8 rest[4096 - VVAR_GTOD_OFFSET - sizeof(struct vsyscall_gtod_data)];
} __aligned(4096);

static_assert(sizeof(struct vsyscall_gtod_data) == 104, "time data layout");
static_assert(offsetof(struct vsyscall_gtod_data, wall_time_snsec) == 32, "time data layout");
static_assert(offsetof(struct vsyscall_gtod_data, tz_minuteswest) == 96, "time data layout");
static_assert(sizeof(struct vvar_page) == 4096, "one page");

extern "C" {
extern struct vvar_page __vvar_page;
/* Bit n: clock mode n has been published. */
extern int vclocks_used;
}

static inline struct vsyscall_gtod_data *vsyscall_gtod(void)
{
	return &__vvar_page.vsyscall_gtod_data;
}

#endif
