/* The shared "crypto" work queue for deferred cryptographic work: usable
 * during memory reclaim, outside concurrency management, one active item
 * per processor. */
#include <tarel/errno.h>
#include <tarel/export.h>
#include <tarel/init.h>
#include <tarel/workqueue.h>

#include <crypto/crypto_wq.h>

struct workqueue_struct *kcrypto_wq;
EXPORT_SYMBOL_GPL(kcrypto_wq);

extern "C" {

int __init crypto_wq_init(void)
{
	kcrypto_wq = alloc_workqueue("crypto", WQ_MEM_RECLAIM | WQ_CPU_INTENSIVE, 1);
	if (unlikely(!kcrypto_wq))
		return -ENOMEM;
	return 0;
}

void __exit crypto_wq_exit(void)
{
	destroy_workqueue(kcrypto_wq);
}

} /* extern "C" */

subsys_initcall(crypto_wq_init);
