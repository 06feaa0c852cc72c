/* IPC namespaces, as namespace sets hold them. */
#ifndef _TAREL_IPC_NAMESPACE_H
#define _TAREL_IPC_NAMESPACE_H

struct ipc_namespace;
struct user_namespace;

extern "C" {
/* The old namespace with a new reference, or a new namespace for the
 * new-IPC-namespace flag; an error pointer when that cannot be made. */
struct ipc_namespace *copy_ipcs(unsigned long flags, struct user_namespace *user_ns,
				struct ipc_namespace *ns);
void put_ipc_ns(struct ipc_namespace *ns);
}

#endif
