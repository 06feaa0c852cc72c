/* Process tracing: the access check other subsystems ask before one task
 * inspects another. */
#ifndef _TAREL_PTRACE_H
#define _TAREL_PTRACE_H

#include <tarel/types.h>

struct task_struct;

/* Access-check modes: what is asked, and which of the caller's IDs are
 * compared (exactly one of FSCREDS and REALCREDS). */
#define PTRACE_MODE_READ 0x01
#define PTRACE_MODE_ATTACH 0x02
#define PTRACE_MODE_NOAUDIT 0x04
#define PTRACE_MODE_FSCREDS 0x08
#define PTRACE_MODE_REALCREDS 0x10

#define PTRACE_MODE_READ_FSCREDS (PTRACE_MODE_READ | PTRACE_MODE_FSCREDS)
#define PTRACE_MODE_READ_REALCREDS (PTRACE_MODE_READ | PTRACE_MODE_REALCREDS)
#define PTRACE_MODE_ATTACH_FSCREDS (PTRACE_MODE_ATTACH | PTRACE_MODE_FSCREDS)
#define PTRACE_MODE_ATTACH_REALCREDS (PTRACE_MODE_ATTACH | PTRACE_MODE_REALCREDS)

/* Bits of task_struct.ptrace. */
#define PT_PTRACED 0x00000001
#define PT_SEIZED 0x00010000

extern "C" {
/* 0, -EPERM or a security module's error; the caller holds the target's
 * task lock. */
int __ptrace_may_access(struct task_struct *task, unsigned int mode);
/* Whether the current task may access task in mode. */
bool ptrace_may_access(struct task_struct *task, unsigned int mode);
}

#endif
