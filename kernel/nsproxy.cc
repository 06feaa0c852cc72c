/* Namespace sets.
 *
 * Temporary: only the initial set, holding the first mount namespace once
 * start-up has made it; per-task sets and the other namespaces come with
 * processes. */
#include <tarel/nsproxy.h>

extern "C" {
struct nsproxy init_nsproxy = {
	.count = ATOMIC_INIT(1),
	.uts_ns = nullptr,
	.ipc_ns = nullptr,
	.mnt_ns = nullptr,
	.pid_ns_for_children = nullptr,
	.net_ns = nullptr,
	.cgroup_ns = nullptr,
};
}
