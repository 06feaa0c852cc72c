/* Protection keys of user pages. */
#include <asm/cpufeature.h>
#include <asm/fpu/internal.h>
#include <asm/pkeys.h>

extern "C" {
/* Every key but key 0 access-disabled (two bits per key). */
u32 init_pkru_value = 0x55555554;

/* Temporary: the protection-key code (its "init_pkru" control and the
 * key allocator) replaces this with the full version; the default rights
 * are loaded as they are. */
void copy_init_pkru_to_fpregs(void)
{
	if (boot_cpu_has(X86_FEATURE_OSPKE))
		wrpkru(READ_ONCE(init_pkru_value));
}
}
