/* The key-agreement kind: requests go to the algorithm unchanged. */
#include <crypto/kpp.h>
#include <tarel/err.h>
#include <tarel/errno.h>
#include <tarel/export.h>
#include <tarel/seq_file.h>

#include "internal.h"

static void crypto_kpp_exit_tfm(struct crypto_tfm *tfm)
{
	struct crypto_kpp *kpp = container_of(tfm, struct crypto_kpp, base);

	crypto_kpp_alg(kpp)->exit(kpp);
}

static int crypto_kpp_init_tfm(struct crypto_tfm *tfm)
{
	struct crypto_kpp *kpp = container_of(tfm, struct crypto_kpp, base);
	struct kpp_alg *alg = crypto_kpp_alg(kpp);

	if (alg->exit)
		kpp->base.exit = crypto_kpp_exit_tfm;

	if (alg->init)
		return alg->init(kpp);

	return 0;
}

static void crypto_kpp_show(struct seq_file *m, struct crypto_alg *alg)
{
	seq_printf(m, "type         : kpp\n");
}

static const struct crypto_type crypto_kpp_type = {
	.extsize = crypto_alg_extsize,
	.init_tfm = crypto_kpp_init_tfm,
	.show = crypto_kpp_show,
	.type = CRA_TYPE_KPP,
	.maskclear = ~CRA_TYPE_MASK,
	.maskset = CRA_TYPE_MASK,
	.tfmsize = offsetof(struct crypto_kpp, base),
};

extern "C" {

struct crypto_kpp *crypto_alloc_kpp(const char *alg_name, u32 type, u32 mask)
{
	return (struct crypto_kpp *)crypto_alloc_tfm(alg_name, &crypto_kpp_type, type, mask);
}
EXPORT_SYMBOL_GPL(crypto_alloc_kpp);

int crypto_register_kpp(struct kpp_alg *alg)
{
	struct crypto_alg *base = &alg->base;

	base->cra_type = &crypto_kpp_type;
	base->cra_flags &= ~CRA_TYPE_MASK;
	base->cra_flags |= CRA_TYPE_KPP;
	return crypto_register_alg(base);
}
EXPORT_SYMBOL_GPL(crypto_register_kpp);

void crypto_unregister_kpp(struct kpp_alg *alg)
{
	crypto_unregister_alg(&alg->base);
}
EXPORT_SYMBOL_GPL(crypto_unregister_kpp);

} /* extern "C" */
