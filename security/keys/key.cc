/* Key management. */

#include <tarel/errno.h>
#include <tarel/start_kernel.h>

/* Temporary: Keys come with the security framework. */
extern "C" void key_init(void)
{
}

#include <tarel/key.h>

/* Temporary: no key exists until key management lands, so every key
 * pointer is NULL and there is nothing to drop. */
extern "C" void key_put(struct key *key)
{
}
