/* Debugger access to a task's registers: the register-set side the FPU
 * code reports to.  The register-set tables and the requests themselves
 * come with process tracing. */
#include <asm/fpu/xstate.h>
#include <tarel/types.h>

extern "C" {
/* Bytes 464..511 of every standard-format XSAVE image handed to a
 * debugger; the first word is the user feature mask. */
u64 xstate_fx_sw_bytes[6];

/* Temporary: the XSAVE set's size comes with the register-set tables;
 * the mask is kept for the images now. */
void update_regset_xstate_info(unsigned int size, u64 xstate_mask)
{
	xstate_fx_sw_bytes[0] = xstate_mask;
}
}
