/* Execution domains: one, the native one.  A task's personality is its
 * domain (the low byte) and behaviour flags that the program loader, the
 * mapping code and uname read. */
#include <tarel/personality.h>
#include <tarel/sched.h>
#include <tarel/seq_file.h>
#include <tarel/syscalls.h>

/* The one line of /proc/execdomains. */
extern "C" int execdomains_proc_show(struct seq_file *m, void *v)
{
	seq_puts(m, "0-0\tTarel           \t[kernel]\n");
	return 0;
}

/* 0xffffffff reads the personality without changing it; any other value
 * is stored as given. */
SYSCALL_DEFINE1(personality, unsigned int, personality)
{
	unsigned int old = current->personality;

	if (personality != 0xffffffff)
		current->personality = personality;
	return old;
}
