/* The shared work queue for deferred cryptographic work. */
#ifndef _CRYPTO_CRYPTO_WQ_H
#define _CRYPTO_CRYPTO_WQ_H

struct workqueue_struct;

extern struct workqueue_struct *kcrypto_wq;

#endif
