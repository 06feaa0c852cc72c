/* Memory protection extensions: the prctl controls. */
#ifndef _ASM_X86_MPX_H
#define _ASM_X86_MPX_H

extern "C" {
int mpx_enable_management(void);
int mpx_disable_management(void);
}

#endif
