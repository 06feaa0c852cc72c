/* The proc file system, as the rest of the kernel reaches it. */
#ifndef _TAREL_PROC_FS_H
#define _TAREL_PROC_FS_H

struct pid_namespace;

extern "C" {
void proc_root_init(void);
/* Makes and drops the proc instance of a PID namespace. */
int pid_ns_prepare_proc(struct pid_namespace *ns);
void pid_ns_release_proc(struct pid_namespace *ns);
}

#endif
