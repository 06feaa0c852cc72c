/* The bug table: every WARN and BUG site is one UD2 instruction plus an
 * entry naming its file, line and flags (asm/bug.h).  The invalid-opcode
 * handler asks report_bug whether a trap is such a site and whether to
 * warn and go on or to die.
 *
 * report_bug may run on any processor and in NMI context: it takes no
 * lock.  The only store to the table is the already-warned bit of a
 * once-only site, a plain store: two processors may both warn once.
 * Module tables join the search with the module loader. */
#include <asm/sections.h>
#include <asm/traps.h>
#include <tarel/bug.h>
#include <tarel/panic.h>
#include <tarel/printk.h>

extern "C" {
extern struct bug_entry __start___bug_table[], __stop___bug_table[];
}

extern "C" struct bug_entry *find_bug(unsigned long bugaddr)
{
	for (struct bug_entry *bug = __start___bug_table; bug < __stop___bug_table; ++bug)
		if (bugaddr == bug_addr(bug))
			return bug;
	return nullptr;
}

extern "C" enum bug_trap_type report_bug(unsigned long bugaddr, struct pt_regs *regs)
{
	struct bug_entry *bug;
	const char *file;
	unsigned int line;
	bool warning, once, done;

	if (!is_valid_bugaddr(bugaddr))
		return BUG_TRAP_TYPE_NONE;

	bug = find_bug(bugaddr);
	if (!bug)
		return BUG_TRAP_TYPE_NONE;

	file = bug_file(bug);
	line = bug->line;
	warning = (bug->flags & BUGFLAG_WARNING) != 0;
	once = (bug->flags & BUGFLAG_ONCE) != 0;
	done = (bug->flags & BUGFLAG_DONE) != 0;

	if (warning && once) {
		if (done)
			return BUG_TRAP_TYPE_WARN;
		bug->flags |= BUGFLAG_DONE;
	}

	if (warning) {
		__warn(file, (int)line, (void *)bugaddr, BUG_GET_TAINT(bug), regs, nullptr);
		return BUG_TRAP_TYPE_WARN;
	}

	printk(KERN_DEFAULT CUT_HERE);
	if (file)
		pr_crit("kernel BUG at %s:%u!\n", file, line);
	else
		pr_crit("Kernel BUG at %pB [verbose debug info unavailable]\n", (void *)bugaddr);

	return BUG_TRAP_TYPE_BUG;
}

extern "C" void generic_bug_clear_once(void)
{
	for (struct bug_entry *bug = __start___bug_table; bug < __stop___bug_table; ++bug)
		bug->flags &= ~BUGFLAG_DONE;
}
