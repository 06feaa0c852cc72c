/* Trap handling. */

#include <asm/extable.h>

/* Temporary: continuing past a WARN's invalid opcode needs the bug table,
 * which comes with the trap handlers; until then nothing is continued. */
extern "C" int fixup_bug(struct pt_regs *regs, int trapnr)
{
	return 0;
}

/* The final trap table: exception entries, the double-fault stack and the
 * IST stacks.  Until the trap handlers land the early exception handlers
 * stay in place. */
extern "C" void trap_init(void)
{
}
