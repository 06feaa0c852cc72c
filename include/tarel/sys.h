/* The bodies of the process-attribute calls that kernel code also uses. */
#ifndef _TAREL_SYS_H
#define _TAREL_SYS_H

#include <tarel/types.h>

struct cred;
struct rlimit;
struct task_struct;

extern "C" {
long __sys_setuid(uid_t uid);
long __sys_setgid(gid_t gid);
long __sys_setreuid(uid_t ruid, uid_t euid);
long __sys_setregid(gid_t rgid, gid_t egid);
long __sys_setresuid(uid_t ruid, uid_t euid, uid_t suid);
long __sys_setresgid(gid_t rgid, gid_t egid, gid_t sgid);
/* The previous file-system ID, whatever happened. */
long __sys_setfsuid(uid_t uid);
long __sys_setfsgid(gid_t gid);
/* Moves new credentials to the record of their real user. */
int set_user(struct cred *new_cred);

/* Reads (old) and sets (new) a limit of tsk's thread group; either may
 * be NULL. */
int do_prlimit(struct task_struct *tsk, unsigned int resource, struct rlimit *new_rlim,
	       struct rlimit *old_rlim);
int check_prlimit_permission(struct task_struct *task, unsigned int flags);
/* Update of the process CPU-time expiry after a new soft limit. */
void update_rlimit_cpu(struct task_struct *task, unsigned long rlim_new);

long ksys_setpgid(pid_t pid, pid_t pgid);
long do_getpgid(pid_t pid);
long do_getsid(pid_t pid);
long ksys_setsid(void);
long ksys_setpriority(int which, int who, int niceval);
long ksys_getpriority(int which, int who);
long __do_sys_prctl(int option, unsigned long arg2, unsigned long arg3, unsigned long arg4,
		unsigned long arg5);
}

#endif
