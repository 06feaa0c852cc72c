/* Rows of the /proc/sys tables: each names a file or a directory, the
 * variable behind it and the handler that converts its text. */
#ifndef _TAREL_SYSCTL_H
#define _TAREL_SYSCTL_H

#include <tarel/compiler.h>
#include <tarel/types.h>

struct ctl_table;
struct ctl_table_poll;

/* Converts between the text a process reads or writes and the row's
 * variable: 0 or a negative error; *lenp is left at the bytes consumed or
 * produced and *ppos advanced by as much. */
typedef int proc_handler_t(struct ctl_table *table, int write, void __user *buffer,
			   size_t *lenp, loff_t *ppos);

struct ctl_table {
	const char *procname;
	void *data;
	int maxlen;
	umode_t mode;
	struct ctl_table *child;
	proc_handler_t *proc_handler;
	struct ctl_table_poll *poll;
	void *extra1; /* minimum, for the handlers that use one */
	void *extra2; /* maximum */
};

extern "C" {
/* The row's integers as decimal text. */
int proc_dointvec(struct ctl_table *table, int write, void __user *buffer, size_t *lenp,
		  loff_t *ppos);
/* Integers, each within *extra1 .. *extra2 when those are given. */
int proc_dointvec_minmax(struct ctl_table *table, int write, void __user *buffer, size_t *lenp,
			 loff_t *ppos);
/* The row's unsigned longs as decimal text. */
int proc_doulongvec_minmax(struct ctl_table *table, int write, void __user *buffer, size_t *lenp,
			   loff_t *ppos);
/* The row's string (at most maxlen - 1 bytes) and a newline. */
int proc_dostring(struct ctl_table *table, int write, void __user *buffer, size_t *lenp,
		  loff_t *ppos);
/* Wakes the pollers of a file whose value changed. */
void proc_sys_poll_notify(struct ctl_table_poll *poll);
}

#endif
