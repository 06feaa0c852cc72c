/* System-call auditing.
 *
 * Temporary: no task has an audit context yet (the audit subsystem
 * creates them); these record nothing until it replaces them. */

extern "C" void __audit_syscall_entry(int major, unsigned long a0, unsigned long a1,
				      unsigned long a2, unsigned long a3)
{
}

extern "C" void __audit_syscall_exit(int success, long return_code)
{
}
