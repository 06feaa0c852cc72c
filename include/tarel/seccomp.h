/* Secure computing: what the system-call entry hands the filters, and the
 * prctl controls. */
#ifndef _TAREL_SECCOMP_H
#define _TAREL_SECCOMP_H

#include <tarel/compiler.h>
#include <tarel/types.h>

/* One system call as a filter sees it (the layout filters read). */
struct seccomp_data {
	int nr;
	u32 arch;
	u64 instruction_pointer;
	u64 args[6];
};
static_assert(sizeof(struct seccomp_data) == 64, "seccomp_data layout");

extern "C" {
/* 0 to run the call, -1 to skip it (the filter set the result). */
int __secure_computing(const struct seccomp_data *sd);
/* The caller's mode. */
long prctl_get_seccomp(void);
long prctl_set_seccomp(unsigned long seccomp_mode, void __user *filter);
}

#endif
