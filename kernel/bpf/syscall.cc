/* The bpf system call. */

extern "C" {
/* The "unprivileged_bpf_disabled" switch: 0 lets unprivileged users load
 * programs; starts at 2 (disabled, may be changed by the administrator).
 * Temporary: the sysctl file and the system call come with BPF. */
int sysctl_unprivileged_bpf_disabled = 2;
}
